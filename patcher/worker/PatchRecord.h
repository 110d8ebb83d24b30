// A view of a record buffer: where the bytes are and how many there are.
// Positions and lengths from scripts are tested against it in 64 bits, so
// that no negative value and no overflowing sum can pass.
#pragma once

#include <cstdint>

struct PatchRecord {
  uint8_t* data = nullptr;
  int64_t length = 0;

  bool exists() const { return data != nullptr; }
  // Whether pos and len are not negative and pos .. pos+len-1 lies inside
  // the record (len 0 fits at any pos from 0 to the length).
  bool fits(int64_t pos, int64_t len) const {
    return pos >= 0 && len >= 0 && pos + len <= (data != nullptr ? length : 0);
  }
};
