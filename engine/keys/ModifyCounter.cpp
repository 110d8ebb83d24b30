/*
 * Advances, loads and stores the modification counter: Step raises the low half and carries into
 * the high half only when the low half wraps back to kStart.
 */
#include "engine/keys/ModifyCounter.h"

#include <climits>

#include "engine/keys/KeyHelpers.h"

namespace {

// Raises a half; answers true when it wrapped.
bool StepHalf(int32_t& half) {
  if (half == INT32_MAX) {
    half = ModifyCounter::kStart;
    return true;
  }
  ++half;
  return false;
}

}  // namespace

void ModifyCounter::Step() {
  if (StepHalf(low)) StepHalf(high);
}

void ModifyCounter::Load(const uint8_t* bytes) {
  high = GetInt32LE(bytes);
  low = GetInt32LE(bytes + 4);
}

void ModifyCounter::Store(uint8_t* bytes) const {
  PutInt32LE(bytes, high);
  PutInt32LE(bytes + 4, low);
}
