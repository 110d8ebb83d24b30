// The exports of the setup components (QELComponents.h).
#include "include/tarnwick.h"
#include "installer/components/QELComponents.h"
#include "installer/frame/ExportFrame.h"

using namespace tarnwick;

namespace {

// Buffers of the three text exports. g_capTitles and g_caps are separate because both exports call
// getOverwriteKapitels, and a shared buffer would let one answer overwrite the other's pointer.
TextResult g_allCompNames;
TextResult g_capTitles;
TextResult g_caps;

// Every export reaches the one shared component list through getInstance, so a selection set here
// is still there at the next export call.
cCompList& Components() { return cCompList::getInstance(); }

}  // namespace

extern "C" {

// data and flag are accepted and not used by the component list.
int32_t QELSetupCanCompInstall(const char* comp, const char* /*data*/, const char* priceBook, const char* title,
                               uint8_t /*flag*/) {
  // The failure value is also 1, so this answers 1 whether getCanInstall returns or throws; a
  // failure shows only in the log.
  return Guard("QELSetupCanCompInstall", 1, [&] {
    Components().getCanInstall(ArgText(comp), ArgText(priceBook), ArgText(title));
    return 1;
  });
}

void QELSetupSetCompIsSelected(const char* comp, uint8_t selected) {
  // ArgBool turns any nonzero byte into true, so 2 or 255 select the component just as 1 does.
  GuardProc("QELSetupSetCompIsSelected",
            [&] { Components().getCompInfo(ArgText(comp))->FSelected = ArgBool(selected); });
}

const char* QELSetupGetAllCompNames(void) {
  return GuardText("QELSetupGetAllCompNames", g_allCompNames, [] { return Components().getAllCompNames(); });
}

const char* QELGetAlreadyInstalledCapTitles(const char* folder) {
  // This is the same query as QELGetAlreadyInstalledCaps, but with true as the second argument and
  // its own buffer.
  return GuardText("QELGetAlreadyInstalledCapTitles", g_capTitles,
                   [&] { return Components().getOverwriteKapitels(ArgText(folder), true); });
}

const char* QELGetAlreadyInstalledCaps(const char* folder) {
  return GuardText("QELGetAlreadyInstalledCaps", g_caps,
                   [&] { return Components().getOverwriteKapitels(ArgText(folder), false); });
}

}  // extern "C"
