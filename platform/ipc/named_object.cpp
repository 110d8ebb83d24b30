#include "platform/ipc/named_object.h"

#include <fcntl.h>
#include <pthread.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/ipc/file_identity.h"
#include "platform/ipc/object_folder.h"
#include "platform/ipc/object_place.h"
#include "platform/root.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

constexpr mode_t kObjectMode = 0660;
constexpr size_t kMaxObjectName = 255;

// The last refusal of this thread's opens. Plain bytes: a thread-local
// object with a destructor would keep the engine's library from unloading.
thread_local char t_refusal[640];

// Refuses the object at path: the open fails with 5, and ObjectRefusal says why.
void Refuse(const std::string& path, const std::string& why) {
  std::snprintf(t_refusal, sizeof t_refusal, "Objekt %s nicht verwendet: %s", path.c_str(), why.c_str());
  SetLastError(kErrorAccessDenied);
}

// Why an existing object may not be used ("" when it may; see "Whose" in the
// header).
std::string Unacceptable(const struct stat& st, const MachineObjectScope& scope) {
  if (S_ISLNK(st.st_mode)) return "ein symbolischer Link";
  if (!S_ISREG(st.st_mode)) return "keine gewöhnliche Datei";
  // A second name makes it another file too (a hard link to a data file):
  // what the engine writes into the object would change that file.
  if (st.st_nlink != 1)
    return "eine Datei mit " + std::to_string(st.st_nlink) + " Namen (harter Link), ein Objekt hat genau einen";
  const bool ours = scope.group >= 0 ? st.st_gid == static_cast<gid_t>(scope.group)
                                     : st.st_uid == ::geteuid() || st.st_uid == 0;
  if (ours && (st.st_mode & 07777) == kObjectMode) return "";
  std::string expected = "Rechte " + ModeText(kObjectMode);
  expected += scope.group >= 0 ? ", Gruppe " + std::to_string(scope.group)
                               : ", Besitzer " + std::to_string(::geteuid()) + " oder root";
  return "nicht von der Installation angelegt (Besitzer " + std::to_string(st.st_uid) + ", Gruppe " +
         std::to_string(st.st_gid) + ", Rechte " + ModeText(st.st_mode) + "; erwartet " + expected + ")";
}

// A new object's rights: 0660 whatever the umask (which must not take the
// group's rights away), and the scope's group; false when the creator may
// not give it that group.
bool GiveToScope(int fd, const struct stat& st, const MachineObjectScope& scope) {
  if (scope.group >= 0 && st.st_gid != static_cast<gid_t>(scope.group) &&
      ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(scope.group)) != 0)
    return false;
  return ::fchmod(fd, kObjectMode) == 0;
}

// Gives the unnamed file open as fd the name path: 0, or errno.
int NameUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Moves the file of the temporary name to path unless path exists: 0, or
// errno. Moved, never linked, so that the object never has two names (an
// object of two names is refused). Only a file system that cannot refuse to
// replace in a rename gets a link and an unlink; an opener that meets the
// object between them refuses it once.
int NameTemporary(const std::string& temporary, const std::string& path) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  if (::link(temporary.c_str(), path.c_str()) != 0) return errno;
  ::unlink(temporary.c_str());
  return 0;
}

// Makes the object's file at path with its rights and group under no name
// (else under a temporary one) and only then gives it its name, so that no
// opener ever sees it without them. True with its identity, or false with errno
// (EEXIST: someone else gave the name first; EPERM: the creator may not give
// the scope's group).
bool CreateObjectFile(const std::string& path, const MachineObjectScope& scope, FileIdentity* made) {
  // The file made, given its rights and group, then its name: 0, or errno.
  auto name_it = [&](int fd, const std::string& temporary) {
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0 || !GiveToScope(fd, st, scope)) {
      err = errno;
    } else {
      err = temporary.empty() ? NameUnnamed(fd, path) : NameTemporary(temporary, path);
    }
    if (!temporary.empty() && err != 0) ::unlink(temporary.c_str());
    ::close(fd);
    if (err == 0) *made = FileIdentityOf(st);
    return err;
  };
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  int err = ENOENT;
  const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kObjectMode);
  if (unnamed >= 0) {
    err = name_it(unnamed, "");
    if (err != ENOENT) {  // ENOENT: no /proc to name it through
      errno = err;
      return err == 0;
    }
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return false;
  }
  // A file system without unnamed files: a temporary name first.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  err = name_it(fd, temporary);
  errno = err;
  return err == 0;
}

bool TryLockByte(int fd, off_t start);
bool UnlockByte(int fd, off_t start);
bool TakeInitialisationGuard(int fd);

