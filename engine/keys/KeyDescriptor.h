// The descriptor of one key of an index file (12 bytes in the header, packed):
//
//   offset  size  field
//        0     2  uint16 offset of the key's field in the record (0-based)
//        2     1  uint8 key length in bytes (1..255)
//        3     4  int32 position of the key's root page
//        7     2  uint16 n = 2042 div (2 * length + 24): minimum fill of a non-root page
//        9     2  uint16 2n: the most entries a page holds
//       11     1  key kind: 0 binary number, 1 text as stored, 2 text upper-cased
#pragma once

#include <cstdint>

enum VornixsKeyArten : uint8_t { kaNumerisch = 0, kaAlphaNumerisch = 1, kaAlphaGross = 2 };

struct IdxKeyDescriptor {
  static constexpr int kSize = 12;

  uint16_t offset = 0;
  uint8_t length = 0;
  int32_t root = 0;
  uint16_t n = 0;
  uint16_t n2 = 0;
  uint8_t kind = 0;

  void Clear() { *this = IdxKeyDescriptor(); }
  // Sets offset, length and kind and computes n and 2n.
  void Set(uint16_t key_offset, uint8_t key_length, uint8_t key_kind);
  void ComputeEntriesPerPage();
  // n for a key length: 2042 div (2 * length + 24).
  static uint16_t EntriesPerPage(uint8_t key_length) { return static_cast<uint16_t>(2042 / (2 * key_length + 24)); }

  void Load(const uint8_t* bytes);
  void Store(uint8_t* bytes) const;
};
