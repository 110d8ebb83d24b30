// The demo's helper for the menu (scripts/run-demo runs it, and the test of
// the installation): writes the demo's menu description into
// "<folder>/MENUDATA" (what a distribution medium brings): the menu file
// "QELFOLIO.TXT", its button image "setup.svg" and the check list
// "CHKLIST.TXT", which is a binary block stream and so is made by the check
// list writer itself. Given a data folder, it also registers that folder
// for the user (as the installer would).
//
// Usage: qel_menu_demo_tool <folder> [<data folder>]
//
// The menu: two top-level buttons "Setups" and "Werkzeuge" and a list entry
// "Handbuch"; below "Setups" the setups "Buchhaltung" (with the image) and
// "Lohn", below "Werkzeuge" "Datensicherung". The check list holds two sets:
// set 1 (entry "Buchhaltung") compares the installed program "menu"
// (version 1.0.0.0) with the setup's 1.1.0.0, so the setup is suggested;
// set 2 (entry "Lohn") passes only while "LOHN.INSTALLED" is missing in the
// program folder, which the demo lays out, so that entry is neither
// suggested nor shown outside the expert mode.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/text/codec.h"
#include "menu/checks/cSetupInstChkFileExists.h"
#include "menu/checks/cSetupInstChkVersDate.h"
#include "menu/checks/cSetupInstallCheckList.h"
#include "menu/checks/cSetupInstallChecks.h"
#include "menu/checks/cStreamIO.h"
#include "platform/win/registry.h"

namespace {

std::unique_ptr<cSetupInstallChecks> SetOf(int32_t idx, const std::u16string& name,
                                           std::unique_ptr<cSetupInstallCheck> check) {
  auto set = std::make_unique<cSetupInstallChecks>();
  set->FIdx = idx;
  set->FName = name;
  set->Add(check.release());
  return set;
}

std::unique_ptr<cSetupInstallCheck> MissingFile(const std::u16string& file) {
  auto check = std::make_unique<cSetupInstChkFileExists>();
  check->FCheckType = kAllSetupCheckTypes;
  check->FExistCheck = secDontExist;
  check->FFileName.FPathTyp = sptBrellock;
  check->FFileName.FFileName = file;
  return check;
}

std::unique_ptr<cSetupInstallCheck> OlderThan(const std::u16string& file, const std::u16string& setupVersion) {
  auto check = std::make_unique<cSetupInstChkVersDate>();
  check->FCheckType = kAllSetupCheckTypes;
  check->FReccomendation = srByVersion;
  check->FRefValueTyp = srtValue;
  check->FRefValue = setupVersion;
  check->FDestName.FPathTyp = sptBrellock;
  check->FDestName.FFileName = file;
  return check;
}

// One line of the menu file: id, parent (-1: top level), caption German,
// French, Italian, program, image, list flag, the three language flags,
// jump, three news files, tariff year, check set, new installation.
struct Entry {
  const char* id;
  const char* parent;
  const char* german;
  const char* french;
  const char* italian;
  const char* program;
  const char* image;
  const char* list;
  const char* checkSet;
};

const Entry kMenu[] = {
    {"1", "-1", "Setups", "Installations", "Installazioni", "", "", "0", "0"},
    {"2", "1", "Buchhaltung", "Comptabilité", "Contabilità", "SETUP1\\SETUP.EXE", "setup.svg", "0", "1"},
    {"3", "1", "Lohn", "Salaires", "Stipendi", "SETUP2\\SETUP.EXE", "", "0", "2"},
    {"4", "-1", "Werkzeuge", "Outils", "Strumenti", "", "", "0", "0"},
    {"5", "-1", "Handbuch", "Manuel", "Manuale", "", "", "1", "0"},
    {"6", "4", "Datensicherung", "Sauvegarde", "Backup", "SETUP2\\SETUP.EXE", "", "0", "0"},
};

// The menu file in UTF-8 with a byte-order mark, TAB between the fields,
// CR LF after each line.
std::string MenuFile() {
  std::string text = "\xEF\xBB\xBF";
  for (const Entry& e : kMenu) {
    const std::string fields[] = {e.id,  e.parent, e.german, e.french, e.italian, e.program,
                                  e.image, e.list, "1",      "1",      "1",       "0",
                                  "",    "",       "",       "0",      e.checkSet, "0"};
    std::string line;
    for (const std::string& field : fields) line += (line.empty() ? "" : "\t") + field;
    text += line + "\r\n";
  }
  return text;
}

const char kSetupImage[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">"
    "<rect x=\"3\" y=\"3\" width=\"26\" height=\"26\" rx=\"4\" fill=\"#2f6fb0\"/>"
    "<path d=\"M9 16l5 5 9-10\" stroke=\"#fff\" stroke-width=\"3\" fill=\"none\"/></svg>\n";

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> [<data folder>]\n", argv[0]);
    return 2;
  }
  const std::string menudata = std::string(argv[1]) + "/MENUDATA";
  if (argc == 3 &&
      !platform::RegSetString(platform::RegHive::kCurrentUser, "Software\\Qelmont Systems\\Config", "Dir", argv[2])) {
    std::fprintf(stderr, "cannot register the data folder %s\n", argv[2]);
    return 1;
  }
  std::error_code error;
  std::filesystem::create_directories(menudata, error);
  if (!WriteFile(menudata + "/QELFOLIO.TXT", MenuFile()) || !WriteFile(menudata + "/setup.svg", kSetupImage)) return 1;
  cSetupInstallCheckList list;
  list.AddSet(SetOf(1, u"Buchhaltung", OlderThan(u"menu", u"1.1.0.0")));
  list.AddSet(SetOf(2, u"Lohn", MissingFile(u"LOHN.INSTALLED")));
  auto writer = cStreamIO::ForWriting(2);
  list.saveToStream(*writer);
  writer->SaveToFile(Utf8ToUnicode(menudata + "/CHKLIST.TXT"));
  return 0;
}
