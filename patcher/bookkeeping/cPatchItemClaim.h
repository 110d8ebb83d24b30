// The exclusive claim of one item of the done list, across processes: an
// item runs under its claim, held from the done check to the done write, so
// that two runs of the same item (two programs patching at once) never
// apply it twice: the second waits until the first has recorded it and then
// finds it done.
//
// The claims of a done list are byte locks of "PATCHINF.LCK" beside
// "PATCHINF.INI" (created when missing, never deleted): one byte per
// TestVal, at a place taken from the upper-cased TestVal (the done list's
// keys compare without regard to case). Two TestVals that happen to share
// a byte only wait for each other. A lock goes with its process, so the
// claim of a run that was killed is free at once.
//
// The lock file belongs to the installation: it is opened only as a
// regular file (no link, no FIFO) and gets the group of the done list (of
// its folder while there is none) and the rights 0660, whatever the umask;
// one made earlier with rights for others loses them when this user owns
// it. So a user outside the installation cannot even read it, and cannot
// take a lock on it. A lock file with a second name (a hard link to a file
// elsewhere) is refused: its rights stay as they are, the refusal is
// reported ("Patchsperre zurückgewiesen (Datei mit mehr als einem Namen,
// ein harter Link): <file>") and EQELPatch with that text ends the run
// before the item runs; the administrator removes the file.
//
// While another run holds the claim the constructor waits, pumping the
// caller's messages, for at most the engine's dead-lock time-out (60001 ms
// of the scaled clock, platform/clock.h). Then the item fails: the failure
// is reported for the item ("Patchsperre kann nicht gesetzt werden: <file>
// Lasterror 33" in "patchfai.txt" and the box) and EQELPatch with that text
// ends the run, so the item is not recorded and runs at the next start.
// Where the lock file cannot be made (a program folder that cannot be
// written, so the done list cannot be either and only "DoAlways" items can
// run) the item runs without a claim; a lock that fails otherwise raises
// EQELPatch ("Patchsperre kann nicht gesetzt werden: <file> Lasterror
// <n>").
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "platform/file.h"

class cPatchItemClaim {
 public:
  explicit cPatchItemClaim(const String& testVal);
  ~cPatchItemClaim();
  cPatchItemClaim(const cPatchItemClaim&) = delete;
  cPatchItemClaim& operator=(const cPatchItemClaim&) = delete;

  // The lock file beside the current done list.
  static String lockFileName();
  // The locked byte of a TestVal.
  static uint64_t lockOffset(const String& testVal);
  // How long a claim is waited for (milliseconds of the scaled clock): the
  // engine's dead-lock time-out.
  static constexpr uint32_t kTimeoutMs = 60001;

 private:
  platform::FileHandle FHandle = platform::kInvalidFileHandle;
};
