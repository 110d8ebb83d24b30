// Actions that work on the current records only.
#pragma once

#include <memory>

#include "patcher/actions/cQELPatchAction.h"
#include "patcher/fields/cQELPAFieldSetData.h"

// 1 "1,bit,value": sets (value not 0) or clears one bit of the output
// record (byte bit div 8, bit 0 the highest bit of byte 0); false when there
// is no output record or the byte lies beyond it. The bit number must lie
// between 0 and 524287 (a script error otherwise).
class cQELPABitSet : public cQELPatchAction {
 public:
  explicit cQELPABitSet(cPatchTokenReader& reader);
  bool patchRecord(cPatchFileWorker& worker, bool& doWrite) override;

  int32_t pos() const { return FPos; }
  int32_t value() const { return FValue; }

 private:
  int32_t FPos;
  int32_t FValue;
};

// 2 "2": copies the input record into the output record (the smaller of the
// two lengths).
class cQELPACopyRec : public cQELPatchAction {
 public:
  using cQELPatchAction::cQELPatchAction;
  bool patchRecord(cPatchFileWorker& worker, bool& doWrite) override;
};

// 3 "3": as 2, but an input record of zero bytes only (a deleted record) is
// not copied and doWrite is cleared.
class cQELPACopyRecIfNotDel : public cQELPatchAction {
 public:
  using cQELPatchAction::cQELPatchAction;
  bool patchRecord(cPatchFileWorker& worker, bool& doWrite) override;
};

// 4 "4,<field-operation list>": runs the list; answers its answer.
class cQELPAFieldSet : public cQELPatchAction {
 public:
  explicit cQELPAFieldSet(cPatchTokenReader& reader);
  bool patchRecord(cPatchFileWorker& worker, bool& doWrite) override;

  const cQELPAFieldSetDataList& fieldSetData() const { return *FFieldSetData; }

 private:
  std::unique_ptr<cQELPAFieldSetDataList> FFieldSetData;
};

// 7 "7,pos,count,old,new": in the input record, every byte from pos to
// pos+count-1 that equals the old code becomes the new code (the input file
// is not rewritten; later actions see the changed bytes). A count of 0 or
// less changes nothing, bytes beyond the record are not examined, a new
// code outside 0 to 255 changes nothing. A negative pos is reported
// ("Feldpositionen stimmen nicht: pos, count") and answers false.
class cQELPAFieldSetChars : public cQELPatchAction {
 public:
  explicit cQELPAFieldSetChars(cPatchTokenReader& reader);
  bool patchRecord(cPatchFileWorker& worker, bool& doWrite) override;

 private:
  int32_t FPos;
  int32_t FAnzChars;
  int32_t FAktChar;
  int32_t FNewChar;
};
