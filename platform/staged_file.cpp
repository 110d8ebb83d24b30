#include "platform/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

// Closes a file-layer handle without changing the last error.
struct HandleCloser {
  FileHandle& handle;
  ~HandleCloser() {
    if (handle == kInvalidFileHandle) return;
    const uint32_t err = GetLastError();
    CloseHandle(handle);
    SetLastError(err);
  }
};

}  // namespace

std::string NativeFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NativeNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

StagedFile::~StagedFile() { Discard(); }

std::string StagedFile::TempPathFor(const std::string& native_target, const std::string& suffix) {
  return NativeFolderOf(native_target) + "/." + NativeNameOf(native_target) + "." + suffix;
}

bool StagedFile::Create(const std::string& native_target, const std::string& suffix) {
  Discard();
  const std::string folder = NativeFolderOf(native_target);
  struct stat folder_st;
  if (stat(folder.c_str(), &folder_st) != 0 || !S_ISDIR(folder_st.st_mode)) {
    SetLastError(kErrorPathNotFound);
    return false;
  }
  std::string temp = TempPathFor(native_target, suffix.empty() ? "XXXXXX" : suffix);
  int fd = suffix.empty() ? mkostemp(temp.data(), O_CLOEXEC)
                          : open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  target_ = native_target;
  temp_ = temp;
  fd_ = fd;
  finished_ = false;
  return true;
}

bool StagedFile::KeepOwnerAndGroup(uint32_t uid, uint32_t gid) {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  if (st.st_uid == uid && st.st_gid == gid) return true;
  if (fchown(fd_, uid, gid) == 0) return true;
  if (st.st_gid == gid) return true;
  if (fchown(fd_, static_cast<uid_t>(-1), gid) == 0) return true;
  SetLastErrorFromErrno(errno);
  return false;
}

bool StagedFile::Write(const void* data, size_t size) {
  if (fd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd_, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool StagedFile::Finish(uint32_t mode) {
  if (fd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  bool ok = fchmod(fd_, static_cast<mode_t>(mode & 07777)) == 0 && fsync(fd_) == 0;
  int err = errno;
  if (close(fd_) != 0 && ok) {
    ok = false;
    err = errno;
  }
  fd_ = -1;
  if (!ok) {
    SetLastErrorFromErrno(err);
    return false;
  }
  finished_ = true;
  return true;
}

bool StagedFile::Commit() {
  if (!finished_) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  if (!CommitFile(temp_, target_)) return false;
  temp_.clear();
  finished_ = false;
  return true;
}

bool StagedFile::CommitFile(const std::string& temp_path, const std::string& native_target) {
  // A target that another handle holds without write sharing is in use:
  // Windows would refuse to write it, and so do we. The probe stays open
  // until the new content is in place, so that nobody can open the target
  // denying writers in between.
  FileHandle probe = kInvalidFileHandle;
  HandleCloser closer{probe};
  struct stat st;
  if (lstat(native_target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      SetLastError(kErrorAccessDenied);
      return false;
    }
    if (S_ISREG(st.st_mode)) {
      probe = CreateFile(native_target, kGenericWrite, kFileShareRead | kFileShareWrite | kFileShareDelete, kOpenExisting,
                         kFileAttributeNormal);
      if (probe == kInvalidFileHandle) return false;
    }
  }
  if (rename(temp_path.c_str(), native_target.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  // Make the rename itself durable; a failure here loses nothing.
  int dir_fd = open(NativeFolderOf(native_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return true;
}

void StagedFile::Discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
  finished_ = false;
}

}  // namespace platform
