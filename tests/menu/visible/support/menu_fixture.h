// A program folder for the loaded menu's tests: options for it read in
// place ("fileSystem=local"), its menu description and check list under
// "MENUDATA", and an installation (kinds_context.h) whose program folder
// "EXEPfad" holds the files the checks look at.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/text/text.h"
#include "menu/checks/cSetupInstallCheckList.h"
#include "tests/menu/checks/support/kinds_context.h"
#include "tests/testsupport/temp_dir.h"

namespace visibletest {

// One line of a menu description (German entry; the fields not named are
// empty or 0).
struct Entry {
  int32_t id = 0;
  int32_t parent = -1;
  std::u16string caption{};
  std::u16string program{};
  int32_t checkSet = 0;
  int32_t jump = 0;
  std::u16string french{};
  bool newInstallation = false;
};
std::string DescriptionLine(const Entry& e);

using CheckPtr = std::unique_ptr<cSetupInstallCheck>;
// A file-existence check (every run type) of a file under "EXEPfad": it
// passes when the file exists.
CheckPtr MustExist(const std::u16string& file, TSetupCheckTypes types = kAllSetupCheckTypes);
// A version check (every run type) of a file under "EXEPfad" against the
// literal version.
CheckPtr NewerThan(const std::u16string& version, const std::u16string& file);

class MenuFolder {
 public:
  MenuFolder();
  ~MenuFolder();

  // Writes MENUDATA\QELFOLIO.TXT (UTF-8 with byte-order mark).
  void WriteMenu(const std::vector<Entry>& entries);
  // Adds a set to the check list; WriteCheckList writes CHKLIST.TXT with the
  // check list writer.
  void AddSet(int32_t idx, std::vector<CheckPtr> checks);
  void WriteCheckList();
  // The menu file as the loaded menu is given it (under the program folder).
  String MenuFile() const;
  // A file under the installation's program folder ("EXEPfad").
  void Installed(const std::string& name, const std::string& bytes = "x");
  // A PE file with that version under "EXEPfad".
  void InstalledVersion(const std::string& name, uint16_t a, uint16_t b, uint16_t c, uint16_t d);

  const std::string& progDir() const { return prog_.path(); }
  menutest::KindsContext& context() { return ctx_; }

 private:
  menutest::KindsContext ctx_;
  qeltest::TempDir prog_;
  cSetupInstallCheckList checks_;
};

// The checks a set is made of.
using menutest::CheckList;

}  // namespace visibletest