// The objects this process has mapped (SharedMemory), by identity, so that
// it never removes one it uses itself. Made on first use and freed when the
// last goes, never by exit handlers: an object closed at exit still finds it.
std::mutex g_mapped_mutex;
std::vector<FileIdentity>* g_mapped = nullptr;

void NoteMapped(const FileIdentity& object) {
  std::lock_guard<std::mutex> lock(g_mapped_mutex);
  if (g_mapped == nullptr) g_mapped = new std::vector<FileIdentity>();
  g_mapped->push_back(object);
}

void NoteUnmapped(const FileIdentity& object) {
  std::lock_guard<std::mutex> lock(g_mapped_mutex);
  if (g_mapped == nullptr) return;
  auto it = std::find(g_mapped->begin(), g_mapped->end(), object);
  if (it != g_mapped->end()) g_mapped->erase(it);
  if (g_mapped->empty()) delete std::exchange(g_mapped, nullptr);
}

bool MappedHere(const FileIdentity& object) {
  std::lock_guard<std::mutex> lock(g_mapped_mutex);
  return g_mapped != nullptr && std::find(g_mapped->begin(), g_mapped->end(), object) != g_mapped->end();
}

// When the object was made: from its descriptor, else (not open) from its
// name without following a link; 0 when that cannot be told.
int64_t ObjectBirthNs(int fd, const std::string& path) {
  if (fd >= 0) return FileBirthNs(fd);
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st) != 0) return 0;
  if ((st.stx_mask & STATX_BTIME) == 0) return 0;
  return static_cast<int64_t>(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
}

// What may be done with an object that may not be used (see "Left-over
// objects" in the header). Only a regular file of one name is ever removed:
// one left over by an earlier file of the scope's device and inode (made
// before the file), or one of another group than the file's (its data folder
// was given to another group since) that nobody can be using - no other
// program holds the file (object_place.h) and this process has not mapped
// it. Else it is refused.
enum class Disposal { kRefuse, kRemove, kInUse };

Disposal DisposalOf(int fd, const std::string& path, const struct stat& st, const MachineObjectScope& scope) {
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return Disposal::kRefuse;
  if (scope.file_birth_ns != 0) {
    const int64_t made = ObjectBirthNs(fd, path);
    if (made != 0 && made < scope.file_birth_ns) return Disposal::kRemove;
  }
  const bool file_scope = scope.file.inode != 0 && scope.group >= 0;
  if (!file_scope || st.st_gid == static_cast<gid_t>(scope.group)) return Disposal::kRefuse;
  if (ObjectPlaceHeldElsewhere(scope.file) || MappedHere(FileIdentityOf(st))) return Disposal::kInUse;
  return Disposal::kRemove;
}

// Removes the object at path that st describes, one remover at a time and
// only while its name still names it, so that an opener that judged the same
// object never removes the new one another has made meanwhile. One at a
// time: under the removal lock of the scope's file where this process holds
// the file's place, else under the lock on the object's byte 0 (which needs
// it open as fd). True when it is gone (removed now or by another), so that
// the open starts again.
bool RemoveObject(int fd, const std::string& path, const struct stat& st, const MachineObjectScope& scope) {
  std::optional<ObjectRemovalGuard> file_guard;
  bool byte_guard = false;
  if (scope.file.inode != 0 && HeldObjectPlace(scope.file, nullptr)) {
    file_guard.emplace(scope.file);
    if (!file_guard->Taken()) return false;
  } else if (fd < 0 || !(byte_guard = TakeInitialisationGuard(fd))) {
    return false;
  }
  struct stat named {};
  bool gone = ::lstat(path.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino;
  if (!gone) gone = ::unlink(path.c_str()) == 0;
  if (byte_guard) UnlockByte(fd, 0);
  return gone;
}

// Opens the object's file at path for reading and writing, creating it when
// missing (*created), and checks an existing one (see "Whose" in the header).
// -1 with the last error set (and ObjectRefusal for a refusal).
int OpenObjectFile(const std::string& path, const MachineObjectScope& scope, bool* created) {
  *created = false;
  // The file this open made, then opened by its name like any other (the
  // descriptor it was made with keeps showing no name in /proc).
  FileIdentity made;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    std::string why;
    if (fd >= 0) {
      why = ::fstat(fd, &st) == 0 ? Unacceptable(st, scope) : std::string(std::strerror(errno));
      *created = made == FileIdentityOf(st);
      if (why.empty()) return fd;
    } else if (errno == ENOENT) {
      if (CreateObjectFile(path, scope, &made) || errno == EEXIST) continue;  // opened by its name now
      if (errno == EPERM) Refuse(path, "die Gruppe " + std::to_string(scope.group) + " kann ihm nicht gegeben werden");
      else SetLastErrorFromErrno(errno);
      return -1;
    } else {
      // Not opened (a link, no rights to it): judged by its name.
      const int err = errno;
      if (::lstat(path.c_str(), &st) == 0) why = Unacceptable(st, scope);
      if (why.empty()) {
        SetLastErrorFromErrno(err);
        return -1;
      }
    }
    const Disposal disposal = DisposalOf(fd, path, st, scope);
    if (disposal == Disposal::kRemove && RemoveObject(fd, path, st, scope)) {
      if (fd >= 0) ::close(fd);
      continue;
    }
    if (disposal == Disposal::kInUse) why += "; laufende Programme verwenden es noch";
    if (fd >= 0) ::close(fd);
    Refuse(path, why);
    return -1;
  }
  SetLastError(kErrorFileNotFound);
  return -1;
}

