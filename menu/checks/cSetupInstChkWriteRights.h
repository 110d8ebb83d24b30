// The write-rights check ("Schreibrecht prüfen", block id 3; own data: the
// file-names block FFileName).
//
// For each file of the list: an existing file must open for reading and
// writing while denying others the right to read (failure
// "QELCannotModifyFile"); a missing one must be creatable: it is created new
// and empty, closed and deleted (failure "QELCannotCreateFile"; a failed
// deletion is not reported). Each file reports, so a later failure's text
// replaces an earlier one.
//
// With an empty list the folder of the path type is probed: the first
// "check<n>.tmp" (n = 0, 1, 2 ...) that does not exist is created and
// deleted in the same way; a name taken meanwhile moves on to the next n.
#pragma once

#include "menu/checks/cSetupFileName.h"
#include "menu/checks/cSetupInstallCheck.h"

class cSetupInstChkWriteRights : public cSetupInstallCheck {
 public:
  cSetupInstChkWriteRights();
  void check(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data) override;
  std::unique_ptr<cSetupInstallCheck> clone() const override;
  void writeOwnData(cStreamIO& stream) const override;
  void readOwnData(cStreamIO& stream) override;

  cSetupFileName FFileName;

 private:
  void checkFile(const String& fileName, cSetupInstallCheckData& data) const;
  void probeFolder(cSetupInstallCheckData& data) const;
};
