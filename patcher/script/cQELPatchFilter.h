// A record filter of a patch script: five tokens "type,pos,len,from,to"
// (the "Filter<N>" keys, the filter part of field operations 3, 8 and 9 and
// of action 11). from and to are field-value literals (not quotable) of
// field length len.
//
// doesMatch tests a record (the current input record of the item):
//
// - No record, or pos below 0: no match.
// - apftAndIsTrue / apftAndIsFalse: the byte at pos must lie inside the
//   record; with mask the first byte of from (0 when from has no bytes, as
//   with len 0) and m = mask AND that byte, the first matches when m equals
//   mask, the second when it differs.
// - apftInclude / apftExclude: pos + len must not exceed the record, else
//   neither matches; a negative len matches neither. With len 0 the range
//   test holds, otherwise from <= bytes pos .. pos+len-1 <= to, compared as
//   unsigned bytes. Include matches when the test holds, exclude when not.
// - Any other type: no match.
#pragma once

#include <cstdint>
#include <memory>

#include "patcher/script/PatchTypes.h"
#include "patcher/script/cQELPatchFldData.h"

class cPatchTokenReader;
class cPatchFileWorker;

class cQELPatchFilter {
 public:
  // Reads the five tokens from the reader's position.
  explicit cQELPatchFilter(cPatchTokenReader& reader);
  cQELPatchFilter(TQELPatchFilterTypes type, int32_t pos, int32_t len, const String& from, const String& to);

  bool doesMatch(const uint8_t* record, int64_t recordLength) const;
  // The current input record of the worker.
  bool doesMatch(cPatchFileWorker& worker) const;

  TQELPatchFilterTypes filterType() const { return FFilterType; }
  int32_t pos() const { return FPos; }
  int32_t len() const { return FLen; }
  const cQELPatchFldData& startFilter() const { return *FStartFilter; }
  const cQELPatchFldData& endFilter() const { return *FEndFilter; }

 private:
  TQELPatchFilterTypes FFilterType;
  int32_t FPos;
  int32_t FLen;
  std::unique_ptr<cQELPatchFldData> FStartFilter;
  std::unique_ptr<cQELPatchFldData> FEndFilter;
};
