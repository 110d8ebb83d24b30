// The library's engine task (unit ClsQELSetupVornixs): at most one task per
// process, number 55443322, lent to the dataset layer, and the engine's
// exclusive application lock held on it while a setup replaces files in use.
//
// States: no task -> task registered (VorxGetHandle) -> lock held
// (VorxLockExklExt) -> released (VorxReleaseHandle, the stop of a service,
// or the unload of the library, which releases what is still held before
// the dataset layer and the engine go).
//
// The engine test: whether the installation's engine library needs the
// client/server variant. The engine library is "BRELLOCK\VORNIX32.DLL" under
// the root, that is the file of that name as this platform names it
// ("libVORNIX32.so", platform/module.h). Limit 900,000 bytes when the major
// number of its version is below 4 (compared as a number: 10 is not below
// 4; a file without version counts as 0), else 1,500,000; larger needs the
// client/server variant. The answer is kept for the root it was found for
// (exact text) and found again when the root changes.
//
// The task's lock file: "LockFile" of "BLINIT.INI" as the family's programs
// read it on a network (the workstation's "Karte"<n>, then "Network"),
// default "lock.dat"; that name in any case lies in the program folder, any
// other value is taken as it stands. The task is registered with the
// network flag -1.
//
// None of this shows a message; all calls come from the script's thread.
#pragma once

#include <cstdint>

#include "core/text/text.h"

namespace tarnwick {

// The library's engine task number.
constexpr int32_t kSetupVornixsTask = 55443322;

// Engine test states.
enum TVorxTestState : uint8_t {
  vtsNotTested = 0,
  vtsNoEngine = 1,      // no engine library in the installation
  vtsNormal = 2,        // a normal engine
  vtsClientServer = 3,  // needs the client/server variant
};

// QELSetupVorxNeedClientServerVornixs: whether the state is vtsClientServer
// (tested when not yet tested for the current root).
bool NeedClientServerVornixs();
// QELSetupVorxGetHandle: the task, registered when there is none (0 when the
// registration failed; the next call tries again).
int32_t VorxGetHandle();
// QELSetupVorxLockExklExt: true when the exclusive lock is held afterwards,
// or when the installation has no engine library (nothing then is locked).
bool VorxLockExklExt();
// QELSetupVorxReleaseHandle: releases the lock, takes the task back from the
// dataset layer and ends it. Nothing without a task.
void VorxReleaseHandle();

// Whether the library holds a task now (lent to the dataset layer).
bool EngineTaskLent();

// The process-wide state (for tests).
struct TVornixsState {
  uint8_t TestState = vtsNotTested;
  String TestedRoot;
  int32_t Task = 0;
  bool LockHeld = false;
};
const TVornixsState& VornixsState();
// Releases what is held and forgets the engine test (a fresh installation
// in the tests).
void ResetVornixsState();

// The engine library's file under a root, and the size limit for a major
// version number.
String EngineLibraryFileOfRoot(const String& root);
uint32_t ClientServerSizeLimit(uint32_t majorVersion);

}  // namespace tarnwick
