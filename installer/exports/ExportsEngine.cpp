// The exports of the library's engine task (ClsQELSetupVornixs.h).
#include "include/tarnwick.h"
#include "installer/engine/ClsQELSetupVornixs.h"
#include "installer/frame/ExportFrame.h"

using namespace tarnwick;

extern "C" {

int32_t QELSetupVorxGetHandle(void) {
  return Guard("QELSetupVorxGetHandle", 0, [] { return VorxGetHandle(); });
}

// Locks nothing: scripts that call it rely on the answer 1 alone; the lock
// is QELSetupVorxLockExklExt.
int32_t QELSetupVorxLockExkl(void) { return 1; }

int32_t QELSetupVorxLockExklExt(void) {
  return Guard("QELSetupVorxLockExklExt", 0, [] { return VorxLockExklExt() ? 1 : 0; });
}

void QELSetupVorxReleaseHandle(void) {
  GuardProc("QELSetupVorxReleaseHandle", [] { VorxReleaseHandle(); });
}

int32_t QELSetupVorxNeedClientServerVornixs(void) {
  return Guard("QELSetupVorxNeedClientServerVornixs", 0, [] { return NeedClientServerVornixs() ? 1 : 0; });
}

}  // extern "C"
