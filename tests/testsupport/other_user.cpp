#include "tests/testsupport/other_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/testsupport/run_quiet.h"

namespace qeltest {

bool CanRunAsOtherUser() { return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0; }

ReachableScratch::ReachableScratch() {
  std::string base = "/tmp/qeltest-user-XXXXXX";
  if (::mkdtemp(base.data()) == nullptr || ::chmod(base.c_str(), 0755) != 0)
    throw std::runtime_error("cannot make a scratch folder in /tmp");
  path_ = base;
}

ReachableScratch::~ReachableScratch() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

OtherUserOutcome RunAsOtherUser(uid_t uid, const std::string& script, const std::string& work_dir) {
  const std::string file = work_dir + "/.as-user-" + std::to_string(::getpid()) + ".sh";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << script;
  }
  ::chmod(file.c_str(), 0644);
  const std::string id = std::to_string(uid);
  // The outer shell (this user) changes into work_dir; setpriv then drops to
  // the other user, whose shell reads the script from there.
  const ShellOutcome run = RunShell("cd '" + work_dir + "' && /usr/bin/setpriv --reuid=" + id + " --regid=" + id +
                                    " --clear-groups -- /usr/bin/env -i PATH=/usr/bin:/bin /bin/sh '" + file + "'");
  ::unlink(file.c_str());
  return {run.exit_code, run.output};
}

}  // namespace qeltest
