// Helpers of the record layout tests: a record with guard bytes around one
// field, hex text of bytes, and a pinned dataset clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/DateUtils.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/framework/DataSetClock.h"

namespace qeltest {

// "00 05 FF" of the bytes.
std::string Hex(const uint8_t* bytes, size_t count);
std::string Hex(const std::string& bytes);
// The bytes of "00 05 FF" (blanks optional).
std::string Unhex(const std::string& hex);

// A record for one field: the field lies at kFieldPos, the rest of the
// record (kGuard bytes before and after it) holds the guard byte 0xA5, so a
// test sees any byte written outside the field.
class GuardedRecord {
 public:
  static constexpr int32_t kFieldPos = 3;
  static constexpr int32_t kGuard = 3;

  explicit GuardedRecord(int32_t fieldLen);
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  int32_t size() const { return static_cast<int32_t>(bytes_.size()); }
  // The field's bytes as hex, and as raw bytes.
  std::string FieldHex() const;
  std::string FieldBytes() const;
  void SetField(const std::string& bytes);
  // True when every byte outside the field still holds the guard.
  bool GuardsIntact() const;

 private:
  int32_t field_len_;
  std::vector<uint8_t> bytes_;
};

// A field of the given form at GuardedRecord::kFieldPos in a record of
// fieldLen + 2 * kGuard bytes.
TQELFldParams FieldAt(int32_t typ, int32_t len, int32_t nLen = 0, const char16_t* name = u"F");

// Pins the dataset clock to a date-time for the life of the object.
class PinnedClock {
 public:
  explicit PinnedClock(TDateTime now);
  ~PinnedClock();
  PinnedClock(const PinnedClock&) = delete;
  PinnedClock& operator=(const PinnedClock&) = delete;

 private:
  TDataSetClock previous_;
};

TDateTime Ymd(int32_t year, int32_t month, int32_t day);

}  // namespace qeltest
