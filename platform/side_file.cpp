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
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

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

// The folder of a native path, opened by the folder toolkit's walk (a link
// on its way followed only when trusted, platform/shared_folder.h), and the
// last component's name. Everything below it is done relative to the
// descriptor, so a name swapped meanwhile never leads out of it. -1 (last
// error set) when it cannot be opened or the name is no file name.
int OpenFolder(const std::string& native, std::string* name) {
  const size_t slash = native.rfind('/');
  *name = slash == std::string::npos ? native : native.substr(slash + 1);
  if (slash == std::string::npos || name->empty() || *name == "." || *name == "..") {
    SetLastError(kErrorBadPathName);
    return -1;
  }
  SharedFolder folder;
  if (!folder.Open(slash == 0 ? "/" : native.substr(0, slash))) return -1;
  const int fd = ::fcntl(folder.Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) SetLastErrorFromErrno(errno);
  return fd;
}

// A regular file with no other name: the only kind ever used.
bool PlainSingleFile(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// Opens the entry for reading and writing only when it is a plain file of
// one name: it is looked at first by path (no link followed, nothing
// opened), and then that very file is opened through its path descriptor.
// So a FIFO, device or socket under the name is never opened for reading
// or writing, and no name swapped in between is. -1 with errno set: ENOENT
// when missing, ELOOP for anything else under the name (a link, a FIFO, a
// device, a folder, a file of two names).
int OpenPlainForWriting(int folder, const std::string& name) {
  const int path_fd = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (path_fd < 0) return -1;
  int fd = -1;
  if (PlainSingleFile(path_fd)) {
    const std::string self = "/proc/self/fd/" + std::to_string(path_fd);
    fd = ::open(self.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  } else {
    errno = ELOOP;
  }
  const int saved = errno;
  ::close(path_fd);
  errno = saved;
  return fd;
}

// Whether another open description holds the presence byte: a writer keeps
// the file open now (or a remover is taking it).
bool PresenceHeldElsewhere(int fd) {
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kPresenceByte;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// Whether the file found under the name is one a writer of the file beside
// made and keeps open: the journal's rule (JudgeSideFile, access control
// lists judged by their entries), and its presence byte held.
bool ShareableWriterFile(int fd, const FileRights& beside) {
  FileRights found;
  if (!FileRightsOfDescriptor(fd, &found)) return false;
  return JudgeSideFile(found, beside) == SideVerdict::kWriterFile && PresenceHeldElsewhere(fd);
}

// Gives a new file the group of the one beside and permission bits no wider
// than that one's, through its descriptor.
void GiveRightsOf(int fd, const FileRights& beside) {
  struct stat own;
  if (::fstat(fd, &own) != 0) return;
  uint32_t group = own.st_gid;
  if (group != beside.group && ::fchown(fd, static_cast<uid_t>(-1), beside.group) == 0) group = beside.group;
  (void)::fchmod(fd, ModeNoWiderThan(beside, group));
}

}  // namespace

SideFile::~SideFile() { Close(); }

bool SideFile::OpenForWriting(const std::string& native, const FileRights& beside) {
  Close();
  std::string name;
  const int folder = OpenFolder(native, &name);
  if (folder < 0) return false;
  // Root takes these steps with the rights of the folder's users only.
  FolderStep step(folder, native);
  if (!step.Allowed()) {
    ::close(folder);
    return false;
  }
  // Held shared, and still under its name (a remover may have taken it
  // away between the open and the lock): else once more, after a pause.
  // A remover holds it for a moment, which a busy machine can make long: it
  // is waited for up to the dead-lock time-out (one that died has let go).
  const uint64_t start = TickCount64();
  uint32_t attempt = 0;
  auto held = [&](int fd) {
    if (LockPresence(fd, F_RDLCK) == 0 && EntryIsFile(folder, name, fd)) {
      fd_ = fd;
      return true;
    }
    ::close(fd);
    PauseAfterFailedAttempt(attempt);
    return false;
  };
  uint32_t error = kErrorAccessDenied;
  for (; fd_ < 0 && TickCount64() - start <= kObjectWaitLimit; ++attempt) {
    int fd = OpenPlainForWriting(folder, name);
    if (fd >= 0) {
      if (ShareableWriterFile(fd, beside)) {
        held(fd);
        continue;
      }
      ::close(fd);
    } else if (errno == ENOENT) {
      fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600);
      if (fd >= 0) {
        GiveRightsOf(fd, beside);
        held(fd);
        continue;
      }
      if (errno == EEXIST) continue;
      error = MapErrno(errno);
      break;
    } else if (errno != ELOOP && errno != EACCES && errno != EPERM && errno != ENXIO && errno != EWOULDBLOCK) {
      error = MapErrno(errno);
      break;
    }
    // Something this program may not write into is under the name (a link,
    // a file of someone who may not write the file beside, of a second name,
    // or one nobody keeps open): it goes, and a new file is made.
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
      error = MapErrno(errno);
      break;
    }
    PauseAfterFailedAttempt(attempt);
  }
  ::close(folder);
  if (fd_ >= 0) return true;
  SetLastError(error);
  return false;
}

bool SideFile::OpenForReading(const std::string& native) {
  Close();
  std::string name;
  const int folder = OpenFolder(native, &name);
  if (folder < 0) return false;
  int fd = -1;
  {
    FolderStep step(folder, native);
    fd = step.Allowed() ? ::openat(folder, name.c_str(), O_RDONLY | kOpenFlags) : -1;
    if (!step.Allowed()) errno = EACCES;
  }
  ::close(folder);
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

bool SideFile::LockForRemoval(const std::string& native, Removal* removal) {
  removal->folder = OpenFolder(native, &removal->name);
  if (removal->folder < 0) return false;
  {
    FolderStep step(removal->folder, native);
    removal->fd = step.Allowed() ? OpenPlainForWriting(removal->folder, removal->name) : -1;
    if (!step.Allowed()) errno = EACCES;
  }
  if (removal->fd < 0) {
    const bool missing = errno == ENOENT;
    ::close(removal->folder);
    removal->folder = -1;
    return missing;
  }
  // Nobody holds it (a writer's shared hold refuses this one), and nobody
  // can take it now until it is gone.
  if (!PlainSingleFile(removal->fd) || LockPresence(removal->fd, F_WRLCK) != 0) {
    ::close(removal->fd);
    ::close(removal->folder);
    removal->fd = removal->folder = -1;
    return false;
  }
  return true;
}

bool SideFile::FinishRemoval(Removal* removal, bool go) {
  if (removal->fd < 0) return true;
  bool gone = false;
  if (go && EntryIsFile(removal->folder, removal->name, removal->fd)) {
    FolderStep step(removal->folder, removal->name);
    gone = step.Allowed() && ::unlinkat(removal->folder, removal->name.c_str(), 0) == 0;
  }
  ::close(removal->fd);
  ::close(removal->folder);
  removal->fd = removal->folder = -1;
  return gone;
}

bool SideFile::Rights(FileRights* rights) const {
  if (fd_ < 0 || !FileRightsOfDescriptor(fd_, rights)) {
    SetLastError(fd_ < 0 ? kErrorInvalidHandle : kErrorAccessDenied);
    return false;
  }
  return true;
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
