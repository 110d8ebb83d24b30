/*
 * Hands one new prototype of each of the eight standard check kinds to
 * cSetupInstallChecks::registerCheckKind, which takes ownership through the unique_ptr.
 */
#include "menu/checks/SetupCheckRegistration.h"

#include <memory>

#include "menu/checks/cSetupInstChkExistsQELDir.h"
#include "menu/checks/cSetupInstChkFileExists.h"
#include "menu/checks/cSetupInstChkIniEntryExists.h"
#include "menu/checks/cSetupInstChkIsAdmin.h"
#include "menu/checks/cSetupInstChkLinkEle.h"
#include "menu/checks/cSetupInstChkOrList.h"
#include "menu/checks/cSetupInstChkVersDate.h"
#include "menu/checks/cSetupInstChkWriteRights.h"
#include "menu/checks/cSetupInstallChecks.h"

// The calls run in the same order as SetupCheckKinds::kRegistrationOrder; keep the two lists
// matching when a kind is added or moved.
void registerStandardCheckKinds() {
  cSetupInstallChecks::registerCheckKind(std::make_unique<cSetupInstChkExistsQELDir>());
  cSetupInstallChecks::registerCheckKind(std::make_unique<cSetupInstChkLinkEle>());
  cSetupInstallChecks::registerCheckKind(std::make_unique<cSetupInstChkOrList>());
  cSetupInstallChecks::registerCheckKind(std::make_unique<cSetupInstChkIsAdmin>());
  cSetupInstallChecks::registerCheckKind(std::make_unique<cSetupInstChkVersDate>());
  cSetupInstallChecks::registerCheckKind(std::make_unique<cSetupInstChkWriteRights>());
  cSetupInstallChecks::registerCheckKind(std::make_unique<cSetupInstChkFileExists>());
  cSetupInstallChecks::registerCheckKind(std::make_unique<cSetupInstChkIniEntryExists>());
}
