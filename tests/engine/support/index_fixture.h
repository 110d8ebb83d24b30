// Small helpers for the index file tests and their helper programs: key
// tables and key values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/index/IdxFile.h"

namespace enginetest {

struct KeySpec {
  uint16_t offset;
  uint8_t length;
  uint8_t kind;
};

// A key table with the given keys first and cleared descriptors after them.
IdxKeyTable Keys(const std::vector<KeySpec>& specs);

// Creates an index file (version 1).
bool CreateIndex(const std::string& path, const std::vector<KeySpec>& specs, int32_t rec_len = 100,
                 int32_t file_no = 7, uint8_t kind = 'I');

// A key value of `length` bytes: the number written in decimal, zero-padded
// on the left (so the text order is the numeric order); its last digits when
// it is longer.
std::string NumberKey(int value, int length = 10);

// The 4 little-endian bytes of an int32.
std::string Int32Key(int32_t value);

}  // namespace enginetest
