/*
 * Stops this process with SIGSTOP when the named environment variable equals the step count
 * written in decimal.
 */
#include "platform/test_stop.h"

#include <signal.h>

#include <string>

#include "platform/env.h"

namespace platform {

void StopForTestAfter(const char* variable, int64_t steps) {
  const std::string wanted = EnvironmentValue(variable);
  if (!wanted.empty() && wanted == std::to_string(steps)) ::raise(SIGSTOP);
}

}  // namespace platform
