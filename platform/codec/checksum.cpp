/*
 * Wraps the XXH3 64-bit hash. Hash64 hashes one block. Hash64Stream keeps the library's state
 * behind a pointer: the state is reset when made, Add feeds it and Value reads it.
 */
#include "platform/codec/checksum.h"

#include <xxhash.h>

#include <new>

namespace platform {

// The library's state, made by the library (it has its own alignment).
struct Hash64Stream::State {
  State() : xxh(XXH3_createState()) {
    // A failed allocation of the library's state throws bad_alloc, so a constructed stream always
    // has a state.
    if (xxh == nullptr) throw std::bad_alloc();
    XXH3_64bits_reset(xxh);
  }
  ~State() { XXH3_freeState(xxh); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  XXH3_state_t* xxh;
};

uint64_t Hash64(const void* data, size_t size) { return XXH3_64bits(data, size); }

Hash64Stream::Hash64Stream() : state_(std::make_unique<State>()) {}

Hash64Stream::~Hash64Stream() = default;

// A copy makes a state of its own and copies the other's into it, so both go on separately.
Hash64Stream::Hash64Stream(const Hash64Stream& other) : state_(std::make_unique<State>()) {
  XXH3_copyState(state_->xxh, other.state_->xxh);
}

Hash64Stream& Hash64Stream::operator=(const Hash64Stream& other) {
  if (this != &other) XXH3_copyState(state_->xxh, other.state_->xxh);
  return *this;
}

void Hash64Stream::Reset() { XXH3_64bits_reset(state_->xxh); }

void Hash64Stream::Add(const void* data, size_t size) {
  if (size > 0) XXH3_64bits_update(state_->xxh, data, size);
}

uint64_t Hash64Stream::Value() const { return XXH3_64bits_digest(state_->xxh); }

}  // namespace platform
