// The engine's 32-bit millisecond tick count (GetTickCount) on the one scaled
// clock of platform/clock.h, and the wrap-safe difference of two readings.
#pragma once

#include <cstdint>

#include "platform/clock.h"

inline uint32_t EngineTickCount() { return static_cast<uint32_t>(platform::TickCount64()); }

// Milliseconds since `start`, correct across the 32-bit wrap-around.
inline uint32_t TicksSince(uint32_t start) { return EngineTickCount() - start; }
