#include "platform/ipc/named_object.h"

#include <fcntl.h>
#include <pthread.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/clock.h"
#include "platform/ipc/file_identity.h"
#include "platform/path.h"
#include "platform/root.h"
#include "platform/win_error.h"

namespace platform {

namespace {

constexpr mode_t kObjectMode = 0660;
// Where shm_open keeps its objects (glibc on Linux).
constexpr const char* kSharedMemoryFolder = "/dev/shm";
constexpr size_t kMaxObjectName = 255;

// The lock file of a named object in the machine's object folder.
std::string ObjectFilePath(const std::string& object_name, const char* suffix) {
  return MachineObjectFolder() + object_name + suffix;
}

// A new object's rights: 0660 whatever the umask (which must not take the
// group's rights away), and the scope's group.
void GiveToScope(int fd, const MachineObjectScope& scope) {
  if (scope.group >= 0) {
    // Allowed when the creator belongs to the group; else the object keeps
    // the creator's group.
    const int given = ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(scope.group));
    (void)given;
  }
  ::fchmod(fd, kObjectMode);
}

// Opens (creating with 0660 when missing) a lock file.
int OpenLockFile(const std::string& path, const MachineObjectScope& scope) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kObjectMode);
  if (fd >= 0) {
    GiveToScope(fd, scope);
    return fd;
  }
  if (errno != EEXIST) return -1;
  return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

struct flock ByteLock(short type, off_t start) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = 1;
  lock.l_pid = 0;
  return lock;
}

bool TryLockByte(int fd, off_t start) {
  struct flock lock = ByteLock(F_WRLCK, start);
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) SetLastError(kErrorLockViolation);
  else SetLastErrorFromErrno(errno);
  return false;
}

bool UnlockByte(int fd, off_t start) {
  struct flock lock = ByteLock(F_UNLCK, start);
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  SetLastErrorFromErrno(errno);
  return false;
}

}  // namespace

MachineObjectScope DefaultObjectScope() {
  MachineObjectScope scope;
  scope.name_space = MachineNamespace();
  return scope;
}

bool SharedFileObjectScope(const std::string& path, MachineObjectScope* scope) {
  FileIdentity identity;
  int64_t group = 0;
  if (!GetFileIdentityAndGroup(path, &identity, &group)) return false;
  *scope = FileObjectScope(identity, group);
  return true;
}

MachineObjectScope FileObjectScope(const FileIdentity& file, int64_t group) {
  char text[48];
  std::snprintf(text, sizeof text, "d%llxi%llx", static_cast<unsigned long long>(file.device),
                static_cast<unsigned long long>(file.inode));
  MachineObjectScope scope;
  scope.name_space = text;
  scope.group = group;
  return scope;
}

std::string MachineObjectName(const std::string& name, const MachineObjectScope& scope) {
  if (name.empty()) {
    SetLastError(kErrorInvalidName);
    return "";
  }
  const std::string& space = scope.name_space;
  std::string out = "/";
  if (!space.empty()) out += space + "_";
  for (char c : name) out += (c == '/' || c == '\0') ? '_' : c;
  if (out.size() > kMaxObjectName) {
    SetLastError(kErrorFilenameExcedRange);
    return "";
  }
  return out;
}

// ---- SharedMemory ----

bool SharedMemory::Open(const std::string& name, size_t size, const MachineObjectScope& scope) {
  Close();
  std::string object = MachineObjectName(name, scope);
  if (object.empty()) return false;
  if (size == 0) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  int fd = -1;
  for (int attempt = 0; attempt < 5 && fd < 0; ++attempt) {
    fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kObjectMode);
    if (fd >= 0) {
      created_ = true;
      GiveToScope(fd, scope);
      break;
    }
    if (errno != EEXIST) break;
    fd = ::shm_open(object.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0 && errno != ENOENT) break;  // ENOENT: unlinked meanwhile, try again
  }
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    created_ = false;
    return false;
  }
  // Every opener grows the object before mapping it: a fresh object is
  // empty until its creator sizes it, and touching a short mapping faults.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (static_cast<size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0)) {
    SetLastErrorFromErrno(errno);
    ::close(fd);
    created_ = false;
    return false;
  }
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  int err = errno;
  ::close(fd);
  if (view == MAP_FAILED) {
    SetLastErrorFromErrno(err);
    created_ = false;
    return false;
  }
  view_ = view;
  size_ = size;
  file_ = kSharedMemoryFolder + object;
  identity_ = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

void SharedMemory::Close() {
  if (view_ != nullptr) ::munmap(view_, size_);
  view_ = nullptr;
  size_ = 0;
  file_.clear();
}

bool SharedMemory::StillNamed() const {
  if (view_ == nullptr) return false;
  struct stat st {};
  if (::stat(file_.c_str(), &st) != 0) return false;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)} == identity_;
}

// ---- NamedMutex ----

// The mutex lives in its lock file, which lies in the machine's object
// folder (/dev/shm, a memory file system) and is mapped by every opener:
//
//   offset  size  field
//        0     4  magic "QMTX" once the mutex below is initialised
//        8     -  a process-shared, robust pthread mutex
//
// An uncontended wait and release cost no system call. The first opener
// initialises it while it holds an OFD lock on byte 0 of the file, so two
// first openers never both do. A holder that dies leaves the mutex to the
// next waiter, which takes it (EOWNERDEAD) and marks it consistent.
namespace {

constexpr uint32_t kMutexMagic = 0x58544D51;  // "QMTX"

struct SharedMutexBlock {
  std::atomic<uint32_t> magic;
  uint32_t reserved;
  pthread_mutex_t mutex;
};

}  // namespace

