// Runs a helper program of a test fixture (openssl, ...) to its end.
#pragma once

#include <string>
#include <vector>

namespace qeltest {

// Runs argv[0] (a full path) with the arguments, its output thrown away, and
// waits for it. Answers its exit code, -1 when it could not start or was
// ended by a signal.
int RunQuiet(const std::vector<std::string>& argv);

// The same, with its standard error written to the file stderr_file (made
// anew) and its working folder work_dir ("" keeps the test's). Answers its
// exit code, 128 + the signal when a signal ended it, -1 when it could not
// start.
int RunWithStderr(const std::vector<std::string>& argv, const std::string& stderr_file,
                  const std::string& work_dir = "");

}  // namespace qeltest
