// Runs a helper program of a test fixture (openssl, ...) to its end.
#pragma once

#include <string>
#include <vector>

namespace qeltest {

// Runs argv[0] (a full path) with the arguments, its output thrown away, and
// waits for it. Answers its exit code, -1 when it could not start or was
// ended by a signal.
int RunQuiet(const std::vector<std::string>& argv);

}  // namespace qeltest
