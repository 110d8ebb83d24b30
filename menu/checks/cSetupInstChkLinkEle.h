// The link to another set ("Link zu anderer Liste", block id 10; own data:
// integer FLinkedSet): runs the set with that number of the check list on
// the same run state; nothing happens when no set has that number. Set runs
// nest at most 32 deep (cSetupInstallCheckData.h): a set that links to
// itself fails, naming the set.
#pragma once

#include <cstdint>

#include "menu/checks/cSetupInstallCheck.h"

class cSetupInstChkLinkEle : public cSetupInstallCheck {
 public:
  cSetupInstChkLinkEle();
  void check(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data) override;
  std::unique_ptr<cSetupInstallCheck> clone() const override;
  void writeOwnData(cStreamIO& stream) const override;
  void readOwnData(cStreamIO& stream) override;

  int32_t FLinkedSet = -1;
};
