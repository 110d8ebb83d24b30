#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

double ScaleFromEnvironment() {
  const char* text = std::getenv("QEL_TIME_SCALE");
  if (text == nullptr || *text == '\0') return 1.0;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (end == text || !(value > 0.0) || value > 1000.0) return 1.0;
  return value;
}

std::atomic<double>& Scale() {
  static std::atomic<double> scale{ScaleFromEnvironment()};
  return scale;
}

// The scaled clock is kept continuous when the scale changes: it remembers
// the real and scaled readings at the last change.
struct Epoch {
  std::chrono::steady_clock::time_point real;
  double scaled_ms;
};

std::atomic<Epoch*>& CurrentEpoch() {
  static std::atomic<Epoch*> epoch{new Epoch{std::chrono::steady_clock::now(), 0.0}};
  return epoch;
}

double ScaledNow() {
  Epoch* e = CurrentEpoch().load();
  double real_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - e->real).count();
  return e->scaled_ms + real_ms / Scale().load();
}

}  // namespace

uint64_t TickCount64() {
  // Start at a value well above zero so that "0 = never" sentinels of callers
  // never meet a real reading.
  return static_cast<uint64_t>(ScaledNow()) + 1000000;
}

void Sleep(uint32_t milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  double real_us = milliseconds * 1000.0 * Scale().load();
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(real_us < 1.0 ? 1.0 : real_us)));
}

void PauseBetweenAttempts() { std::this_thread::sleep_for(std::chrono::microseconds(1000)); }

double TimeScale() { return Scale().load(); }

void SetTimeScale(double scale) {
  if (!(scale > 0.0)) return;
  // Old epochs are kept alive: a reader may still hold one. Scale changes are
  // rare (test set-up), so the few bytes are of no concern.
  double now = ScaledNow();
  CurrentEpoch().store(new Epoch{std::chrono::steady_clock::now(), now});
  Scale().store(scale);
}

}  // namespace platform
