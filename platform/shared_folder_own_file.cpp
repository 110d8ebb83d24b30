/*
 * Answers the identity of a file in a folder only when its name, a link not followed, is a regular
 * file of one name owned by `owner`; anything else fails with 1920, a missing name with 2.
 */
#include "platform/shared_folder_own_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

namespace platform {

bool LookAtOwnFile(const SharedFolder& folder, const std::string& path, uint32_t owner, FileIdentity* identity) {
  std::string entry;
  if (!folder.EntryOf(path, &entry)) return false;
  struct stat st;
  if (::fstatat(folder.Descriptor(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    SetLastError(errno == ENOENT ? kErrorFileNotFound : MapErrno(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != owner) {
    SetLastError(kErrorCantAccessFile);
    return false;
  }
  *identity = FileIdentityOf(st);
  return true;
}

}  // namespace platform
