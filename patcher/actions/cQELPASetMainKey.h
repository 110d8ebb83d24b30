// Action 11 "11,type,pos,len,from,to": before the records of a work file,
// limits the input file to a range of its main key.
//
// On the input's record-file object: the filters are cleared; k is the
// length of the main key (nothing more happens when it is 0 or less); the
// lower bound is from in k bytes filled with 0, the upper bound to in k
// bytes filled with 255; filter 1 is set with these bounds at the filter's
// pos, length k, kind "A"; the progress window learns the number of records
// in the range; from, padded with blanks to k, is put into the record
// buffer at pos and the file positioned at the first key greater or equal
// (a positioning error is ignored). The item then reads the work file from
// its first record, and the filter limits it to the range.
//
// pos must be 0 or more and pos + k must lie inside the input record; other
// values are reported ("Feldpositionen stimmen nicht: pos, k") and answer
// false.
//
// When another file takes the input's place for the records (the copy an
// in-place item works on), the range is set on that file the same way, so
// the item reads the same records from the copy as from the file.
#pragma once

#include <memory>

#include "patcher/actions/cQELPatchAction.h"

class cQELPASetMainKey : public cQELPatchAction {
 public:
  explicit cQELPASetMainKey(cPatchTokenReader& reader);
  bool beforePatch(cPatchFileWorker& worker, bool& doThisPatch) override;
  void inputReplaced(cPatchFileWorker& worker) override;

  const cQELPatchFilter& mainKeyFilter() const { return *FMainKeyFilter; }

 private:
  // Sets the range on the worker's current input; false after reporting
  // positions outside the record.
  bool setRange(cPatchFileWorker& worker);

  std::unique_ptr<cQELPatchFilter> FMainKeyFilter;
};
