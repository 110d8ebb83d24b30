// Small helpers for key values and little-endian fields.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/text/text.h"

// The 4 bytes of an int32 in memory (little-endian) order.
AnsiString IntAsKey(int32_t value);
// The bytes in reverse order (makes little-endian binary numbers compare in
// numeric order, for values of one sign).
AnsiString ReverseKey(AnsiStringView text);
// The bytes of a record at a 1-based offset, as a text of that length.
AnsiString CopyBytes(const void* buffer, int32_t offset, int32_t length);
// The same at a 0-based start.
AnsiString CopyBytes0(const void* buffer, int32_t start, int32_t length);
// The little-endian uint16 at the address.
uint16_t ReadWord(const void* bytes);
// Stores the two bytes of a uint16 at the two places.
void WriteWord(uint16_t value, uint8_t* high_byte_place, uint8_t* low_byte_place);

// Little-endian fields of on-disk structures.
inline int32_t GetInt32LE(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline void PutInt32LE(uint8_t* p, int32_t value) {
  auto v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t GetUInt16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void PutUInt16LE(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// Compares n bytes as unsigned values, memcmp's order and sign, eight bytes
// at a time: the B-tree compares keys of a fixed length (mostly 4 to 32
// bytes) millions of times, and a call of memcmp costs more than the compare.
inline int CompareKeyBytes(const void* a, const void* b, size_t n) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (; n >= 8; n -= 8, x += 8, y += 8) {
    uint64_t u = 0, v = 0;
    std::memcpy(&u, x, 8);
    std::memcpy(&v, y, 8);
    if (u == v) continue;
    if constexpr (std::endian::native == std::endian::little) {
      u = __builtin_bswap64(u);
      v = __builtin_bswap64(v);
    }
    return u < v ? -1 : 1;
  }
  for (; n > 0; --n, ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}
