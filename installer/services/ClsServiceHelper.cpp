/*
 * Turns the platform's service queries and requests into waits. Start and Stop pass their request
 * function and target state to RequestAndWait, which polls through WaitForState against a deadline
 * on the 64-bit tick count.
 */
#include "installer/services/ClsServiceHelper.h"

#include "core/text/codec.h"
#include "platform/clock.h"
#include "platform/win/service.h"
#include "platform/win/win_error.h"

namespace tarnwick {

namespace {

// Polls until the target state, a failed query or the end of the wait; the
// last state seen (0 after a failed query).
uint32_t WaitForState(const std::string& service, uint32_t target) {
  const uint64_t deadline = platform::TickCount64() + kServiceWaitMs;
  for (;;) {
    uint32_t state = 0;
    if (!platform::QueryServiceState(service, &state)) return 0;
    // The deadline is checked after each query, so a state read at or past the deadline is still
    // returned. With 30000 ms and 100 ms sleeps, that is roughly 300 polls.
    if (state == target || platform::TickCount64() >= deadline) return state;
    platform::Sleep(kServicePollMs);
  }
}

bool RequestAndWait(const String& service, bool (*request)(const std::string&), uint32_t target) {
  const std::string name = UnicodeToUtf8(service);
  if (!request(name)) {
    uint32_t state = 0;
    return platform::QueryServiceState(name, &state) && state == target;
  }
  return WaitForState(name, target) == target;
}

}  // namespace

bool QueryServiceState(const String& service, uint32_t* state, bool* notInstalled) {
  *notInstalled = false;
  if (platform::QueryServiceState(UnicodeToUtf8(service), state)) return true;
  *notInstalled = platform::GetLastError() == platform::kErrorServiceDoesNotExist;
  *state = 0;
  return false;
}

uint32_t GetServiceState(const String& service) {
  uint32_t state = 0;
  bool notInstalled = false;
  return QueryServiceState(service, &state, &notInstalled) ? state : 0;
}

bool StartServiceAndWait(const String& service) {
  return RequestAndWait(service, &platform::StartService, platform::kServiceRunning);
}

bool StopServiceAndWait(const String& service) {
  return RequestAndWait(service, &platform::StopService, platform::kServiceStopped);
}

}  // namespace tarnwick
