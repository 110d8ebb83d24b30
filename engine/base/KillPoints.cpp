/*
 * Stores one hook in an atomic pointer; Reach loads it each time and calls it only when one is
 * set.
 */
#include "engine/base/KillPoints.h"

#include <atomic>

namespace engine_kill_points {

namespace {
std::atomic<Hook> g_hook{nullptr};
}  // namespace

void SetHook(Hook hook) { g_hook.store(hook, std::memory_order_relaxed); }

void Reach(const char* point) {
  if (Hook hook = g_hook.load(std::memory_order_relaxed)) hook(point);
}

}  // namespace engine_kill_points
