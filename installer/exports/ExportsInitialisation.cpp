// The exports of the installation state (ClsInnoSetupInitialisation.h).
#include "include/tarnwick.h"
#include "installer/frame/ExportFrame.h"
#include "installer/frame/InstallerWindow.h"
#include "installer/setup/ClsInnoSetupInitialisation.h"
#include "core/strings/Paths.h"

using namespace tarnwick;

namespace {

// Buffers of the four text exports. The getters copy their text out of the installation state on
// each call, so a later SetInstallDirectory or initialisation is seen at the next call.
TextResult g_dornakeDir;
TextResult g_blDatDir;
TextResult g_progPath;
TextResult g_strPath;

// Maps a bool to the 1 or 0 that the scripts test.
int32_t Flag(bool value) { return value ? 1 : 0; }

}  // namespace

extern "C" {

int32_t QELSetupUseWndHnd(uintptr_t wnd) {
  // Answers 0 on success and on failure alike. The handle is only stored, for later use as owner
  // of the library's boxes and progress window.
  return Guard("QELSetupUseWndHnd", 0, [&] {
    SetInstallerWindow(wnd);
    return 0;
  });
}

int32_t QELSetupInitialize(int32_t progType) {
  return Guard("QELSetupInitialize", 1, [&] {
    // Only the low byte of progType is passed on. For example, 259 (0x103) becomes 3, which
    // matches the uint8_t taken by QELSetupInitializeExt.
    InitializeInstallation(static_cast<uint8_t>(progType & 0xFF));
    return 1;
  });
}

int32_t QELSetupInitializeExt(uint8_t progType, const char* tarifJahr) {
  return Guard("QELSetupInitializeExt", 1, [&] {
    const String year = ArgText(tarifJahr);
    // A null tarifJahr passes no year at all, while an empty string passes a pointer to empty
    // text, so the callee can tell the two cases apart.
    InitializeInstallationExt(progType, tarifJahr != nullptr ? &year : nullptr);
    return 1;
  });
}

void QELSetupSetInstallDirectory(const char* dir) {
  GuardProc("QELSetupSetInstallDirectory", [&] { SetInstallDirectory(ArgText(dir)); });
}

int32_t QELSetupHasQELPath(void) {
  return Guard("QELSetupHasQELPath", 0, [] { return Flag(InstallationState().HasRoot); });
}

int32_t QELSetupGetInstalledProgType(void) {
  // The stored program type is widened to int32_t as it is, without the 1/0 mapping of Flag.
  return Guard("QELSetupGetInstalledProgType", 0, [] { return int32_t{InstallationState().InstalledProgType}; });
}

int32_t QELSetupIsUpdate(void) {
  return Guard("QELSetupIsUpdate", 0, [] { return Flag(InstallationState().IsUpdate); });
}

int32_t QELSetupCanInstall(void) {
  return Guard("QELSetupCanInstall", 0, [] { return Flag(InstallationState().CanInstall); });
}

int32_t QELSetupMustTestVersion(void) {
  return Guard("QELSetupMustTestVersion", 0, [] { return Flag(InstallationState().MustTestVersion); });
}

int32_t QELSetupShouldCopyTarifJahrManuel(void) {
  return Guard("QELSetupShouldCopyTarifJahrManuel", 0, [] { return Flag(ShouldCopyTarifJahrManuel()); });
}

const char* QELSetupGetDornakeDir(void) {
  return GuardText("QELSetupGetDornakeDir", g_dornakeDir, [] { return InstallationState().RootDir; });
}

const char* QELSetupGetBlDatDir(void) {
  return GuardText("QELSetupGetBlDatDir", g_blDatDir, [] { return InstallationState().DataDir; });
}

const char* QELSetupGetProgPath(void) {
  return GuardText("QELSetupGetProgPath", g_progPath, [] { return GetProgPath(); });
}

const char* QELSetupMakeStrPath(const char* dir, const char* name) {
  // A null dir or name counts as empty text before ConcatPath joins them.
  return GuardText("QELSetupMakeStrPath", g_strPath, [&] { return ConcatPath(ArgText(dir), ArgText(name)); });
}

}  // extern "C"
