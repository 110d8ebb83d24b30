/*
 * Mirrors the lock's state in one atomic flag, read and written whole.
 */
#include "engine/base/OnlyOneApp.h"

#include <atomic>

namespace {
std::atomic<bool> g_held{false};
}

bool OnlyOneAppHeld() { return g_held.load(); }
void SetOnlyOneAppHeld(bool held) { g_held.store(held); }
