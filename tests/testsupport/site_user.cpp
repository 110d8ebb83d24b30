#include "tests/testsupport/site_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/root.h"
#include "platform/site_user.h"

namespace qeltest {

ScopedSiteUser::ScopedSiteUser(uid_t uid) {
  if (std::getenv("QEL_PLATFORM_ROOT") == nullptr && std::getenv("QEL_MACHINE_ROOT") == nullptr) {
    own_root_ = std::make_unique<TempDir>();
    env_ = std::make_unique<ScopedEnvironment>("QEL_MACHINE_ROOT", &own_root_->path());
  }
  const std::string folder = platform::PlatformRoot();
  std::filesystem::create_directories(folder);
  file_ = folder + "/" + platform::kSiteUserFile;
  WriteFileBytes(file_, "# the installation's user\nuser=" + std::to_string(uid) + "\n");
  if (::chmod(file_.c_str(), 0644) != 0 || (::geteuid() == 0 && ::chown(file_.c_str(), 0, 0) != 0))
    throw std::runtime_error("cannot set up " + file_);
}

ScopedSiteUser::~ScopedSiteUser() {
  std::error_code ec;
  std::filesystem::remove(file_, ec);
}

}  // namespace qeltest
