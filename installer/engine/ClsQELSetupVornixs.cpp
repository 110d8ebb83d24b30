/*
 * Holds the library's single engine task and exclusive lock in one file-level state record, and
 * caches the result of the engine-library test for each root. VorxGetHandle registers the task
 * with the engine and lends it to the dataset layer. VorxLockExklExt runs the engine test first
 * and takes the lock only when an engine library exists. VorxReleaseHandle undoes these steps in
 * reverse: the lock, then the loan, then the task.
 */
#include "installer/engine/ClsQELSetupVornixs.h"

#include "core/strings/Paths.h"
#include "core/system/FileHelpers.h"
#include "core/system/cFileVersion.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/qelvornixs.h"
#include "installer/frame/EngineUse.h"
#include "installer/ini/ClsInnoSetupIniFile.h"
#include "installer/setup/ClsInnoSetupInitialisation.h"
#include "platform/module.h"

namespace tarnwick {

namespace {

TVornixsState g_state;

// Releases what is still held when the library is unloaded (or the program
// ends). Made when the task is registered, after the dataset layer's own
// end was set up (UseExternalEngineHandle makes that), so it runs first:
// the layer and the engine are still there.
struct ReleaseAtUnload {
  ~ReleaseAtUnload() { VorxReleaseHandle(); }
};

// A local static, built at the first successful registration only, so its destructor is registered
// after the dataset layer's cleanup and runs before it.
void EnsureReleaseAtUnload() { static ReleaseAtUnload release; }

String TaskLockFile() {
  const String value = NetIniEntry(true, u"LockFile", u"LockFile", u"lock.dat", u"Network");
  // The comparison ignores case: "LOCK.DAT" also goes to the program folder.
  if (LowerCase(value) == u"lock.dat") return ConcatPath(GetProgPath(), value);
  return value;
}

uint8_t TestEngineLibrary(const String& root) {
  const String file = EngineLibraryFileOfRoot(root);
  if (!FileExistsReconnect(file)) return vtsNoEngine;
  const uint32_t major = cFileVersion::FileCreate(file).GetVersVal(0);
  // Example: major version 3 and a file of 1,000,000 bytes exceeds 900,000, giving
  // vtsClientServer; the same file with major 4 stays vtsNormal.
  return GetFileSizeOf(file) > ClientServerSizeLimit(major) ? vtsClientServer : vtsNormal;
}

}  // namespace

String EngineLibraryFileOfRoot(const String& root) {
  return ConcatPath(ConcatPath(root, u"BRELLOCK"), Utf8ToUnicode(platform::MapModuleName(VORNIX32_DLL_NAME)));
}

uint32_t ClientServerSizeLimit(uint32_t majorVersion) { return majorVersion < 4 ? 900000 : 1500000; }

bool NeedClientServerVornixs() {
  const String root = InstallationState().RootDir;
  if (g_state.TestState == vtsNotTested || g_state.TestedRoot != root) {
    g_state.TestedRoot = root;
    // Set before the test, so a test that throws leaves this root marked as tested with
    // vtsNoEngine instead of vtsNotTested.
    g_state.TestState = vtsNoEngine;
    g_state.TestState = TestEngineLibrary(root);
  }
  return g_state.TestState == vtsClientServer;
}

int32_t VorxGetHandle() {
  if (g_state.Task != 0) return g_state.Task;
  const AnsiString lockFile = UnicodeToAnsi(TaskLockFile());
  EnsureEngineBound();
  // Zero from the engine means success; on any other answer Task stays 0 and nothing is lent, so
  // the next call tries again.
  if (vorx::InitIdxForProcess(kSetupVornixsTask, lockFile.c_str(), -1) == 0) {
    g_state.Task = kSetupVornixsTask;
    UseExternalEngineHandle(g_state.Task);
    EnsureReleaseAtUnload();
  }
  return g_state.Task;
}

bool VorxLockExklExt() {
  NeedClientServerVornixs();
  // vtsNoEngine is below vtsNormal: nothing to lock, so the answer is success without registering
  // a task.
  if (g_state.TestState < vtsNormal) return true;
  if (g_state.LockHeld) return true;
  const int32_t task = VorxGetHandle();
  if (task != 0) g_state.LockHeld = vorx::SetOnlyOneApp(task) != 0;
  return g_state.LockHeld;
}

void VorxReleaseHandle() {
  if (g_state.Task == 0) return;
  const int32_t task = g_state.Task;
  // The lock is cleared while the task still exists, and the dataset layer gets 0 and Task is
  // zeroed before the engine ends the task, so neither holds an ended task.
  if (g_state.LockHeld) vorx::ClearOnlyOneApp(task);
  g_state.LockHeld = false;
  UseExternalEngineHandle(0);
  g_state.Task = 0;
  vorx::QuitIdxForProcess(task);
}

bool EngineTaskLent() { return g_state.Task != 0; }

const TVornixsState& VornixsState() { return g_state; }

void ResetVornixsState() {
  VorxReleaseHandle();
  // The release comes first, since it needs the old Task and LockHeld values that the reset
  // overwrites.
  g_state = TVornixsState();
}

}  // namespace tarnwick
