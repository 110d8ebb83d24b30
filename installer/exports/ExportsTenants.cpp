// The exports of the tenants, the database header copy and the version
// queries (cMandanten.h, CopyDBHeaders.h).
#include "installer/actions/SetupActionTypes.h"
#include "include/tarnwick.h"
#include "installer/frame/ExportFrame.h"
#include "installer/frame/InstallerWindow.h"
#include "installer/headers/CopyDBHeaders.h"
#include "installer/tenants/cMandanten.h"

using namespace tarnwick;

namespace {

// Separate buffers, so the version string and the tenant text never replace each other's pointer.
TextResult g_versionString;
TextResult g_adressMandanten;

}  // namespace

extern "C" {

int32_t QELSetupCopyDBHeaders(uintptr_t wnd) {
  // The failure answer is arFailed rather than 0, because the success answer is also an action
  // result, taken from the progress run.
  return Guard("QELSetupCopyDBHeaders", int32_t{arFailed}, [&] {
    // The window is set before anything is queued, so the progress dialog of the run below is
    // owned by it.
    SetInstallerWindow(wnd);
    QueueDBHeaderCopies();
    return QELSetupExecActionsWithProgressDlg();
  });
}

int32_t QELSetupIsSameOrOlderVersion(const char* file1, const char* file2) {
  return Guard("QELSetupIsSameOrOlderVersion", 0,
               [&] { return IsSameOrOlderVersion(ArgText(file1), ArgText(file2)) ? 1 : 0; });
}

const char* QELSetupGetVersionString(const char* file) {
  return GuardText("QELSetupGetVersionString", g_versionString, [&] { return VersionString(ArgText(file)); });
}

void QELUpdateBlInitMandanten(void) {
  // A fresh cMandanten is built on each call; nothing is kept between this export and
  // QELSetupGetAdressMandanten.
  GuardProc("QELUpdateBlInitMandanten", [] { cMandanten().write2IniFile(); });
}

const char* QELSetupGetAdressMandanten(void) {
  return GuardText("QELSetupGetAdressMandanten", g_adressMandanten, [] { return cMandanten().getMandantenText(); });
}

}  // extern "C"
