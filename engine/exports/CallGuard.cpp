#include "engine/exports/CallGuard.h"

#include <atomic>
#include <thread>

#include "engine/base/EngineLog.h"
#include "engine/exports/ExportFrame.h"

namespace vorx {

namespace {

// The thread inside the engine (none: nobody), how deep it is, the threads
// waiting for their turn and a count that each turn given up steps (what
// they sleep on). All constant-initialised and trivially destroyed: they
// outlive every static object that might still call an export.
std::atomic<std::thread::id> g_owner{};
int32_t g_depth = 0;
std::atomic<uint32_t> g_waiters{0};
std::atomic<uint32_t> g_turns{0};
std::atomic<uint64_t> g_waits{0};
std::atomic<bool> g_logged{false};

void WaitForTurn(std::thread::id me) {
  g_waiters.fetch_add(1);
  for (;;) {
    const uint32_t seen = g_turns.load();
    std::thread::id none{};
    if (g_owner.compare_exchange_strong(none, me)) break;
    g_turns.wait(seen);
  }
  g_waiters.fetch_sub(1);
}

}  // namespace

CallGuard::CallGuard() noexcept {
  const std::thread::id me = std::this_thread::get_id();
  // Only this thread ever stores its own id: finding it means being inside.
  if (g_owner.load(std::memory_order_relaxed) == me) {
    ++g_depth;
    return;
  }
  std::thread::id none{};
  bool waited = false;
  if (!g_owner.compare_exchange_strong(none, me)) {
    WaitForTurn(me);
    waited = true;
  }
  g_depth = 1;
  if (waited) {
    g_waits.fetch_add(1, std::memory_order_relaxed);
    if (!g_logged.exchange(true))
      Log()->error(
          "Zwei Threads rufen die Engine gleichzeitig auf; ein Aufruf hat auf den anderen gewartet "
          "(die Engine ist fuer einen aufrufenden Thread zur Zeit gebaut)");
  }
}

CallGuard::~CallGuard() {
  if (--g_depth > 0) return;
  g_owner.store(std::thread::id{});
  if (g_waiters.load() != 0) {
    g_turns.fetch_add(1);
    g_turns.notify_all();
  }
}

uint64_t CallGuardWaits() { return g_waits.load(); }

uint32_t CallGuardWaiting() { return g_waiters.load(); }

void LogNextCallGuardWaitForTests() { g_logged = false; }

}  // namespace vorx
