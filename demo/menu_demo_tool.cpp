// The demo's helper for the menu (scripts/run-demo runs it): registers the
// demo installation's data folder for the user (as the installer would) and
// writes the menu's check list "MENUDATA/CHKLIST.TXT", which is a binary
// block stream and so is made by the check list writer itself.
//
// Usage: qel_menu_demo_tool <install folder> <data folder>
//
// The check list holds two sets: set 1 (entry "Buchhaltung") compares the
// installed program "menu" (version 1.0.0.0) with the setup's 1.1.0.0, so
// the setup is suggested; set 2 (entry "Lohn") passes only while
// "LOHN.INSTALLED" is missing, which the demo lays out, so that entry is
// neither suggested nor shown outside the expert mode.
#include <cstdio>
#include <memory>

#include "core/text/codec.h"
#include "menu/checks/cSetupInstChkFileExists.h"
#include "menu/checks/cSetupInstChkVersDate.h"
#include "menu/checks/cSetupInstallCheckList.h"
#include "menu/checks/cSetupInstallChecks.h"
#include "menu/checks/cStreamIO.h"
#include "platform/registry.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <install folder> <data folder>\n", argv[0]);
    return 2;
  }
  const std::string install = argv[1];
  const std::string data = argv[2];
  if (!platform::RegSetString(platform::RegHive::kCurrentUser, "Software\\Qelmont Systems\\Config", "Dir", data)) {
    std::fprintf(stderr, "cannot register the data folder %s\n", data.c_str());
    return 1;
  }
  cSetupInstallCheckList list;
  list.AddSet(SetOf(1, u"Buchhaltung", OlderThan(u"menu", u"1.1.0.0")));
  list.AddSet(SetOf(2, u"Lohn", MissingFile(u"LOHN.INSTALLED")));
  auto writer = cStreamIO::ForWriting(2);
  list.saveToStream(*writer);
  writer->SaveToFile(Utf8ToUnicode(install + "/MENUDATA/CHKLIST.TXT"));
  return 0;
}
