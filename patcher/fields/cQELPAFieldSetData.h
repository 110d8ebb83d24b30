// Field operations of patch actions and their lists.
//
// A field-operation list is written "count,op op ...": the count, then
// exactly count operations one after another, each beginning with its kind
// number and ending its tokens with ",". The operations and their tokens
// after the kind:
//
//   1 move                 source pos, destination pos, length
//   2 init                 source pos (read, not used), destination pos,
//                          length, value (quotable literal of that length)
//   3 move with filter     as 1, then a filter (five tokens)
//   4 move with field kind as 1, then a field kind (TQELFieldArt)
//   5 bit                  bit number (0 to 524287), value
//   6 separated field      field number (from 1), destination pos, length,
//                          field kind, separator (quotable; its first
//                          character counts)
//   7 init with character  as 2; the value's first character counts
//   8 init with filter     as 2, then a filter
//   9 move, kind, filter   as 4, then a filter
//
// What each does to the record is said at its class (FieldOperations.h).
#pragma once

#include <cstdint>
#include <memory>

#include "core/lists/cList.h"
#include "core/lists/cUrLstElement.h"
#include "patcher/script/PatchTypes.h"

class cPatchTokenReader;
class cPatchFileWorker;

class cQELPAFieldSetData : public cUrLstElement {
 public:
  explicit cQELPAFieldSetData(TQELPAFieldSetDataTypes setType) : FSetType(setType) {}

  // Reads one operation from the reader's position. An unknown kind raises
  // EQELPatchUnknownFieldSetData "Unbekannte SetDataArt " + the whole action
  // value; a bit number outside 0 to 524287 raises EQELPatch naming the
  // action value.
  static std::unique_ptr<cQELPAFieldSetData> getInstance(cPatchTokenReader& reader);

  // Changes the worker's current records; false fails the item. The base
  // answers true.
  virtual bool applyToRecord(cPatchFileWorker& worker, bool& doWrite);
  bool doPatch(cPatchFileWorker& worker, bool& doWrite) { return applyToRecord(worker, doWrite); }

  TQELPAFieldSetDataTypes setType() const { return FSetType; }

 private:
  TQELPAFieldSetDataTypes FSetType;
};

class cQELPAFieldSetDataList : public cList {
 public:
  // Reads "count," and count operations from the reader's position (a
  // count of 0 or less reads none).
  explicit cQELPAFieldSetDataList(cPatchTokenReader& reader);

  cQELPAFieldSetData* getData(int32_t index) const { return ItemAs<cQELPAFieldSetData>(index); }

  // Runs the operations in order and stops at the first that answers false;
  // answers the last answer (true for an empty list).
  bool doPatch(cPatchFileWorker& worker, bool& doWrite);
};
