// The periodic timer of the logging library (the mail filter's send tick).
//
// Where the program runs an event loop, it registers a timer host
// (SetScriboTimerHost) and timers tick on that loop, on its thread. Without
// a host, a timer ticks when it is polled: the root polls its timers on every
// log call (cScribo::ProcessTimers), and the mail filter sends what is left
// when it is destroyed. Polled ticks are measured on the root's clock.
//
// The host is per module, as everything of the core library is: a program's
// host reaches the roots of the program, not those of the libraries it loads.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui_hooks.h"

class cScribo;

// An event loop's timers, as the logging library needs them: the platform's
// event-loop timers (platform/ui_hooks.h), so that a program whose event
// loop registers its timers there (the Qt layer does) drives the mail
// filter's timer.
using cScriboTimerHost = platform::EventLoopTimers;

// Sets the module's timer host (nullptr: none) and answers the previous one;
// the same registration as platform::SetEventLoopTimers.
// Timers that run keep the host they were started with until they stop.
cScriboTimerHost* SetScriboTimerHost(cScriboTimerHost* host);
cScriboTimerHost* ScriboTimerHost();

class cScriboTimer {
 public:
  // Disabled at creation, with the default period of 1000 ms.
  cScriboTimer(cScribo* Root, std::function<void()> OnTimer);
  ~cScriboTimer();
  cScriboTimer(const cScriboTimer&) = delete;
  cScriboTimer& operator=(const cScriboTimer&) = delete;

  bool Enabled() const { return FEnabled; }
  // Enabling (also when already enabled) starts a new period.
  void SetEnabled(bool Enabled);
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t Interval);

  // Without a host: ticks once when a full period has passed since the timer
  // was enabled or last ticked.
  void Poll();

 private:
  void Start();
  void Stop();

  cScribo* FRoot;
  std::function<void()> FOnTimer;
  bool FEnabled = false;
  uint32_t FInterval = 1000;
  uint64_t FPeriodStart = 0;
  cScriboTimerHost* FHost = nullptr;
  uint64_t FHostId = 0;
};
