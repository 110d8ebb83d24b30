/*
 * Checks that the installation's data folder exists and reports the outcome to the run state,
 * naming the folder on failure. clone copies only the base fields, since this kind keeps no data
 * of its own.
 */
#include "menu/checks/cSetupInstChkExistsQELDir.h"

#include "menu/checks/CheckMessages.h"
#include "menu/checks/SetupCheckKinds.h"
#include "menu/checks/SetupFiles.h"
#include "menu/checks/cSetupInstallCheckData.h"

cSetupInstChkExistsQELDir::cSetupInstChkExistsQELDir()
    : cSetupInstallCheck(SetupCheckKinds::kExistsQELDir.name, SetupCheckKinds::kExistsQELDir.blockId,
                         SetupCheckKinds::kExistsQELDir.blockVersion) {}

void cSetupInstChkExistsQELDir::check(cSetupInstallCheckList&, cSetupInstallCheckData& data) {
  const String folder = data.FRunTime.getPath(sptQELDir, data.FMenuItem);
  if (SetupDirectoryExists(folder))
    data.setCheckResult(true, String(), false);
  else
    data.setCheckResult(false, CheckMessage(MenuMessages::QELDirectoryNotFound, folder), false);
}

std::unique_ptr<cSetupInstallCheck> cSetupInstChkExistsQELDir::clone() const {
  auto copy = std::make_unique<cSetupInstChkExistsQELDir>();
  copy->assignBase(*this);
  return copy;
}
