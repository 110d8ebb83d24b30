// Byte helpers and the 8-bit conversion from Windows-1252 to code page 850
// (the OEM code page of the system's DOS-era files and consoles).
#pragma once

#include <array>
#include <cstdint>

#include "core/text/text.h"

// The UTF-8 byte-order mark as an 8-bit text, for the text writers.
extern const AnsiString UTF8BOM;

// The unsigned number in the first `bytes` (1 to 4) bytes at p, least
// significant byte first; and its writing.
inline uint32_t ReadLittleEndian(const void* p, int bytes) {
  const auto* b = static_cast<const uint8_t*>(p);
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(b[i]) << (8 * i);
  return v;
}
inline void WriteLittleEndian(void* p, uint32_t v, int bytes) {
  auto* b = static_cast<uint8_t*>(p);
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

// n bytes copied in reverse order; dst may be src.
void ReverseBytes(const void* src, void* dst, int32_t n);
// Exchanges the two bytes of each of count UTF-16 code units in place.
void SwapUnicodeBytes(void* buffer, int32_t count);
// n > 0: compares forwards; n < 0: compares the first -n bytes from the last
// one backwards. Answers the difference of the first unequal bytes (a minus
// b), 0 when equal or n = 0.
int CompareBytesRaw(const void* a, const void* b, int32_t n);
// CompareBytesRaw reduced to -1, 0 or 1; a negative n raises ERangeError.
int CompareBytes(const void* a, const void* b, int32_t n);

// Code page 850 byte of each Windows-1252 byte 128 to 255.
extern const std::array<uint8_t, 128> kAnsiToOemTable;
// Bytes below 128 unchanged, bytes 128-255 through the table.
void AnsiToOemBytes(const void* src, void* dst, int32_t n);
AnsiString AnsiToOem(AnsiStringView text);

// Every LF not preceded by CR becomes CR LF.
String LfToCrLf(StringView text);
