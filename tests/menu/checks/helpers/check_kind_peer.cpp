// Runs one check kind in a process of its own, so that a test can run it
// under another user (setpriv). Prints "PASS" or "FAIL <failure text>".
//
//   check_kind_peer admin             the administrator check
//   check_kind_peer write <folder> <name>
//                                     the write-rights check on the file of
//                                     the program folder <folder>; an empty
//                                     name probes the folder itself
// The helper makes a context of its own (a platform root and data folder in
// the temporary folder) whose program folder is <folder>.
#include <cstdio>
#include <string>

#include "core/text/codec.h"
#include "menu/checks/cSetupInstChkIsAdmin.h"
#include "menu/checks/cSetupInstChkWriteRights.h"
#include "menu/model/cMenuItem.h"
#include "tests/menu/checks/support/kinds_context.h"

namespace {

std::unique_ptr<cSetupInstallCheck> MakeCheck(int argc, char** argv, std::string& exeDir) {
  const std::string command = argv[1];
  if (command == "admin") {
    auto admin = std::make_unique<cSetupInstChkIsAdmin>();
    admin->FCheckType = kAllSetupCheckTypes;
    return admin;
  }
  if (command == "write" && argc == 4) {
    exeDir = argv[2];
    auto write = std::make_unique<cSetupInstChkWriteRights>();
    write->FCheckType = kAllSetupCheckTypes;
    write->FFileName = menutest::Files(sptBrellock, Utf8ToUnicode(argv[3]));
    return write;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string exeDir;
  std::unique_ptr<cSetupInstallCheck> check = MakeCheck(argc, argv, exeDir);
  if (!check) return 2;
  menutest::KindsContext context(exeDir);
  cSetupInstallCheckList list;
  std::vector<std::unique_ptr<cSetupInstallCheck>> checks;
  checks.push_back(std::move(check));
  list.AddSet(menutest::MakeSet(1, u"Peer", std::move(checks)));
  cMenuItem item;
  const menutest::Outcome outcome = menutest::Evaluate(list, 1, sctUpdate, &item);
  std::printf("%s\n", outcome.success ? "PASS" : ("FAIL " + UnicodeToUtf8(outcome.text)).c_str());
  return 0;
}
