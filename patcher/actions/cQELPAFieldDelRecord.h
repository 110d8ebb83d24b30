// Action 6 "6": deletes the current input record from the input file.
//
// The input record's bytes are kept, the record of its main key is deleted
// through the input's record-file object, the bytes are put back into the
// input buffer and the file is positioned at the first record whose main
// key is greater, so that the item's next read goes on behind the deleted
// record. doWrite is cleared. A failed delete answers false. When no record
// follows (the deleted one had the greatest key) the action answers true
// and the walk simply ends; any other positioning error answers false.
#pragma once

#include "patcher/actions/cQELPatchAction.h"

class cQELPAFieldDelRecord : public cQELPatchAction {
 public:
  using cQELPatchAction::cQELPatchAction;
  bool patchRecord(cPatchFileWorker& worker, bool& doWrite) override;
};
