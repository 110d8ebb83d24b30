// The administrator check ("Auf Administrator prüfen", block id 5; own
// data: flag FNeedAdmin): with FNeedAdmin set it passes when the process
// runs with administrator rights (platform/win/user_info.h: effective user id
// 0; a failing system call counts as no), else fails with
// "ErrorUserIsNotAdmin". With FNeedAdmin clear it passes. A clone has
// FNeedAdmin set until its data are read.
#pragma once

#include "menu/checks/cSetupInstallCheck.h"

class cSetupInstChkIsAdmin : public cSetupInstallCheck {
 public:
  cSetupInstChkIsAdmin();
  void check(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data) override;
  std::unique_ptr<cSetupInstallCheck> clone() const override;
  void writeOwnData(cStreamIO& stream) const override;
  void readOwnData(cStreamIO& stream) override;

  bool FNeedAdmin = true;
};