// Where the objects of the scope live: in the place this process holds for
// the scope's file (object_place.h), else where objects live now.
ObjectFolder FolderOf(const MachineObjectScope& scope) {
  ObjectFolder place;
  if (scope.file.inode != 0 && HeldObjectPlace(scope.file, &place)) return place;
  return CurrentObjectFolder();
}

// The file of a named object in the folder where objects live now.
std::string ObjectFilePath(const ObjectFolder& folder, const std::string& object_name, const char* suffix) {
  return folder.path + object_name + suffix;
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

std::string ObjectRefusal() { return t_refusal; }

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
  scope.file = file;
  scope.group = group;
  scope.file_birth_ns = file.birth_ns;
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

bool SharedMemory::Open(const std::string& name, size_t size, const MachineObjectScope& scope, bool keep_descriptor) {
  Close();
  t_refusal[0] = '\0';
  std::string object = MachineObjectName(name, scope);
  if (object.empty()) return false;
  if (size == 0) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  const ObjectFolder folder = FolderOf(scope);
  const std::string file = ObjectFilePath(folder, object, "");
  bool created = false;
  const int fd = OpenObjectFile(file, scope, &created);
  if (fd < 0) return false;
  // Every opener grows the object before mapping it: a fresh object is
  // empty until its creator sizes it, and touching a short mapping faults.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (static_cast<size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0)) {
    SetLastErrorFromErrno(errno);
    ::close(fd);
    return false;
  }
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  int err = errno;
  if (view == MAP_FAILED || !keep_descriptor) ::close(fd);
  if (view == MAP_FAILED) {
    SetLastErrorFromErrno(err);
    return false;
  }
  if (keep_descriptor) fd_ = fd;
  view_ = view;
  size_ = size;
  created_ = created;
  removable_ = !folder.installed;
  file_ = file;
  identity_ = FileIdentityOf(st);
  NoteMapped(identity_);
  return true;
}

void SharedMemory::Close() {
  if (view_ != nullptr) {
    ::munmap(view_, size_);
    NoteUnmapped(identity_);
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  view_ = nullptr;
  size_ = 0;
  created_ = false;
  removable_ = false;
  file_.clear();
}

bool SharedMemory::StillNamed() const {
  if (view_ == nullptr) return false;
  if (!removable_) return true;
  struct stat st {};
  if (::stat(file_.c_str(), &st) != 0) return false;
  return FileIdentityOf(st) == identity_;
}

// ---- NamedMutex ----

// The mutex lives in its lock file (or in a block of another object, OpenIn),
// which lies where the objects live (a memory file system) and is mapped by
// every opener:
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
// A mutex found held is tried again after a pause on the processor, up to
// kMutexPolls times (some microseconds in all), before the yields begin.
constexpr uint32_t kMutexPolls = 16;
constexpr uint32_t kPausesPerPoll = 16;

struct SharedMutexBlock {
  std::atomic<uint32_t> magic;
  uint32_t reserved;
  pthread_mutex_t mutex;
};
static_assert(sizeof(SharedMutexBlock) <= NamedMutex::kBlockSize);

// Takes the lock on byte 0 of fd that guards a mutex's initialisation
// (held for a moment only; a holder that keeps it is waited for no longer
// than any object).
bool TakeInitialisationGuard(int fd) {
  const uint64_t start = TickCount64();
  for (uint32_t attempt = 0; !TryLockByte(fd, 0); ++attempt) {
    if (GetLastError() != kErrorLockViolation) return false;
    if (TickCount64() - start > kObjectWaitLimit) {
      SetLastError(kErrorWaitTimeout);
      return false;
    }
    PauseAfterFailedAttempt(attempt);
  }
  return true;
}

// Makes the block a mutex unless it is one already; under the guard. 0 or
// the error.
int InitialiseOnce(SharedMutexBlock* block) {
  if (block->magic.load() == kMutexMagic) return 0;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  const int err = pthread_mutex_init(&block->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (err == 0) block->magic.store(kMutexMagic);
  return err;
}

}  // namespace

bool NamedMutex::Open(const std::string& name, const MachineObjectScope& scope) {
  Close();
  t_refusal[0] = '\0';
  std::string object = MachineObjectName(name, scope);
  if (object.empty()) return false;
  bool created = false;
  int fd = OpenObjectFile(ObjectFilePath(FolderOf(scope), object, ".mutex"), scope, &created);
  if (fd < 0) return false;
  if (!TakeInitialisationGuard(fd)) {
    ::close(fd);
    return false;
  }
  const size_t size = sizeof(SharedMutexBlock);
  struct stat st {};
  void* view = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && (static_cast<size_t>(st.st_size) >= size || ::ftruncate(fd, static_cast<off_t>(size)) == 0))
    view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  int err = errno;
  bool ok = view != MAP_FAILED;
  if (ok) {
    err = InitialiseOnce(static_cast<SharedMutexBlock*>(view));
    ok = err == 0;
    if (ok) {
      block_ = view;
      mapped_ = true;
    } else {
      ::munmap(view, size);
    }
  }
  UnlockByte(fd, 0);
  ::close(fd);
  if (!ok) SetLastErrorFromErrno(err);
  return ok;
}

