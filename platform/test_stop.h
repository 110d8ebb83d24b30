// A hook for tests that kill a program at an exact step: with the
// environment variable set to n, the program stops itself (SIGSTOP) at its
// n-th step of that kind, so that the test, waiting for the stop, can kill
// it exactly there. Without the variable nothing happens.
#pragma once

#include <cstdint>

namespace platform {

void StopForTestAfter(const char* variable, int64_t steps);

}  // namespace platform
