/*
 * Gives byte helpers for record layout tests. Hex prints bytes as upper-case two-digit pairs
 * separated by blanks, and Unhex reads such text back. GuardedRecord and FieldAt agree on the
 * record length, fieldLen + 2 * kGuard, and on the field's start, kFieldPos. A test therefore
 * pairs them and checks GuardsIntact after the field code has written. PinnedClock installs a
 * clock returning a fixed time and restores the previous clock when destroyed.
 */
#include "tests/dataset/support/field_test_support.h"

#include <cstdio>

namespace qeltest {

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (i > 0) out += ' ';
    out += buf;
  }
  return out;
}

std::string Hex(const std::string& bytes) { return Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }

std::string Unhex(const std::string& hex) {
  std::string out;
  int nibble = -1;
  for (char c : hex) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    // Blanks and any other non-hex characters are skipped, and a trailing lone nibble is dropped,
    // so "A B C" gives the single byte 0xAB.
    if (v < 0) continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out += static_cast<char>(nibble << 4 | v);
      nibble = -1;
    }
  }
  return out;
}

GuardedRecord::GuardedRecord(int32_t fieldLen)
    : field_len_(fieldLen), bytes_(static_cast<size_t>(fieldLen + 2 * kGuard), 0xA5) {}

std::string GuardedRecord::FieldHex() const { return Hex(bytes_.data() + kFieldPos, static_cast<size_t>(field_len_)); }

std::string GuardedRecord::FieldBytes() const {
  return std::string(reinterpret_cast<const char*>(bytes_.data()) + kFieldPos, static_cast<size_t>(field_len_));
}

void GuardedRecord::SetField(const std::string& bytes) {
  // Bytes beyond the field length are ignored, and a shorter string leaves the rest of the field
  // as it was.
  for (size_t i = 0; i < bytes.size() && i < static_cast<size_t>(field_len_); ++i)
    bytes_[kFieldPos + i] = static_cast<uint8_t>(bytes[i]);
}

bool GuardedRecord::GuardsIntact() const {
  for (size_t i = 0; i < bytes_.size(); ++i) {
    // The field spans [kFieldPos, kFieldPos + field_len_); with kFieldPos 3 and a 4-byte field,
    // bytes 3..6 are exempt from the guard check.
    const bool inField = i >= static_cast<size_t>(kFieldPos) && i < static_cast<size_t>(kFieldPos + field_len_);
    if (!inField && bytes_[i] != 0xA5) return false;
  }
  return true;
}

TQELFldParams FieldAt(int32_t typ, int32_t len, int32_t nLen, const char16_t* name) {
  TQELFldParams p;
  p.RecLaenge = len + 2 * GuardedRecord::kGuard;
  p.Name = name;
  p.QELTyp = typ;
  p.QELPos = GuardedRecord::kFieldPos;
  p.QELLen = len;
  p.QELNLen = nLen;
  return p;
}

PinnedClock::PinnedClock(TDateTime now) : previous_(SetDataSetClock([now] { return now; })) {}

PinnedClock::~PinnedClock() { SetDataSetClock(previous_); }

TDateTime Ymd(int32_t year, int32_t month, int32_t day) {
  TDateTimeParts parts;
  parts.year = year;
  parts.month = month;
  parts.day = day;
  return EncodeDateTime(parts);
}

}  // namespace qeltest
