// The setup's action queue (unit ClsQELSetupActionList): one process-wide
// queue of cSetupAction in insertion order (duplicates allowed), owned by the
// queue from the moment they are added.
//
// Running: FIdx is the next action; a failure (a result above arEmptyList)
// sets FHasError, after which only actions with FDoOnError run and the others
// are skipped with arSuccess. Past the end every step answers arEndOfList and
// nothing moves. A run step by step leaves the queue filled; the run behind
// the progress window runs the rest and empties the queue.
//
// Folders listed for queueing ("*.*": regular files, not folders, no names
// beginning with "." (hidden); read-only files included) are listed when the
// action is queued. An empty or relative folder queues nothing: it would
// name the working folder, whatever that is.
#pragma once

#include "core/lists/cNamedList.h"
#include "installer/actions/SetupActionTypes.h"

namespace tarnwick {

class cSetupAction;

// What the run behind the progress window shows: the bar's maximum and
// position, and the window itself (TFrmProgress).
class ISetupProgressView {
 public:
  virtual ~ISetupProgressView() = default;
  virtual void SetMax(int32_t max) = 0;
  virtual void SetPosition(int32_t position) = 0;
  virtual void Show() = 0;
};

class cSetupActions : public cNamedList {
 public:
  // The process's queue, made on first use, freed with the module.
  static cSetupActions& getInstance();

  cSetupActions() = default;
  ~cSetupActions() override;

  // Empties the queue; FIdx and FHasError back to 0.
  void Clear() override;
  // FIdx and FHasError back to 0; the queue stays.
  void resetToFirstAction();

  cSetupAction* getItem(int32_t idx) const;
  void addAction(cSetupAction* action);

  // Runs the action at FIdx (or skips it) and moves on; arEndOfList past the
  // end.
  TActionResult doNextAction();

  // Queues a cSetupCreateDir of destDir (when createDestDir), then a
  // cSetupCopyFile of each file of srcDir. Answers false (nothing queued)
  // for an empty or relative srcDir. No copy follows a link below the
  // folder `below` (empty: destDir itself, which is reached as given), nor
  // does the folder's creation when `below` is given (cSetupAction.h).
  bool copyFilesInDir(const String& srcDir, uint8_t copyArt, uint8_t versCompArt, const String& destDir,
                      bool createDestDir, bool doOnError, const String& below = String());
  // Queues a cSetupEraseFile of each file of srcDir, then (eraseSrcDir) a
  // cSetupEraseDir of srcDir. false as above. No erase follows a link below
  // the folder `below` (empty: the folder that holds srcDir): a srcDir that
  // is a link, or is reached through one, loses nothing behind it, and the
  // link at srcDir's place is removed.
  bool eraseFilesInDir(const String& srcDir, bool eraseSrcDir, bool doOnError, const String& below = String());

  // Runs from FIdx to the end with the view (may be null) showing the
  // progress, pumping window messages before each action; then empties the
  // queue. Answers arEmptyList for an empty queue (the view is not shown),
  // else the largest result seen (arEndOfList when nothing failed).
  int32_t execWithProgress(ISetupProgressView* view);

  int32_t Idx() const { return FIdx; }
  bool HasError() const { return FHasError; }

 private:
  int32_t FIdx = 0;
  bool FHasError = false;
};

// Whether the folder is absolute: a drive ("C:\..."), a UNC or rooted path
// ("\\server\share", "\..."), or a native path ("/...").
bool IsAbsoluteFolder(const String& folder);

}  // namespace tarnwick
