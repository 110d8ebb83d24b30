// Action 12 "12,saveKind,savePathType": before the records of a work file,
// copies files into the folder "PATCHSAVE" of the path type savePathType.
//
// Nothing happens (true) when doThisPatch is already cleared. Save kind 0
// (sfstSourceFile) or 2 (ststBoth) copies the input file; when that
// succeeded, kind 1 (sfstDestFile) or 2 copies the output file. doThisPatch
// becomes the result, which is also the answer: a failed copy fails the
// item (the copy reports its own failure).
#pragma once

#include "patcher/actions/cQELPatchAction.h"

class cQELPACreateSaveFile : public cQELPatchAction {
 public:
  explicit cQELPACreateSaveFile(cPatchTokenReader& reader);
  bool beforePatch(cPatchFileWorker& worker, bool& doThisPatch) override;

  TSaveFileSaveTypes saveFiles() const { return FSaveFiles; }
  TQELPatchPathes saveDest() const { return FSaveDest; }

 private:
  TSaveFileSaveTypes FSaveFiles;
  TQELPatchPathes FSaveDest;
};
