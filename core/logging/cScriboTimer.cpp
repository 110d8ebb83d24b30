/*
 * Each timer registers with its root when it is constructed and unregisters when it is destroyed.
 * Enabling first stops any running period, then Start asks the module's host for an event-loop
 * timer whose ticks go through the root's RunTimerTick. When no host is registered, FHost stays
 * null and Poll fires the callback on the root's clock.
 */
#include "core/logging/cScriboTimer.h"

#include "core/logging/cScribo.h"

cScriboTimerHost* SetScriboTimerHost(cScriboTimerHost* host) { return platform::SetEventLoopTimers(host); }

cScriboTimerHost* ScriboTimerHost() { return platform::GetEventLoopTimers(); }

cScriboTimer::cScriboTimer(cScribo* Root, std::function<void()> OnTimer) : FRoot(Root), FOnTimer(std::move(OnTimer)) {
  FRoot->RegisterTimer(this);
}

cScriboTimer::~cScriboTimer() {
  Stop();
  FRoot->UnregisterTimer(this);
}

void cScriboTimer::SetEnabled(bool Enabled) {
  if (Enabled) {
    Stop();
    FEnabled = true;
    Start();
  } else {
    Stop();
  }
}

void cScriboTimer::SetInterval(uint32_t Interval) {
  // Zero and the current interval are ignored; a running timer is restarted, so its new period
  // counts from now.
  if (Interval == 0 || Interval == FInterval) return;
  FInterval = Interval;
  if (FEnabled) SetEnabled(true);
}

void cScriboTimer::Start() {
  FPeriodStart = FRoot->TickCount();
  FHost = ScriboTimerHost();
  // FEnabled is checked again when the tick arrives, so a tick delivered after Stop does not run
  // the callback.
  if (FHost != nullptr) FHostId = FHost->StartTimer(FInterval, [this] {
    FRoot->RunTimerTick([this] {
      if (FEnabled) FOnTimer();
    });
  });
}

void cScriboTimer::Stop() {
  FEnabled = false;
  if (FHost != nullptr && FHostId != 0) FHost->StopTimer(FHostId);
  FHost = nullptr;
  FHostId = 0;
}

void cScriboTimer::Poll() {
  if (!FEnabled || FHost != nullptr) return;
  const uint64_t now = FRoot->TickCount();
  // Unsigned difference on the root's ticks: with the period starting at 5000 and an interval of
  // 1000, 5999 gives 999 and no tick, while 6000 ticks and starts the next period at 6000.
  if (now - FPeriodStart < FInterval) return;
  FPeriodStart = now;
  FOnTimer();
}
