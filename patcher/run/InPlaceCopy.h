// The copy that an item changing its input's engine file in place works on.
//
// An item whose output is its input's current file (path type 5) and an
// engine file changes that file's records where they are. A run killed
// half way through such an item would leave some records changed and
// others not, and the next run would change the first ones a second time.
// So the item works on a copy, as a rebuilding item does:
//
//   1. start, after the actions' beforePatch (so that save copies are made
//      of the file under its own name): both work files are closed, and
//      the file (data file and index) is copied to the first free numbered
//      name beside it, reserved by its note (cPatchTempFiles::reserveName:
//      phase Filling, on disk before the copy is made): a run
//      killed from here until the moves leaves a note whose resolution
//      deletes the copy, and the original is untouched. The copy takes
//      the place of the input and of the output, each opened anew, so the
//      item reads, deletes and writes the copy's records exactly as it
//      would the file's; the actions set up again what they prepared on
//      the input (cQELPatchAction::inputReplaced: action 11's range).
//   2. finish, after cleanUpPatch: the work files are put back and closed.
//      A copy in which no record was written or deleted is dropped: the
//      file stays byte for byte as it was (an item that failed before its
//      first write, or that writes nothing). Otherwise the copy replaces
//      the file by the four moves of a rebuild
//      (patcher/replacement/TempFileReplacement.h); what a failed work file wrote
//      stays written, as it would in place. The last work file's
//      replacement is the item's last step: it records the item before its
//      note goes (and a later run that finishes it after a kill records
//      it), so the item never runs again on the changed file.
//
// So a run killed anywhere leaves the file either wholly changed or not at
// all, and the next run finishes or repeats the whole work file: every
// record is changed exactly once. An item with more work files (wildcards,
// tariff years) repeats those already replaced when it is killed before its
// last one, as a rebuilding item does.
//
// The item never changes the file in place. The file must be free to move
// (nobody holds its data file or index without delete sharing) before the
// copy is made and again before the moves: while another program holds
// it, the item waits (the messages pumped) for at most kHeldTimeoutMs of
// the scaled clock (platform/clock.h), the engine's dead-lock time-out.
// When it stays held, or the copy cannot be made, or the copy is not the
// file made any more, the item is refused: the reason is reported
// (ShowPatchFailure; "Datei wird von einem anderen Programm benutzt:
// <file>" with error 32 for a held file), the copy dropped, the file left
// as it was, and refusal() says why (the item run ends the run with it, so
// the item runs again at the next start).
//
// A data folder may be writable by every user: the copy is made, moved and
// removed only through the folder's descriptor (platform/shared_folder.h),
// created exclusively without following a link, its rights and times set
// through its own descriptor (never a set-id bit), and known by its
// identity (device and inode, a single name). Before the engine opens it,
// after that and before each move it is checked to be still the file made
// ("Kopie ist nicht mehr die angelegte Datei: <copy>" otherwise); the
// engine itself opens it through the folder, never through another user's
// link, and is told the copy's identity (platform/expected_file.h): a file
// of another user's put at the copy's name for the moment of the open, and
// taken away again, is refused (the open fails and is reported).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/text/text.h"
#include "patcher/worker/cPatchFileWorker.h"
#include "platform/ipc/file_identity.h"
#include "platform/shared_folder.h"

class cPatchFile;

class cPatchInPlaceCopy {
 public:
  // Whether the worker's output is its input's current engine file itself.
  static bool changesInputInPlace(cPatchFileWorker& worker);

  // How long a held file is waited for (milliseconds of the scaled clock).
  static constexpr uint32_t kHeldTimeoutMs = 60001;

  explicit cPatchInPlaceCopy(cPatchFileWorker& worker);
  // Drops a copy that did not replace the original (the original stays).
  ~cPatchInPlaceCopy();
  cPatchInPlaceCopy(const cPatchInPlaceCopy&) = delete;
  cPatchInPlaceCopy& operator=(const cPatchInPlaceCopy&) = delete;

  // Step 1 (both work files open on the original). False when the item is
  // refused (reported; refusal() says why); both work files are closed
  // then.
  bool start();

  // Step 2 (failed: the work file failed).
  enum class Outcome {
    kReplaced,   // the copy took the file's place
    kUnchanged,  // no record was written or deleted: the copy was dropped
    kRefused,    // reported; the copy was dropped, the file is as it was
  };
  Outcome finish(bool failed);

  const String& refusal() const { return FRefusal; }

 private:
  // Waits while another program holds the original; false after reporting
  // the refusal.
  bool waitUntilFree();
  bool makeCopy();
  bool copyIsTheOneMade() const;
  // Reports the refusal and keeps its text.
  void refuse(const String& text, uint32_t error);
  // The work files back in place and the copy's closed.
  void putBack();
  void discard();

  cPatchFileWorker& FWorker;
  String FOriginal;
  String FTemp;
  int32_t FFileNo = 0;
  platform::SharedFolder FFolder;
  platform::FileIdentity FMadeDat;
  platform::FileIdentity FMadeIdx;
  std::unique_ptr<cPatchFile> FInput;
  std::unique_ptr<cPatchFile> FOutput;
  std::optional<ScopedPatchFileSwap> FInputSwap;
  std::optional<ScopedPatchFileSwap> FOutputSwap;
  String FRefusal;
};
