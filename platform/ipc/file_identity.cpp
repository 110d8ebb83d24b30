/*
 * Reads a file's identity with statx, which also gives a birth time where the file system reports
 * one. Path lookups resolve through ResolvePath and follow links.
 */
#include "platform/ipc/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "platform/path.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

int64_t BirthNs(const struct statx& st) {
  // Without STATX_BTIME in the mask, the answer is 0, which callers take as unknown. For example,
  // 2 s and 5 ns give 2000000005.
  if ((st.stx_mask & STATX_BTIME) == 0) return 0;
  return static_cast<int64_t>(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
}

}  // namespace

FileIdentity FileIdentityOf(const struct stat& st) {
  // A stat result has no birth time, so birth_ns stays 0.
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool GetFileIdentityAndGroup(const std::string& path, FileIdentity* identity, int64_t* group) {
  std::string native;
  if (!ResolvePath(path, &native)) return false;
  struct statx st {};
  if (::statx(AT_FDCWD, native.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  // statx splits the device into major and minor. makedev joins them so the value matches st_dev
  // from FileIdentityOf.
  identity->device = makedev(st.stx_dev_major, st.stx_dev_minor);
  identity->inode = st.stx_ino;
  identity->birth_ns = BirthNs(st);
  *group = static_cast<int64_t>(st.stx_gid);
  return true;
}

int64_t FileBirthNs(int fd) {
  struct statx st {};
  // AT_EMPTY_PATH with an empty name looks at the descriptor itself.
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &st) != 0) return 0;
  return BirthNs(st);
}

bool GetFileIdentity(const std::string& path, FileIdentity* identity) {
  int64_t group = 0;
  return GetFileIdentityAndGroup(path, identity, &group);
}

}  // namespace platform
