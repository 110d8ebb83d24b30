#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/staged_file.h"
#include "platform/win_error.h"

namespace platform {

namespace {

// A link is replaced at its target, so that an installation that links its
// ini file elsewhere keeps the link.
std::string FollowLink(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

}  // namespace

WholeFileRead ReadWholeFile(const std::string& native_path, std::string* bytes) {
  bytes->clear();
  // Through the file layer, so that a file another handle holds without
  // read sharing (a writer at work) fails with 32 instead of reading as
  // whatever is on disk at the moment.
  FileHandle handle = CreateFile(native_path, kGenericRead, kFileShareRead | kFileShareWrite | kFileShareDelete,
                                 kOpenExisting, kFileAttributeNormal);
  if (handle == kInvalidFileHandle) {
    uint32_t err = GetLastError();
    if (err == kErrorFileNotFound || err == kErrorPathNotFound) return WholeFileRead::kMissing;
    return WholeFileRead::kFailed;
  }
  char buffer[65536];
  for (;;) {
    uint32_t got = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &got)) {
      uint32_t err = GetLastError();
      CloseHandle(handle);
      bytes->clear();
      SetLastError(err);
      return WholeFileRead::kFailed;
    }
    if (got == 0) break;
    bytes->append(buffer, got);
  }
  CloseHandle(handle);
  return WholeFileRead::kOk;
}

bool ReplaceFileAtomically(const std::string& native_path, const std::string& bytes) {
  const std::string target = FollowLink(native_path);
  // An existing file keeps its permission bits; a new one gets those of any
  // new file (0666 less the umask).
  uint32_t mode = 0;
  struct stat old_st;
  if (stat(target.c_str(), &old_st) == 0) {
    mode = old_st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  StagedFile staged;
  return staged.Create(target) && staged.Write(bytes.data(), bytes.size()) && staged.Finish(mode) && staged.Commit();
}

std::string UpdateLockPath(const std::string& native_path) {
  const std::string target = FollowLink(native_path);
  return NativeFolderOf(target) + "/." + NativeNameOf(target) + ".lock";
}

FileUpdateLock::~FileUpdateLock() { Release(); }

void FileUpdateLock::Release() {
  if (fd_ >= 0) {
    close(fd_);  // closing the open file description releases its OFD lock
    fd_ = -1;
  }
}

bool FileUpdateLock::Acquire(const std::string& native_path, uint32_t timeout_ms) {
  Release();
  const std::string lock_path = UpdateLockPath(native_path);
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    int err = errno;
    SetLastError(err == ENOENT ? kErrorPathNotFound : MapErrno(err));
    return false;
  }
  const uint64_t start = TickCount64();
  for (;;) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) {
      fd_ = fd;
      return true;
    }
    int err = errno;
    if (err != EAGAIN && err != EACCES && err != EINTR) {
      close(fd);
      SetLastErrorFromErrno(err);
      return false;
    }
    if (TickCount64() - start >= timeout_ms) {
      close(fd);
      SetLastError(kErrorSharingViolation);
      return false;
    }
    PauseBetweenAttempts();
  }
}

}  // namespace platform
