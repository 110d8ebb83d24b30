#include "engine/locking/TransactionLockKey.h"

namespace {

// The finaliser of SplitMix64: every bit of the input reaches every bit of
// the output.
uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

}  // namespace

int32_t TransactionLockKey(const platform::FileIdentity& file) {
  const uint64_t h = Mix(file.inode ^ Mix(file.device));
  const auto key = static_cast<int32_t>(static_cast<uint32_t>(h ^ (h >> 32)));
  return key != 0 ? key : 1;
}
