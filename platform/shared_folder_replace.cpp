#include "platform/shared_folder_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

namespace platform {

bool EntryIsOnly(int dir, const std::string& entry, const FileIdentity& identity) {
  struct stat st;
  return ::fstatat(dir, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
         FileIdentityOf(st) == identity;
}

bool ReplaceInFolder(SharedFolder& folder, const std::string& from, const std::string& to,
                     const FileIdentity& expected) {
  std::string source, target;
  if (!folder.EntryOf(from, &source) || !folder.EntryOf(to, &target)) return false;
  const int dir = folder.Descriptor();
  FolderStep step(folder);
  if (!step.Allowed()) return false;
  if (!EntryIsOnly(dir, source, expected)) {
    SetLastError(kErrorCantAccessFile);
    return false;
  }
  if (::renameat2(dir, source.c_str(), dir, target.c_str(), RENAME_EXCHANGE) != 0) {
    const int err = errno;
    if (err == ENOENT) return folder.Move(from, to, &expected);  // nothing to replace
    if (err != EINVAL && err != ENOSYS) {
      SetLastErrorFromErrno(err);
      return false;
    }
    // A file system without exchanges: a rename over the old version, the
    // file looked at just before.
    if (::renameat(dir, source.c_str(), dir, target.c_str()) != 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    if (EntryIsOnly(dir, target, expected)) return true;
    SetLastError(kErrorCantAccessFile);
    return false;
  }
  if (!EntryIsOnly(dir, target, expected)) {
    // Another file was put under `from` between the look and the exchange.
    ::renameat2(dir, source.c_str(), dir, target.c_str(), RENAME_EXCHANGE);
    SetLastError(kErrorCantAccessFile);
    return false;
  }
  ::unlinkat(dir, source.c_str(), 0);  // the old version
  return true;
}

}  // namespace platform
