// FNV-1a, 64 bits: the fingerprint of a file's bytes, which a test compares
// with one taken from a reference build of the same file.
#pragma once

#include <cstdint>
#include <string>

namespace enginetest {

inline uint64_t FileFingerprint(const std::string& bytes) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

}  // namespace enginetest
