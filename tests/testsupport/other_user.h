// Running part of a test as another user, as a hostile user of a firm would
// act on an installation (files planted in a folder every user may write).
//
// That user may not read the build tree (a clone may lie in a folder of mode
// 0700): what it needs goes into a scratch folder under /tmp that it can
// reach, and it runs only programs of the system (/bin/sh and its tools)
// from there.
#pragma once

#include <sys/types.h>

#include <string>

namespace qeltest {

// Whether this process may run things as another user (root, and setpriv).
bool CanRunAsOtherUser();

// A folder under /tmp (not $TMPDIR) of mode 0755, removed with everything in
// it at the end of its scope.
class ReachableScratch {
 public:
  ReachableScratch();
  ~ReachableScratch();
  ReachableScratch(const ReachableScratch&) = delete;
  ReachableScratch& operator=(const ReachableScratch&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct OtherUserOutcome {
  int exit_code = -1;  // 128 + the signal when one ended it; -1 not started
  std::string output;  // standard output and standard error
};

// Runs the shell script as the user `uid` (group the same number, no
// supplementary groups, an environment of PATH only), in work_dir (which
// that user must be able to reach); the script is written to a file there
// first. Waits for it.
OtherUserOutcome RunAsOtherUser(uid_t uid, const std::string& script, const std::string& work_dir);

}  // namespace qeltest
