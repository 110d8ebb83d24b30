#include "platform/ipc/file_identity.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/path.h"
#include "platform/win_error.h"

namespace platform {

bool GetFileIdentityAndGroup(const std::string& path, FileIdentity* identity, int64_t* group) {
  std::string native;
  if (!ResolvePath(path, &native)) return false;
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  identity->device = static_cast<uint64_t>(st.st_dev);
  identity->inode = static_cast<uint64_t>(st.st_ino);
  *group = static_cast<int64_t>(st.st_gid);
  return true;
}

bool GetFileIdentity(const std::string& path, FileIdentity* identity) {
  int64_t group = 0;
  return GetFileIdentityAndGroup(path, identity, &group);
}

}  // namespace platform
