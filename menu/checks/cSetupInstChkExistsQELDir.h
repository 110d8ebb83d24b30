// The maker-folder check ("Prüfen ob das QEL-Verzeichis vorhanden ist",
// block id 6, no own data): the installation's data folder (path type
// sptQELDir) must exist as a folder. Failure: "QELDirectoryNotFound", "@" =
// the folder.
#pragma once

#include "menu/checks/cSetupInstallCheck.h"

class cSetupInstChkExistsQELDir : public cSetupInstallCheck {
 public:
  cSetupInstChkExistsQELDir();
  void check(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data) override;
  std::unique_ptr<cSetupInstallCheck> clone() const override;
};
