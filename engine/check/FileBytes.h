// Numbers in the bytes of an engine file as its formats store them: little
// endian, read from a whole file in memory. A number that runs past the end
// reads 0, so a cut file is reported by the checks, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace idxcheck {

inline int32_t I32(const std::string& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return static_cast<int32_t>(v);
}

inline int U16(const std::string& b, size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}

}  // namespace idxcheck