bool NamedMutex::Open(const std::string& name, const MachineObjectScope& scope) {
  Close();
  std::string object = MachineObjectName(name, scope);
  if (object.empty()) return false;
  int fd = OpenLockFile(ObjectFilePath(object, ".mutex"), scope);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  // Byte 0 guards the initialisation (held for a moment only).
  struct flock guard = ByteLock(F_WRLCK, 0);
  while (::fcntl(fd, F_OFD_SETLKW, &guard) != 0) {
    if (errno != EINTR) {
      SetLastErrorFromErrno(errno);
      ::close(fd);
      return false;
    }
  }
  const size_t size = sizeof(SharedMutexBlock);
  struct stat st {};
  void* view = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && (static_cast<size_t>(st.st_size) >= size || ::ftruncate(fd, static_cast<off_t>(size)) == 0))
    view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  int err = errno;
  bool ok = view != MAP_FAILED;
  if (ok) {
    auto* block = static_cast<SharedMutexBlock*>(view);
    if (block->magic.load() != kMutexMagic) {
      pthread_mutexattr_t attr;
      pthread_mutexattr_init(&attr);
      pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
      pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
      err = pthread_mutex_init(&block->mutex, &attr);
      pthread_mutexattr_destroy(&attr);
      ok = err == 0;
      if (ok) block->magic.store(kMutexMagic);
    }
    if (ok) block_ = view;
    else ::munmap(view, size);
  }
  UnlockByte(fd, 0);
  ::close(fd);
  if (!ok) SetLastErrorFromErrno(err);
  return ok;
}

void NamedMutex::Close() {
  if (owned_) Release();
  if (block_ != nullptr) ::munmap(block_, sizeof(SharedMutexBlock));
  block_ = nullptr;
}

bool NamedMutex::Wait(uint32_t milliseconds) {
  if (block_ == nullptr) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  const uint64_t start = TickCount64();
  auto expired = [&] { return TickCount64() - start > milliseconds; };
  for (uint32_t attempt = 0; !in_process_.try_lock(); ++attempt) {
    if (expired()) {
      SetLastError(kErrorWaitTimeout);
      return false;
    }
    PauseAfterFailedAttempt(attempt);
  }
  pthread_mutex_t* mutex = &static_cast<SharedMutexBlock*>(block_)->mutex;
  for (uint32_t attempt = 0;; ++attempt) {
    int rc = pthread_mutex_trylock(mutex);
    if (rc == EOWNERDEAD) {
      // Its holder died: the mutex is ours now.
      pthread_mutex_consistent(mutex);
      rc = 0;
    }
    if (rc == 0) break;
    if (rc != EBUSY || expired()) {
      if (rc == EBUSY) SetLastError(kErrorWaitTimeout);
      else SetLastErrorFromErrno(rc);
      in_process_.unlock();
      return false;
    }
    PauseAfterFailedAttempt(attempt);
  }
  owned_ = true;
  return true;
}

bool NamedMutex::Release() {
  if (!owned_) {
    SetLastError(kErrorNotOwner);
    return false;
  }
  pthread_mutex_unlock(&static_cast<SharedMutexBlock*>(block_)->mutex);
  owned_ = false;
  in_process_.unlock();
  return true;
}

// ---- LivenessMarks ----

bool LivenessMarks::Open(const std::string& name, const MachineObjectScope& scope) {
  Close();
  std::string object = MachineObjectName(name, scope);
  if (object.empty()) return false;
  fd_ = OpenLockFile(ObjectFilePath(object, ".marks"), scope);
  if (fd_ < 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

void LivenessMarks::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int64_t LivenessMarks::TakeAny(uint32_t first, uint32_t count) {
  if (fd_ < 0 || count == 0) return -1;
  const uint32_t start = static_cast<uint32_t>(::getpid()) % count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t index = first + (start + i) % count;
    if (TryLockByte(fd_, static_cast<off_t>(index))) return index;
    if (GetLastError() != kErrorLockViolation) return -1;
  }
  SetLastError(kErrorLockViolation);
  return -1;
}

bool LivenessMarks::HeldElsewhere(uint32_t index) const {
  if (fd_ < 0) return false;
  struct flock probe = ByteLock(F_WRLCK, static_cast<off_t>(index));
  if (::fcntl(fd_, F_OFD_GETLK, &probe) != 0) return true;  // cannot tell: assume alive
  return probe.l_type != F_UNLCK;
}

void PauseAfterFailedAttempt(uint32_t attempt) {
  constexpr uint32_t kYieldingAttempts = 32;
  if (attempt < kYieldingAttempts) Sleep(0);
  else PauseBetweenAttempts();
}

// ---- futex ----

void WaitWhileEqual(const int32_t* address, int32_t expected, uint32_t max_real_microseconds) {
  struct timespec timeout {};
  timeout.tv_sec = max_real_microseconds / 1000000;
  timeout.tv_nsec = static_cast<long>(max_real_microseconds % 1000000) * 1000;
  ::syscall(SYS_futex, address, FUTEX_WAIT, expected, &timeout, nullptr, 0);
}

void WakeAllWaiting(const int32_t* address) { ::syscall(SYS_futex, address, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }

}  // namespace platform
