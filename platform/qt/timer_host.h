// The event-loop timers of a Qt program (platform::EventLoopTimers on
// QTimer): each timer ticks on the thread that started it, inside the Qt
// event loop or platform::ProcessMessages(). A tick that raises is shown by
// the guard (platform/qt/guard.h) and the timer keeps running.
#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/ui_hooks.h"

namespace platform::qt {

class QtTimerHost : public platform::EventLoopTimers {
 public:
  QtTimerHost() = default;
  ~QtTimerHost() override;
  QtTimerHost(const QtTimerHost&) = delete;
  QtTimerHost& operator=(const QtTimerHost&) = delete;

  uint64_t StartTimer(uint32_t period_ms, std::function<void()> tick) override;
  void StopTimer(uint64_t id) override;
  // Stops and deletes every timer (before the QApplication goes; not from
  // inside a tick).
  void StopAll();
  size_t RunningCount() const { return timers_.size(); }

 private:
  struct Running {
    QTimer* timer;
    std::shared_ptr<bool> alive;  // false once stopped, checked by the tick
  };
  static void Dispose(Running& running, bool from_tick_possible);

  uint64_t next_id_ = 0;
  std::map<uint64_t, Running> timers_;
};

}  // namespace platform::qt
