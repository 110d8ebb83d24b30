// The command IdxCheck: whether the keys of record files agree with their
// records (engine/check/RecordFileCheck.h), for an administrator after a
// crash of the machine. It reads the files and changes nothing.
#include <cstdio>
#include <string>

#include "core/cmdline/ProgramHelp.h"
#include "engine/check/RecordFileCheck.h"
#include "platform/path.h"

namespace {

constexpr const char* kHelp =
    "Usage: IdxCheck <data file> [<data file> ...]\n"
    "Checks each record file (the data file \"<name>.DAT\" and its index \"<name>.IDX\"\n"
    "beside it): every key's walk must lead to exactly the records of the data file.\n"
    "An index file without a data file (the record lock file LOCK.DAT) is walked alone.\n"
    "Run it while no program uses the files (after a restart of the machine, before\n"
    "the programs start). It changes nothing.\n"
    "\n"
    "  -h, --help   this text\n"
    "\n"
    "Exit code: 0 every file whole; 1 a file whose keys disagree, whose index or\n"
    "data file is damaged, or whose change is still to be put back (the next\n"
    "program does it); 2 a file that cannot be read, or no file named.\n";

// The index file beside the data file: its name with the extension "IDX",
// found without regard to case as the engine finds it.
std::string IndexBeside(const std::string& data) {
  const size_t slash = data.rfind('/');
  const size_t dot = data.rfind('.');
  const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? data.substr(0, dot)
                                                                                                   : data;
  std::string native;
  return platform::ResolvePath(base + ".IDX", &native) ? native : base + ".IDX";
}

std::string Plural(int32_t n, const char* one, const char* more) {
  return std::to_string(n) + " " + (n == 1 ? one : more);
}

// Prints the report of one file; answers its exit code.
int Print(const std::string& data, const idxcheck::RecordFileReport& report) {
  for (const std::string& e : report.errors) std::printf("%s: %s\n", data.c_str(), e.c_str());
  if (report.unreadable) return 2;
  if (report.index_only)
    std::printf("%s: Indexdatei ohne Datendatei, %s\n", data.c_str(),
                Plural(report.records, "Eintrag", "Eintraege").c_str());
  else
    std::printf("%s: %s\n", data.c_str(), Plural(report.records, "Satz", "Saetze").c_str());
  std::string disagree;
  for (const idxcheck::KeyResult& k : report.keys) {
    std::string line = "  Schluessel " + std::to_string(k.key) + ": " + Plural(k.entries, "Eintrag", "Eintraege");
    if (k.missing != 0) line += ", " + Plural(k.missing, "Satz", "Saetze") + " ohne Eintrag";
    if (k.stray != 0) line += ", " + Plural(k.stray, "Eintrag", "Eintraege") + " ohne Satz";
    if (k.other_value != 0) line += ", " + Plural(k.other_value, "Eintrag", "Eintraege") + " mit anderem Wert";
    if (!k.Agrees()) {
      line += " - weicht ab";
      disagree += (disagree.empty() ? "" : ", ") + std::to_string(k.key);
    }
    std::printf("%s\n", line.c_str());
  }
  if (report.change_pending)
    std::printf("%s: Aenderung nicht abgeschlossen; das naechste Programm nimmt sie aus dem Journal zurueck\n",
                data.c_str());
  if (!disagree.empty())
    std::printf("%s: Schluessel %s %s ab - bitte reorganisieren\n", data.c_str(), disagree.c_str(),
                disagree.find(',') == std::string::npos ? "weicht" : "weichen");
  else if (!report.errors.empty())
    std::printf("%s: beschaedigt - bitte reorganisieren\n", data.c_str());
  else if (!report.change_pending)
    std::printf("%s: in Ordnung\n", data.c_str());
  return report.Whole() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintHelpWhenAsked(argc, argv, kHelp)) return 0;
  if (argc < 2) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  int worst = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string data = argv[i];
    const int code = Print(data, idxcheck::CheckRecordFile(data, IndexBeside(data)));
    if (code > worst) worst = code;
  }
  return worst;
}
