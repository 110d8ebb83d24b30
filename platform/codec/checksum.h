// Checksums of byte blocks: the 64-bit XXH3 hash (Debian's libxxhash), fast
// enough to check every byte a program writes beside its files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// The hash of one block.
uint64_t Hash64(const void* data, size_t size);

// The hash of blocks one after the other: equal to Hash64 of the blocks
// joined. Copyable (a copy goes on from where the original stood).
class Hash64Stream {
 public:
  Hash64Stream();
  ~Hash64Stream();
  Hash64Stream(const Hash64Stream& other);
  Hash64Stream& operator=(const Hash64Stream& other);

  // Starts again (as a new one).
  void Reset();
  void Add(const void* data, size_t size);
  uint64_t Value() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
