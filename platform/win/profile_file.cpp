#include "platform/win/profile_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/staged_file.h"
#include "platform/win/win_error.h"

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

// The files that take the new content of a target before it is renamed over
// it (platform::StagedFile): ".<name>." and six characters (mkostemp's).
bool IsTempNameOf(const std::string& entry, const std::string& target_name) {
  const std::string head = "." + target_name + ".";
  if (entry.size() != head.size() + 6 || entry.compare(0, head.size(), head) != 0) return false;
  for (size_t i = head.size(); i < entry.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
  return true;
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
  struct stat old_st;
  const bool existed = stat(target.c_str(), &old_st) == 0;
  if (existed && !S_ISREG(old_st.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  StagedFile staged;
  if (!staged.Create(target)) return false;  // 3 when the folder is missing
  // The replacement keeps what the file belonged to: its owner where this
  // process may give it (as root), and its group, so that the other users of
  // an installation's group keep their access. A user outside that group
  // would take the file from it: refused.
  if (existed && !staged.KeepOwnerAndGroup(old_st.st_uid, old_st.st_gid)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  mode_t mode = 0;
  if (existed) {
    mode = old_st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // Commit refuses (32) while another handle holds the file without write
  // sharing; the staged file is then discarded and the file left as it was.
  return staged.Write(bytes.data(), bytes.size()) && staged.Finish(mode) && staged.Commit();
}

void RemoveLeftTemporaryFiles(const std::string& native_path) {
  const std::string target = FollowLink(native_path);
  const std::string name = NativeNameOf(target);
  DIR* dir = opendir(NativeFolderOf(target).c_str());
  if (dir == nullptr) return;
  std::vector<std::string> left;
  while (const dirent* entry = readdir(dir))
    if (IsTempNameOf(entry->d_name, name)) left.push_back(NativeFolderOf(target) + "/" + entry->d_name);
  closedir(dir);
  for (const std::string& path : left) unlink(path.c_str());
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
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd >= 0) {
    // A new lock file: whoever may write the file it guards may take it, so
    // it gets that file's read and write rights and group (not this
    // writer's umask and group, which would lock the others out for good).
    struct stat guarded;
    if (stat(FollowLink(native_path).c_str(), &guarded) == 0) {
      const int given = fchown(fd, static_cast<uid_t>(-1), guarded.st_gid);
      (void)given;  // not in that group: the lock file keeps this writer's
      fchmod(fd, guarded.st_mode & 0666);
    }
  } else if (errno == EEXIST) {
    fd = open(lock_path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  }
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
