/*
 * Keeps the replaceable clock in a function-local static; without one set, DataSetNow falls back
 * to the platform's Now.
 */
#include "dataset/framework/DataSetClock.h"

#include <cmath>

#include "core/system/DateHelpers.h"

namespace {

TDataSetClock& Clock() {
  static TDataSetClock clock;
  return clock;
}

}  // namespace

TDateTime DataSetNow() { return Clock() ? Clock()() : Now(); }

// Dropping the fractional day part gives midnight, so 45000.75 becomes 45000.0.
TDateTime DataSetToday() { return std::trunc(DataSetNow()); }

TDataSetClock SetDataSetClock(TDataSetClock clock) {
  TDataSetClock previous = std::move(Clock());
  Clock() = std::move(clock);
  return previous;
}
