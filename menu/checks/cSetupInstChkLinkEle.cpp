/*
 * Runs another set of the check list, chosen by number, as if its checks stood here, and stores
 * that number as its own data.
 */
#include "menu/checks/cSetupInstChkLinkEle.h"

#include "menu/checks/SetupCheckKinds.h"
#include "menu/checks/cSetupInstallCheckList.h"
#include "menu/checks/cStreamIO.h"

cSetupInstChkLinkEle::cSetupInstChkLinkEle()
    : cSetupInstallCheck(SetupCheckKinds::kLink.name, SetupCheckKinds::kLink.blockId,
                         SetupCheckKinds::kLink.blockVersion) {}

void cSetupInstChkLinkEle::check(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data) {
  // The same run state is passed on, so whatever the linked set reports lands directly in this
  // run's outcome.
  checkList.doCheck(FLinkedSet, data);
}

std::unique_ptr<cSetupInstallCheck> cSetupInstChkLinkEle::clone() const {
  auto copy = std::make_unique<cSetupInstChkLinkEle>();
  copy->assignBase(*this);
  copy->FLinkedSet = FLinkedSet;
  return copy;
}

void cSetupInstChkLinkEle::writeOwnData(cStreamIO& stream) const { stream.writeInt(FLinkedSet); }

void cSetupInstChkLinkEle::readOwnData(cStreamIO& stream) { FLinkedSet = stream.readInt(); }
