// The service calls of the library (unit ClsServiceHelper) on the local
// machine, over the platform's services (platform/win/service.h: systemd units
// handled through systemctl). The Windows form took a machine name; the
// library only ever passed none (the local machine), so there is none here.
//
// States are the Windows numbers: 1 stopped, 2 start pending, 3 stop
// pending, 4 running (5 to 7 do not occur with systemd); 0 no answer.
//
// The waits ask systemd for the state every 100 ms and end at the target
// state, at a failed query, or after 30 s of the scaled clock (a service
// that stays pending no longer blocks the setup).
#pragma once

#include <cstdint>

#include "core/text/text.h"

namespace tarnwick {

constexpr uint32_t kServiceWaitMs = 30000;
constexpr uint32_t kServicePollMs = 100;

// The state, 0 when the service does not exist or the query fails.
uint32_t GetServiceState(const String& service);
// The state; false when the query fails, with notInstalled set when the
// reason is that the service does not exist.
bool QueryServiceState(const String& service, uint32_t* state, bool* notInstalled);

// Asks for the start (stop) and waits for the service to run (to be
// stopped). True when the last state seen is the target. When the request
// itself fails, the state is asked once, without waiting.
bool StartServiceAndWait(const String& service);
bool StopServiceAndWait(const String& service);

}  // namespace tarnwick
