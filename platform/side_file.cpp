#include "platform/side_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cerrno>

#include "platform/clock.h"
#include "platform/file_growth.h"
#include "platform/ipc/named_object.h"
#include "platform/win_error.h"

namespace platform {

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;

// The byte a writer holds shared and a remover exclusively.
constexpr off_t kPresenceByte = off_t{1} << 40;

// F_OFD_SETLK on the presence byte (never waiting): 0 or errno.
int LockPresence(int fd, short type) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kPresenceByte;
  fl.l_len = 1;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Whether the name still names the file open on the descriptor.
bool StillNamed(const std::string& native, int fd) {
  struct stat by_name, by_fd;
  return ::lstat(native.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 && by_name.st_dev == by_fd.st_dev &&
         by_name.st_ino == by_fd.st_ino;
}

// A regular file with no other name: the only kind ever used.
bool PlainSingleFile(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// Gives a new file the permission bits and group of the one beside it.
void TakeRightsOf(int fd, const std::string& beside) {
  struct stat like;
  if (::stat(beside.c_str(), &like) != 0) return;
  (void)::fchmod(fd, like.st_mode & 0666);
  struct stat own;
  if (::fstat(fd, &own) == 0 && own.st_gid != like.st_gid) (void)::fchown(fd, static_cast<uid_t>(-1), like.st_gid);
}

}  // namespace

SideFile::~SideFile() { Close(); }

bool SideFile::OpenForWriting(const std::string& native, const std::string& beside) {
  Close();
  // Held shared, and still under its name (a remover may have taken it
  // away between the open and the lock): else once more, after a pause.
  // A remover holds it for a moment, which a busy machine can make long: it
  // is waited for up to the dead-lock time-out (one that died has let go).
  const uint64_t start = TickCount64();
  uint32_t attempt = 0;
  auto held = [&](int fd) {
    if (LockPresence(fd, F_RDLCK) == 0 && StillNamed(native, fd)) {
      fd_ = fd;
      return true;
    }
    ::close(fd);
    PauseAfterFailedAttempt(attempt);
    return false;
  };
  for (; TickCount64() - start <= kObjectWaitLimit; ++attempt) {
    int fd = ::open(native.c_str(), O_RDWR | kOpenFlags);
    if (fd >= 0) {
      if (PlainSingleFile(fd)) {
        if (held(fd)) return true;
        continue;
      }
      ::close(fd);
    } else if (errno == ENOENT) {
      fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600);
      if (fd >= 0) {
        TakeRightsOf(fd, beside);
        if (held(fd)) return true;
        continue;
      }
      if (errno == EEXIST) continue;
      SetLastErrorFromErrno(errno);
      return false;
    } else if (errno != ELOOP && errno != EACCES && errno != EPERM && errno != ENXIO && errno != EWOULDBLOCK) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    // Something other than a plain file of ours under the name: it goes, and
    // a new file is made.
    if (::unlink(native.c_str()) != 0 && errno != ENOENT) {
      SetLastErrorFromErrno(errno);
      return false;
    }
  }
  SetLastError(kErrorAccessDenied);
  return false;
}

bool SideFile::OpenForReading(const std::string& native) {
  Close();
  int fd = ::open(native.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) {
    SetLastErrorFromErrno(errno == ELOOP ? ENOENT : errno);
    return false;
  }
  if (!PlainSingleFile(fd)) {
    ::close(fd);
    SetLastError(kErrorFileNotFound);
    return false;
  }
  fd_ = fd;
  return true;
}

bool SideFile::LockForRemoval(const std::string& native, int* fd) {
  *fd = ::open(native.c_str(), O_RDWR | kOpenFlags);
  if (*fd < 0) return errno == ENOENT;
  // Nobody holds it (a writer's shared hold refuses this one), and nobody
  // can take it now until it is gone.
  if (!PlainSingleFile(*fd) || LockPresence(*fd, F_WRLCK) != 0) {
    ::close(*fd);
    *fd = -1;
    return false;
  }
  return true;
}

bool SideFile::FinishRemoval(const std::string& native, int fd, bool go) {
  if (fd < 0) return true;
  bool gone = false;
  if (go && StillNamed(native, fd)) gone = ::unlink(native.c_str()) == 0;
  ::close(fd);
  return gone;
}

void SideFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool SideFile::WriteAt(int64_t offset, const std::vector<Bytes>& blocks) {
  if (fd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  // On the stack for the usual few blocks.
  iovec small[32];
  std::vector<iovec> large;
  if (blocks.size() > std::size(small)) large.resize(blocks.size());
  iovec* rest = large.empty() ? small : large.data();
  size_t count = 0;
  uint64_t total = 0;
  for (const Bytes& b : blocks) {
    if (b.size > 0) rest[count++] = iovec{const_cast<void*>(b.data), b.size};
    total += b.size;
  }
  // The full-disk seam of the tests: what does not fit is not written.
  if (ChargeFileGrowth(fd_, static_cast<uint64_t>(offset), total) < total) {
    SetLastError(kErrorDiskFull);
    return false;
  }
  size_t first = 0;
  while (first < count) {
    const int now = static_cast<int>(std::min<size_t>(count - first, IOV_MAX));
    const ssize_t put = ::pwritev(fd_, rest + first, now, offset);
    if (put < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return false;
    }
    if (put == 0) {
      SetLastError(kErrorWriteFault);
      return false;
    }
    offset += put;
    // Past the blocks written whole; a block written in part goes on from
    // where the write stopped.
    size_t done = static_cast<size_t>(put);
    while (first < count && done >= rest[first].iov_len) done -= rest[first++].iov_len;
    if (done > 0) {
      rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + done;
      rest[first].iov_len -= done;
    }
  }
  return true;
}

bool SideFile::ReadAt(int64_t offset, void* buffer, size_t size) {
  if (fd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t got = ::pread(fd_, out, size, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return false;
    }
    if (got == 0) {
      SetLastError(kErrorHandleEof);
      return false;
    }
    out += got;
    offset += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

int64_t SideFile::Size() {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    SetLastError(fd_ < 0 ? kErrorInvalidHandle : kErrorAccessDenied);
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

}  // namespace platform
