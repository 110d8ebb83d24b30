/*
 * Holds a nested check set whose members are evaluated as alternatives by doOrCheck on the
 * caller's run state; the set is saved and loaded as the kind's own data.
 */
#include "menu/checks/cSetupInstChkOrList.h"

#include "menu/checks/SetupCheckKinds.h"

cSetupInstChkOrList::cSetupInstChkOrList()
    : cSetupInstallCheck(SetupCheckKinds::kOrList.name, SetupCheckKinds::kOrList.blockId,
                         SetupCheckKinds::kOrList.blockVersion) {}

void cSetupInstChkOrList::check(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data) {
  // The check list goes along with the run state, so the alternatives run as members of any other
  // set would.
  FOrList.doOrCheck(checkList, data);
}

std::unique_ptr<cSetupInstallCheck> cSetupInstChkOrList::clone() const {
  auto copy = std::make_unique<cSetupInstChkOrList>();
  copy->assignBase(*this);
  return copy;
}

void cSetupInstChkOrList::writeOwnData(cStreamIO& stream) const { FOrList.saveToStream(stream); }

void cSetupInstChkOrList::readOwnData(cStreamIO& stream) { FOrList.loadFromStream(stream); }
