/*
 * Builds key texts from integers and record bytes and reads or writes 16-bit fields, on top of the
 * header's little-endian helpers.
 */
#include "engine/keys/KeyHelpers.h"

AnsiString IntAsKey(int32_t value) {
  AnsiString out(4, '\0');
  PutInt32LE(reinterpret_cast<uint8_t*>(out.data()), value);
  return out;
}

AnsiString ReverseKey(AnsiStringView text) { return AnsiString(text.rbegin(), text.rend()); }

AnsiString CopyBytes(const void* buffer, int32_t offset, int32_t length) {
  // Converts the 1-based offset to a 0-based start: offset 1 reads from byte 0, and offset 0 gives
  // start -1 and so an empty text.
  return CopyBytes0(buffer, offset - 1, length);
}

AnsiString CopyBytes0(const void* buffer, int32_t start, int32_t length) {
  if (length <= 0 || start < 0) return AnsiString();
  return AnsiString(static_cast<const char*>(buffer) + start, static_cast<size_t>(length));
}

uint16_t ReadWord(const void* bytes) { return GetUInt16LE(static_cast<const uint8_t*>(bytes)); }

void WriteWord(uint16_t value, uint8_t* high_byte_place, uint8_t* low_byte_place) {
  *high_byte_place = static_cast<uint8_t>(value >> 8);
  *low_byte_place = static_cast<uint8_t>(value);
}
