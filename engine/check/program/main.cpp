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
    "Aufruf: IdxCheck <Datendatei> [<Datendatei> ...]\n"
    "Prüft jede Datensatzdatei (die Datendatei \"<Name>.DAT\" und ihren Index \"<Name>.IDX\"\n"
    "daneben): der Weg jedes Schlüssels muss genau zu den Sätzen der Datendatei führen.\n"
    "Eine Indexdatei ohne Datendatei (die Sperrdatei LOCK.DAT) wird allein durchlaufen.\n"
    "Aufrufen, während kein Programm die Dateien benutzt (nach einem Neustart des\n"
    "Rechners, bevor die Programme starten). IdxCheck ändert nichts.\n"
    "\n"
    "  -h, --help   dieser Text\n"
    "\n"
    "Exit-Code: 0 jede Datei in Ordnung; 1 eine Datei, deren Schlüssel abweichen, deren\n"
    "Index oder Datendatei beschädigt ist oder deren Änderung noch zurückzunehmen ist\n"
    "(das nächste Programm tut es); 2 eine Datei, die sich nicht lesen lässt, keine Datei\n"
    "angegeben oder eine unbekannte Option.\n";

constexpr const char* kUsageHint = "IdxCheck: Hilfe: IdxCheck --help\n";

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
                Plural(report.records, "Eintrag", "Einträge").c_str());
  else
    std::printf("%s: %s\n", data.c_str(), Plural(report.records, "Satz", "Sätze").c_str());
  std::string disagree;
  for (const idxcheck::KeyResult& k : report.keys) {
    std::string line = "  Schlüssel " + std::to_string(k.key) + ": " + Plural(k.entries, "Eintrag", "Einträge");
    if (k.missing != 0) line += ", " + Plural(k.missing, "Satz", "Sätze") + " ohne Eintrag";
    if (k.stray != 0) line += ", " + Plural(k.stray, "Eintrag", "Einträge") + " ohne Satz";
    if (k.other_value != 0) line += ", " + Plural(k.other_value, "Eintrag", "Einträge") + " mit anderem Wert";
    if (!k.Agrees()) {
      line += " - weicht ab";
      disagree += (disagree.empty() ? "" : ", ") + std::to_string(k.key);
    }
    std::printf("%s\n", line.c_str());
  }
  if (report.change_pending)
    std::printf("%s: Änderung nicht abgeschlossen; das nächste Programm nimmt sie aus dem Journal zurück\n",
                data.c_str());
  if (!disagree.empty())
    std::printf("%s: Schlüssel %s %s ab - bitte reorganisieren\n", data.c_str(), disagree.c_str(),
                disagree.find(',') == std::string::npos ? "weicht" : "weichen");
  else if (!report.errors.empty())
    std::printf("%s: beschädigt - bitte reorganisieren\n", data.c_str());
  else if (!report.change_pending)
    std::printf("%s: in Ordnung\n", data.c_str());
  return report.Whole() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintHelpWhenAsked(argc, argv, kHelp)) return 0;
  if (argc < 2) {
    std::fprintf(stderr, "IdxCheck: keine Datendatei angegeben\n%s", kUsageHint);
    return 2;
  }
  // A name starting with "-" is an option this program does not know (a
  // file of that name: "./-name").
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "IdxCheck: unbekannte Option %s\n%s", argv[i], kUsageHint);
      return 2;
    }
  }
  int worst = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string data = argv[i];
    const int code = Print(data, idxcheck::CheckRecordFile(data, IndexBeside(data)));
    if (code > worst) worst = code;
  }
  return worst;
}
