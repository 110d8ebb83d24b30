// The key buffers of a keyed dataset: eight records in which key values are
// edited (searches, range bounds, the saved copy while a key is edited,
// boost bounds). Kept in memory only.
#pragma once

#include <cstdint>
#include <vector>

enum TKeyIndex : int32_t {
  kiLookup,
  kiRangeStart,
  kiRangeEnd,
  kiCurRangeStart,
  kiCurRangeEnd,
  kiSave,
  kiBoostStart,
  kiBoostEnd,
};
constexpr int32_t kKeyBufferCount = 8;

// How a key buffer is initialised: a start bound (0 bytes with QELRanges),
// an end bound (255 bytes with QELRanges), or every field's initial value.
enum TKeySetting : int32_t { ksNone, ksStart, ksEnd };

struct TKeyBuffer {
  bool Modified = false;
  bool Exclusive = false;
  int16_t FieldCount = 0;     // key fields given, 0 = all
  std::vector<uint8_t> Data;  // one record (record length + 6 bytes)

  bool SameAs(const TKeyBuffer& Other) const {
    return Modified == Other.Modified && Exclusive == Other.Exclusive && FieldCount == Other.FieldCount &&
           Data == Other.Data;
  }
};
