#include "tests/testsupport/run_quiet.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>

#include "tests/testsupport/sanitizer.h"

extern char** environ;

namespace qeltest {

namespace {

// Runs argv with stdout thrown away and stderr into the file; the wait
// status, or -1 when it could not start.
int Spawn(const std::vector<std::string>& argv, const std::string& stderr_file, const std::string& work_dir) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!work_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, work_dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

int RunQuiet(const std::vector<std::string>& argv) {
  const int status = Spawn(argv, "/dev/null", "");
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunWithStderr(const std::vector<std::string>& argv, const std::string& stderr_file, const std::string& work_dir) {
  const int status = Spawn(argv, stderr_file, work_dir);
  if (status < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ShellOutcome RunShell(const std::string& command) {
  ShellOutcome outcome;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) outcome.output += buffer;
  const int status = ::pclose(pipe);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return outcome;
}

std::string MemoryCheckedCommand(const std::string& command, bool leaks) {
  if (kAddressSanitizer) return command;
  if (RunShell("command -v valgrind").exit_code != 0) return "";
  const std::string leakCheck =
      leaks ? "--leak-check=full --errors-for-leak-kinds=definite --show-leak-kinds=definite" : "--leak-check=no";
  return "valgrind -q --error-exitcode=99 " + leakCheck + " " + command;
}

}  // namespace qeltest
