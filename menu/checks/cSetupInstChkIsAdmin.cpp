/*
 * Checks whether the process has administrator rights when FNeedAdmin asks for it, and stores that
 * flag as the kind's only own data.
 */
#include "menu/checks/cSetupInstChkIsAdmin.h"

#include "menu/checks/CheckMessages.h"
#include "menu/checks/SetupCheckKinds.h"
#include "menu/checks/cSetupInstallCheckData.h"
#include "menu/checks/cStreamIO.h"
#include "platform/win/user_info.h"

cSetupInstChkIsAdmin::cSetupInstChkIsAdmin()
    : cSetupInstallCheck(SetupCheckKinds::kIsAdmin.name, SetupCheckKinds::kIsAdmin.blockId,
                         SetupCheckKinds::kIsAdmin.blockVersion) {}

void cSetupInstChkIsAdmin::check(cSetupInstallCheckList&, cSetupInstallCheckData& data) {
  // With FNeedAdmin clear the system is not asked at all; a pass is reported without
  // set-when-passing, so this check never makes a suggestion run succeed.
  if (!FNeedAdmin || platform::IsAdministrator())
    data.setCheckResult(true, String(), false);
  else
    data.setCheckResult(false, cMenuTranslater::getInstance()->getTheTransString(MenuMessages::ErrorUserIsNotAdmin),
                        false);
}

std::unique_ptr<cSetupInstallCheck> cSetupInstChkIsAdmin::clone() const {
  auto copy = std::make_unique<cSetupInstChkIsAdmin>();
  copy->assignBase(*this);
  return copy;
}

void cSetupInstChkIsAdmin::writeOwnData(cStreamIO& stream) const { stream.writeBool(FNeedAdmin); }

void cSetupInstChkIsAdmin::readOwnData(cStreamIO& stream) { FNeedAdmin = stream.readBool(); }
