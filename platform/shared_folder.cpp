#include "platform/shared_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/file_growth.h"
#include "platform/file_share_probe.h"
#include "platform/path.h"
#include "platform/staged_file.h"
#include "platform/win_error.h"

namespace platform {

namespace {

// A descriptor closed at the end of its scope, the last error kept.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int d) : fd(d) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd < 0) return;
    const uint32_t err = GetLastError();
    ::close(fd);
    SetLastError(err);
  }
};

// Whether the stat result is the regular file of that identity with a
// single name.
bool IsOnly(const struct stat& st, const FileIdentity& identity) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && FileIdentityOf(st) == identity;
}

// Writes the whole buffer (the growth budget of the full-disk seam
// charged); false with errno set otherwise.
bool WriteAll(int fd, const char* data, size_t size, uint64_t pos) {
  if (ChargeFileGrowth(fd, pos, size) < size) {
    errno = ENOSPC;
    return false;
  }
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Copies the content from one descriptor to the other; false with errno
// set otherwise.
bool CopyContent(int from, int to) {
  std::vector<char> buffer(1 << 16);
  uint64_t pos = 0;
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, buffer.data(), static_cast<size_t>(n), pos)) return false;
    pos += static_cast<uint64_t>(n);
  }
}

// Gives the file open on `fd` what the source `st` has: owner and group
// (as far as this user may, else the group alone), permission bits and
// times.
bool TakeAttributes(int fd, const struct stat& st) {
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
    const int given = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    (void)given;  // not in that group: the copy keeps this user's
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  return ::fchmod(fd, st.st_mode & 07777) == 0 && ::futimens(fd, times) == 0;
}

}  // namespace

SharedFolder::~SharedFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool SharedFolder::Open(const std::string& folder) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  std::string resolved;
  if (!ResolvePath(folder, &resolved)) return false;
  // The folder as the installation names it, links on the way to it
  // followed once (a link there is the administrator's: only who may write
  // the folder's parent can put one); from here on nothing is followed.
  char* real = ::realpath(resolved.c_str(), nullptr);
  if (real == nullptr) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? kErrorPathNotFound : MapErrno(errno));
    return false;
  }
  const std::string native = real;
  ::free(real);
  const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    SetLastError(err == ELOOP ? kErrorStoppedOnSymlink
                 : err == ENOENT || err == ENOTDIR ? kErrorPathNotFound
                                                   : MapErrno(err));
    return false;
  }
  fd_ = fd;
  native_ = native;
  return true;
}

