// The installation's own user for a test that runs as root in a folder its
// test group may write: root takes its steps there with that user's rights
// (platform/shared_folder.h), named in the setting file of the machine
// folder (platform/site_user.h).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "tests/testsupport/scoped_environment.h"
#include "tests/testsupport/temp_dir.h"

namespace qeltest {

// Writes the setting file naming `uid` into the machine folder for the
// object's life, as install-site writes it (root's, mode 0644), and
// removes it at the end. Without QEL_PLATFORM_ROOT or QEL_MACHINE_ROOT
// (the machine's own /etc/qelmont) it names a machine folder of its own
// first. Throws std::runtime_error when it cannot write the file.
class ScopedSiteUser {
 public:
  explicit ScopedSiteUser(uid_t uid);
  ~ScopedSiteUser();
  ScopedSiteUser(const ScopedSiteUser&) = delete;
  ScopedSiteUser& operator=(const ScopedSiteUser&) = delete;
  const std::string& setting_file() const { return file_; }

 private:
  std::unique_ptr<TempDir> own_root_;
  std::unique_ptr<ScopedEnvironment> env_;
  std::string file_;
};

}  // namespace qeltest
