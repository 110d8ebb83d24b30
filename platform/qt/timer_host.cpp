#include "platform/qt/timer_host.h"

#include <QCoreApplication>

#include "platform/qt/guard.h"

namespace platform::qt {

QtTimerHost::~QtTimerHost() { StopAll(); }

uint64_t QtTimerHost::StartTimer(uint32_t period_ms, std::function<void()> tick) {
  const uint64_t id = ++next_id_;
  auto alive = std::make_shared<bool>(true);
  auto* timer = new QTimer();
  timer->setInterval(static_cast<int>(period_ms));
  QObject::connect(timer, &QTimer::timeout, [alive, tick = std::move(tick)] {
    if (*alive) Guard(tick);
  });
  timers_[id] = {timer, alive};
  timer->start();
  return id;
}

void QtTimerHost::StopTimer(uint64_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  Running running = it->second;
  timers_.erase(it);
  Dispose(running, /*from_tick_possible=*/true);
}

void QtTimerHost::StopAll() {
  std::map<uint64_t, Running> timers;
  timers.swap(timers_);
  for (auto& entry : timers) Dispose(entry.second, /*from_tick_possible=*/false);
}

void QtTimerHost::Dispose(Running& running, bool from_tick_possible) {
  *running.alive = false;
  running.timer->stop();
  // The tick may be running right now (a timer stopped from its own tick):
  // the timer is then deleted by the loop, never inside its own signal.
  if (from_tick_possible && QCoreApplication::instance() != nullptr) {
    running.timer->deleteLater();
  } else {
    delete running.timer;
  }
}

}  // namespace platform::qt