bool SharedFolder::EntryOf(const std::string& path, std::string* entry) const {
  std::string native;
  if (fd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  if (!ResolvePath(path, &native)) return false;
  const std::string folder = NativeFolderOf(native);
  bool here = folder == native_;
  if (!here) {
    // Another spelling of the same folder.
    struct stat by_name, held;
    here = ::stat(folder.c_str(), &by_name) == 0 && ::fstat(fd_, &held) == 0 &&
           FileIdentityOf(by_name) == FileIdentityOf(held);
  }
  *entry = NativeNameOf(native);
  if (!here || entry->empty() || *entry == "." || *entry == "..") {
    SetLastError(kErrorBadPathName);
    return false;
  }
  return true;
}

bool SharedFolder::EntryHolds(const std::string& entry, const FileIdentity& identity) const {
  struct stat st;
  return ::fstatat(fd_, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IsOnly(st, identity);
}

bool SharedFolder::LookAt(const std::string& path, Look* look) const {
  *look = Look();
  std::string entry;
  if (!EntryOf(path, &entry)) return false;
  struct stat st;
  if (::fstatat(fd_, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    return true;
  }
  look->kind = S_ISREG(st.st_mode) ? PathKind::kRegularFile : PathKind::kOther;
  look->identity = FileIdentityOf(st);
  look->links = st.st_nlink;
  return true;
}

bool SharedFolder::Holds(const std::string& path, const FileIdentity& identity) const {
  std::string entry;
  return EntryOf(path, &entry) && EntryHolds(entry, identity);
}

bool SharedFolder::CopyFile(const std::string& from, const std::string& to, FileIdentity* made) {
  std::string source_entry, target_entry;
  if (!EntryOf(from, &source_entry) || !EntryOf(to, &target_entry)) return false;
  Descriptor source(::openat(fd_, source_entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (source.fd < 0) {
    const int err = errno;
    SetLastError(err == ELOOP || err == ENXIO ? kErrorCantAccessFile
                 : err == ENOENT              ? kErrorFileNotFound
                                              : MapErrno(err));
    return false;
  }
  if (::fstat(source.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastError(kErrorCantAccessFile);
    return false;
  }
  // Nobody but this user can open the copy while it is written.
  Descriptor target(
      ::openat(fd_, target_entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
  if (target.fd < 0) {
    SetLastError(errno == EEXIST ? kErrorFileExists : MapErrno(errno));
    return false;
  }
  struct stat made_st;
  if (::fstat(target.fd, &made_st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  *made = FileIdentityOf(made_st);
  if (CopyContent(source.fd, target.fd) && TakeAttributes(target.fd, st)) return true;
  SetLastErrorFromErrno(errno);
  // Removed again while the name is still the copy's.
  if (EntryHolds(target_entry, *made)) ::unlinkat(fd_, target_entry.c_str(), 0);
  return false;
}

bool SharedFolder::Move(const std::string& from, const std::string& to, const FileIdentity* expected) {
  std::string source, target;
  if (!EntryOf(from, &source) || !EntryOf(to, &target)) return false;
  struct stat st;
  if (::fstatat(fd_, source.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    SetLastError(errno == ENOENT ? kErrorFileNotFound : MapErrno(errno));
    return false;
  }
  if (expected != nullptr && !IsOnly(st, *expected)) {
    SetLastError(kErrorCantAccessFile);
    return false;
  }
  const int probe_fd = S_ISREG(st.st_mode) ? DeleteProbeAt(fd_, source) : -1;
  if (probe_fd == -2) return false;
  Descriptor probe(probe_fd);
  int err = 0;
  if (::renameat2(fd_, source.c_str(), fd_, target.c_str(), RENAME_NOREPLACE) != 0) {
    err = errno;
    if ((err == EINVAL || err == ENOSYS) && S_ISREG(st.st_mode)) {
      // A file system without RENAME_NOREPLACE: a link never replaces either.
      err = ::linkat(fd_, source.c_str(), fd_, target.c_str(), 0) == 0 ? 0 : errno;
      if (err == 0) ::unlinkat(fd_, source.c_str(), 0);
    }
  }
  if (err != 0) {
    SetLastError(err == EEXIST || err == ENOTEMPTY ? kErrorAlreadyExists
                 : err == ENOENT                   ? kErrorFileNotFound
                                                   : MapErrno(err));
    return false;
  }
  if (expected == nullptr || EntryHolds(target, *expected)) return true;
  // Someone put another file under the name between the look and the
  // rename: it goes back where it came from, or away.
  if (::renameat2(fd_, target.c_str(), fd_, source.c_str(), RENAME_NOREPLACE) != 0)
    ::unlinkat(fd_, target.c_str(), 0);
  SetLastError(kErrorCantAccessFile);
  return false;
}

bool SharedFolder::Remove(const std::string& path, const FileIdentity* expected) {
  std::string entry;
  if (!EntryOf(path, &entry)) return false;
  struct stat st;
  if (::fstatat(fd_, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    SetLastError(errno == ENOENT ? kErrorFileNotFound : MapErrno(errno));
    return false;
  }
  if (expected != nullptr && !(S_ISREG(st.st_mode) && FileIdentityOf(st) == *expected)) {
    SetLastError(kErrorCantAccessFile);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  const int probe_fd = S_ISREG(st.st_mode) ? DeleteProbeAt(fd_, entry) : -1;
  if (probe_fd == -2) return false;
  Descriptor probe(probe_fd);
  if (::unlinkat(fd_, entry.c_str(), 0) != 0) {
    SetLastError(errno == ENOENT ? kErrorFileNotFound : MapErrno(errno));
    return false;
  }
  return true;
}

}  // namespace platform
