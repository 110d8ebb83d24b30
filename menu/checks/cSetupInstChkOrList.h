// The OR list ("OR-List", block id 11; own data: a check-set block): its
// alternatives run as doOrCheck (cSetupInstallChecks.h) on the same run
// state. A clone has no alternatives until its data are read; reading
// replaces them with the set read.
#pragma once

#include "menu/checks/cSetupInstallCheck.h"
#include "menu/checks/cSetupInstallChecks.h"

class cSetupInstChkOrList : public cSetupInstallCheck {
 public:
  cSetupInstChkOrList();
  void check(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data) override;
  std::unique_ptr<cSetupInstallCheck> clone() const override;
  void writeOwnData(cStreamIO& stream) const override;
  void readOwnData(cStreamIO& stream) override;

  cSetupInstallChecks FOrList;
};
