// One clock for every period and time-out of the system.
//
// The system's waits are long by design (a lock attempt is given up after
// 60001 ms, an open is retried for 2000 ms). Tests must exercise those rules
// without waiting minutes, so every period is measured on this clock, which a
// test can scale: with a scale of 0.001 one "millisecond" of this clock passes
// in one microsecond of real time. Code keeps the periods of the rules as
// written and never reads another clock for a time-out.
//
// Waiting loops never spin: between two attempts they call PauseBetweenAttempts,
// which sleeps for a short real interval.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of the scaled monotonic clock (Windows GetTickCount64). Never
// wraps and never goes back.
uint64_t TickCount64();

// Sleeps the given number of milliseconds of the scaled clock (Windows Sleep).
// Sleep(0) gives up the rest of the time slice.
void Sleep(uint32_t milliseconds);

// The pause between two attempts of a retry loop: about 1 ms of real time
// (never less than a yield), whatever the scale.
void PauseBetweenAttempts();

// The scale of the clock: real seconds per clock second. 1.0 by default; the
// environment variable QEL_TIME_SCALE sets it at start, tests may set it.
double TimeScale();
void SetTimeScale(double scale);

}  // namespace platform
