/*
 * Tests a record's bytes against a filter's type, position, length and two bound values. The token
 * constructor fills the same fields as the explicit one. The worker overload fetches the current
 * input record and passes it to the byte overload.
 */
#include "patcher/script/cQELPatchFilter.h"

#include <cstring>

#include "patcher/script/cPatchTokenReader.h"
#include "patcher/worker/cPatchFileWorker.h"

cQELPatchFilter::cQELPatchFilter(cPatchTokenReader& reader)
    : FFilterType(static_cast<TQELPatchFilterTypes>(reader.number())), FPos(reader.number()), FLen(reader.number()) {
  // The bounds are built in the body because they need FLen, which the third initialiser reads.
  FStartFilter = std::make_unique<cQELPatchFldData>(reader.text(), FLen);
  FEndFilter = std::make_unique<cQELPatchFldData>(reader.text(), FLen);
}

cQELPatchFilter::cQELPatchFilter(TQELPatchFilterTypes type, int32_t pos, int32_t len, const String& from,
                                 const String& to)
    : FFilterType(type),
      FPos(pos),
      FLen(len),
      FStartFilter(std::make_unique<cQELPatchFldData>(from, len)),
      FEndFilter(std::make_unique<cQELPatchFldData>(to, len)) {}

bool cQELPatchFilter::doesMatch(const uint8_t* record, int64_t recordLength) const {
  if (record == nullptr || FPos < 0) return false;
  switch (FFilterType) {
    case apftAndIsTrue:
    case apftAndIsFalse: {
      if (FPos >= recordLength) return false;
      const uint8_t mask = FStartFilter->recBuffer().firstByte();
      // Mask 0x05 against byte 0x07 gives 0x05, so all bits are set; against 0x04 it gives 0x04,
      // so not all are set.
      const bool allSet = (mask & record[FPos]) == mask;
      return FFilterType == apftAndIsTrue ? allSet : !allSet;
    }
    case apftInclude:
    case apftExclude: {
      // The sum is taken in 64 bits; pos 10 with len 4 fails a 13-byte record.
      if (FLen < 0 || static_cast<int64_t>(FPos) + FLen > recordLength) return false;
      bool inRange = true;
      if (FLen > 0) {
        const uint8_t* field = record + FPos;
        const size_t n = static_cast<size_t>(FLen);
        // Both bounds hold exactly FLen bytes here, since they were built for field length FLen
        // and FLen is above 0.
        inRange = std::memcmp(FStartFilter->buffer(), field, n) <= 0 && std::memcmp(field, FEndFilter->buffer(), n) <= 0;
      }
      return FFilterType == apftInclude ? inRange : !inRange;
    }
  }
  return false;
}

bool cQELPatchFilter::doesMatch(cPatchFileWorker& worker) const {
  const PatchRecord record = worker.inpRecord();
  return doesMatch(record.data, record.length);
}
