// The 64-bit modification (generation) counter of an index file.
//
// Two int32 halves, stored high part first (8 bytes at offset 5 of the index
// header). Both start at $80000001 (-2147483647). A step raises the low part;
// after 2147483647 it restarts at $80000001 and the high part rises, itself
// restarting at $80000001 after 2147483647. A process that finds the counter
// changed since its last transaction knows that someone else wrote the file.
#pragma once

#include <cstdint>

struct ModifyCounter {
  static constexpr int32_t kStart = -2147483647;  // $80000001

  int32_t high = kStart;
  int32_t low = kStart;

  void Reset() { high = low = kStart; }
  void Step();
  bool operator==(const ModifyCounter&) const = default;

  // The 8 bytes of the header field (high part first, each little-endian).
  void Load(const uint8_t* bytes);
  void Store(uint8_t* bytes) const;
};
