// The names of the library's exports (include/tarnwick.h), in the
// header's order, for code that handles them by name: the setup harness
// calls them through their declared types, the tests compare them with what
// the library defines.
#pragma once

#include "include/tarnwick.h"

// X(name) for each of the 54 exports.
#define QEL_TARNWICK_EXPORTS(X)                                                                                    \
  X(QELSetupUseWndHnd) X(QELSetupInitialize) X(QELSetupInitializeExt) X(QELSetupSetInstallDirectory)               \
  X(QELSetupHasQELPath) X(QELSetupGetInstalledProgType) X(QELSetupIsUpdate) X(QELSetupCanInstall)                  \
  X(QELSetupMustTestVersion) X(QELSetupShouldCopyTarifJahrManuel) X(QELSetupGetDornakeDir) X(QELSetupGetBlDatDir) \
  X(QELSetupGetProgPath) X(QELSetupMakeStrPath) X(QELSetupAddEraseFileAction) X(QELSetupAddEraseDirectoryAction)  \
  X(QELSetupAddEraseFilesInDir) X(QELSetupAddCopyFileAction) X(QELSetupAddCreateDirectoryAction)                  \
  X(QELSetupAddCopyFileInDirAction) X(QELSetupExecNextAction) X(QELSetupResetExecAction)                          \
  X(QELSetupExecActionsWithProgressDlg) X(QELSetupSetSetupTarifJahr) X(QELSetupGetAllTarifJahreExt)               \
  X(QELSetupGetAllTarifJahre) X(QELSetupSetAutoRegisterExt) X(QELSetupSetAutoRegister) X(QELSetupLinkIniFiles)    \
  X(QELSetupIniGetNetEntry) X(QELSetupCopyDBHeaders) X(QELSetupIsSameOrOlderVersion) X(QELSetupGetVersionString)  \
  X(QELUpdateBlInitMandanten) X(QELSetupGetAdressMandanten) X(QELSetupVorxGetHandle) X(QELSetupVorxLockExkl)      \
  X(QELSetupVorxLockExklExt) X(QELSetupVorxReleaseHandle) X(QELSetupVorxNeedClientServerVornixs)                  \
  X(QELSetupCanCompInstall) X(QELSetupSetCompIsSelected) X(QELSetupGetAllCompNames)                               \
  X(QELGetAlreadyInstalledCapTitles) X(QELGetAlreadyInstalledCaps) X(QELSetupStopService) X(QELSetupStartService) \
  X(QELSetupInstallService) X(QELSetupInstallServiceExt) X(QELSetupInstallQELService)                             \
  X(QELSetupInstallQELServiceExt) X(QELSetupRegisterAsDefApp) X(QELSetupUnRegisterAsDefApp)                       \
  X(QELSetupIsRegisteredAsDefApp)

namespace tarnwick_api {
#define QEL_TARNWICK_COUNT_ONE(name) +1
inline constexpr int kExportCount = 0 QEL_TARNWICK_EXPORTS(QEL_TARNWICK_COUNT_ONE);
#undef QEL_TARNWICK_COUNT_ONE
static_assert(kExportCount == 54, "the library has 54 exports");
}  // namespace tarnwick_api
