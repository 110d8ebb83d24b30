// Sets the scaled clock's factor for one scope (one test), and puts the old
// one back at its end.
#pragma once

#include "platform/clock.h"

namespace qeltest {

class ScopedTimeScale {
 public:
  explicit ScopedTimeScale(double scale) : old_(platform::TimeScale()) { platform::SetTimeScale(scale); }
  ~ScopedTimeScale() { platform::SetTimeScale(old_); }
  ScopedTimeScale(const ScopedTimeScale&) = delete;
  ScopedTimeScale& operator=(const ScopedTimeScale&) = delete;

 private:
  double old_;
};

}  // namespace qeltest
