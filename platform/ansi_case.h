// Case mapping of 8-bit Windows-1252 text: one pair of tables (the code
// page's CharUpperBuffA/CharLowerBuffA), kAnsiUpper[b] being the upper case
// of byte b. The core exposes them to the system (core/text/case_map.h); the
// profile functions compare ini names with them. The record engine
// normalises case-insensitive keys with them, so they are part of the index
// file format: never change an entry.
//
// Windows-1252 case pairs: ASCII letters, the Latin-1 letters (without the
// multiplication and division signs) and the four pairs in 0x80..0x9F:
// Š/š (8A/9A), Œ/œ (8C/9C), Ž/ž (8E/9E), Ÿ/ÿ (9F/FF). "ß" (DF) and "µ" (B5)
// have no 8-bit upper case and stay.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

constexpr std::array<uint8_t, 256> MakeAnsiUpperTable() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b);
  for (int b = 'a'; b <= 'z'; ++b) t[b] = static_cast<uint8_t>(b - 32);
  for (int b = 0xE0; b <= 0xFE; ++b)
    if (b != 0xF7) t[b] = static_cast<uint8_t>(b - 32);
  t[0x9A] = 0x8A;
  t[0x9C] = 0x8C;
  t[0x9E] = 0x8E;
  t[0xFF] = 0x9F;
  return t;
}

constexpr std::array<uint8_t, 256> MakeAnsiLowerTable() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b);
  for (int b = 'A'; b <= 'Z'; ++b) t[b] = static_cast<uint8_t>(b + 32);
  for (int b = 0xC0; b <= 0xDE; ++b)
    if (b != 0xD7) t[b] = static_cast<uint8_t>(b + 32);
  t[0x8A] = 0x9A;
  t[0x8C] = 0x9C;
  t[0x8E] = 0x9E;
  t[0x9F] = 0xFF;
  return t;
}

inline constexpr std::array<uint8_t, 256> kAnsiUpper = MakeAnsiUpperTable();
inline constexpr std::array<uint8_t, 256> kAnsiLower = MakeAnsiLowerTable();

}  // namespace platform