bool NamedMutex::OpenIn(const SharedMemory& memory, size_t offset) {
  Close();
  if (memory.View() == nullptr || memory.Descriptor() < 0 || offset % 8 != 0 || offset + kBlockSize > memory.Size()) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  if (!TakeInitialisationGuard(memory.Descriptor())) return false;
  auto* block = reinterpret_cast<SharedMutexBlock*>(static_cast<char*>(memory.View()) + offset);
  const int err = InitialiseOnce(block);
  UnlockByte(memory.Descriptor(), 0);
  if (err != 0) {
    SetLastErrorFromErrno(err);
    return false;
  }
  block_ = block;
  return true;
}

void NamedMutex::Close() {
  if (owned_) Release();
  if (block_ != nullptr && mapped_) ::munmap(block_, sizeof(SharedMutexBlock));
  block_ = nullptr;
  mapped_ = false;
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
  for (uint32_t attempt = 0, polls = 0;; ++attempt) {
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
    // What these mutexes guard is held for a moment (a machine-wide table's
    // few words): the holder is usually gone within a few polls, which
    // spare the yield (a system call, often a switch of processes) that the
    // next attempts would cost.
    if (polls < kMutexPolls && PauseOnProcessor(kPausesPerPoll)) {
      ++polls;
      --attempt;
      continue;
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

bool LivenessMarks::OpenOn(const SharedMemory& memory) {
  Close();
  if (memory.Descriptor() < 0) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  fd_ = ::fcntl(memory.Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) SetLastErrorFromErrno(errno);
  return fd_ >= 0;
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

bool LivenessMarks::HoldShared(uint32_t first, uint32_t count) {
  if (fd_ < 0) return false;
  struct flock lock = ByteLock(F_RDLCK, static_cast<off_t>(first));
  lock.l_len = static_cast<off_t>(count);
  if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) return true;
  SetLastErrorFromErrno(errno);
  return false;
}

bool LivenessMarks::AnyHeldElsewhere(uint32_t first, uint32_t count) const {
  if (fd_ < 0) return false;
  struct flock probe = ByteLock(F_WRLCK, static_cast<off_t>(first));
  probe.l_len = static_cast<off_t>(count);
  if (::fcntl(fd_, F_OFD_GETLK, &probe) != 0) return true;  // cannot tell: assume held
  return probe.l_type != F_UNLCK;
}

bool PauseOnProcessor(uint32_t pauses) {
  static const bool several_processors = sysconf(_SC_NPROCESSORS_ONLN) > 1;
  if (!several_processors) return false;
  for (uint32_t k = 0; k < pauses; ++k) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
  }
  return true;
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

bool SpinWhileEqual(const int32_t* address, int32_t expected, uint32_t max_real_microseconds) {
  static const bool several_processors = sysconf(_SC_NPROCESSORS_ONLN) > 1;
  if (!several_processors) return false;
  std::atomic_ref<const int32_t> word(*address);
  const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(max_real_microseconds);
  for (;;) {
    // The clock is read every 64 polls only: a poll with its pause takes
    // tens of nanoseconds, a read of the clock about as long.
    for (int poll = 0; poll < 64; ++poll) {
      if (word.load(std::memory_order_acquire) != expected) return true;
      PauseOnProcessor(1);
    }
    if (std::chrono::steady_clock::now() >= end) return false;
  }
}

void WakeAllWaiting(const int32_t* address) { ::syscall(SYS_futex, address, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }

}  // namespace platform
