#include "platform/clock.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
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

// The scaled clock stays continuous when the scale changes: it remembers the
// real and scaled readings at the last change (the epoch).
struct ClockState {
  std::mutex mutex;
  double scale = ScaleFromEnvironment();
  std::chrono::steady_clock::time_point epoch_real = std::chrono::steady_clock::now();
  double epoch_scaled_ms = 0.0;
};

ClockState& State() {
  static ClockState state;
  return state;
}

double ScaledNowLocked(const ClockState& s) {
  double real_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s.epoch_real).count();
  return s.epoch_scaled_ms + real_ms / s.scale;
}

double ScaledNow() {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return ScaledNowLocked(s);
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
  double real_us = milliseconds * 1000.0 * TimeScale();
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(real_us < 1.0 ? 1.0 : real_us)));
}

void PauseBetweenAttempts() { std::this_thread::sleep_for(std::chrono::microseconds(1000)); }

double TimeScale() {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.scale;
}

void SetTimeScale(double scale) {
  if (!(scale > 0.0)) return;
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.epoch_scaled_ms = ScaledNowLocked(s);
  s.epoch_real = std::chrono::steady_clock::now();
  s.scale = scale;
}

}  // namespace platform
