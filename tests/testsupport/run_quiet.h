// Runs a helper program of a test fixture (openssl, ...) to its end, or a
// command line whose output the test reads.
#pragma once

#include <string>
#include <vector>

namespace qeltest {

// Runs argv[0] (a full path) with the arguments, its output thrown away, and
// waits for it. Answers its exit code, -1 when it could not start or was
// ended by a signal.
int RunQuiet(const std::vector<std::string>& argv);

struct ShellOutcome {
  int exit_code = -1;  // 128 + the signal for one ended by a signal; -1 not started
  std::string output;  // its standard output and standard error, as they came
};
// Runs the command line through /bin/sh (for setpriv, env and pipes) and
// waits for it.
ShellOutcome RunShell(const std::string& command);

// The command line (for RunShell) that runs a command under a checker of
// memory accesses: as it is in a program built with AddressSanitizer (the
// command's programs are built with it too, leak checks on), else under
// valgrind (an invalid access, and with leaks true a block definitely lost,
// ends it with 99); "" when valgrind is not installed.
std::string MemoryCheckedCommand(const std::string& command, bool leaks);

// The same, with its standard error written to the file stderr_file (made
// anew) and its working folder work_dir ("" keeps the test's). Answers its
// exit code, 128 + the signal when a signal ended it, -1 when it could not
// start.
int RunWithStderr(const std::vector<std::string>& argv, const std::string& stderr_file,
                  const std::string& work_dir = "");

}  // namespace qeltest
