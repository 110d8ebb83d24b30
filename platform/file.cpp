// Windows file semantics on Linux (contract in platform/file.h).
//
// WHY THIS IS HARDER THAN IT LOOKS
//
// The system was built on three Windows behaviours that POSIX does not have:
//
//  1. Share modes. Every open names what it will do (read, write, delete)
//     and what it lets others do at the same time; an open that does not fit
//     the handles already open fails with 32 (sharing violation) and changes
//     nothing. The record engine creates files with CREATE_ALWAYS and no
//     sharing: on Windows that is refused while anyone has the file open; a
//     plain open(O_TRUNC) would empty a file that another process is using.
//
//  2. Byte-range locks that belong to a handle and are mandatory. A lock
//     conflicts with the locks of every other handle, in this process too, and
//     while it is held, reads (for an exclusive lock) and writes (for any
//     lock) through other handles fail with 33. The engine's record locking
//     depends on exactly this: it decides that a slot is taken because
//     *reading* its byte fails.
//
//  3. Rename never replaces, and a file held without delete sharing can be
//     neither deleted nor renamed.
//
// The obvious POSIX tools are traps. Classic fcntl() locks (F_SETLK) belong
// to the *process*, not to a descriptor: two handles of one process never
// conflict, and closing *any* descriptor of the file - a size query, a
// properties read, a second open of the same file - silently drops all of
// the process's locks on it. flock() locks the whole file (and on NFS turns
// into a byte-range lock of its own). Linux no longer has mandatory locking
// at all. SQLite's Unix layer spends pages working around the first trap;
// we avoid it altogether.
//
// HOW IT IS DONE
//
// Open-file-description locks (F_OFD_SETLK, F_OFD_GETLK; Linux 3.15) belong
// to the open file description, i.e. to one open() call. Each handle of this
// layer owns exactly one description (we never dup() it, and O_CLOEXEC keeps
// it out of started programs), so its OFD locks behave like Windows locks:
// they conflict with every other handle, survive the closing of unrelated
// descriptors and vanish when the handle is closed or the process dies.
//
// Byte-range locks. OFD locks of one description do not conflict with each
// other: they merge, and unlocking a range punches a hole in whatever covers
// it. Windows keeps each lock separately (two shared locks on one range need
// two unlocks, an exclusive lock may not overlap another lock of the same
// handle). So each handle keeps its own list of locks (offset, length,
// exclusive), enforces the same-handle rules against it, and after every
// change applies to the kernel exactly the union of the list over the range
// concerned: a byte is write-locked when an exclusive lock of the handle
// covers it, read-locked when only shared ones do, unlocked otherwise
// (ApplyLocks). Unlocking one of two overlapping shared locks therefore
// leaves the other in force. A failed lock attempt is rolled back the same
// way, so the kernel and the list never disagree.
//
// Mandatory locking. Before a read, F_OFD_GETLK asks whether another
// description holds a write lock over the range; before a write or a
// truncation, whether it holds any lock (and whether this handle holds the
// bytes only shared, which Windows refuses as well). A conflict answers 33
// and transfers nothing. The probe and the transfer are not one atomic step;
// every protocol of the system decides by a lock attempt, never by an I/O
// that races one, so this is enough.
//
// Share modes. Each handle also holds shared OFD locks on sentinel bytes at
// and above 2^62 (kLockLimit), far beyond any data offset:
//
//   kLockLimit + 0   guard (exclusive, held only during an open's check)
//   kLockLimit + 1   "has read access"     + 4   "denies read"
//   kLockLimit + 2   "has write access"    + 5   "denies write"
//   kLockLimit + 3   "has delete access"   + 6   "denies delete"
//
// An open first takes its own sentinels, then probes with F_OFD_GETLK: for
// each right it asks for, is "denies <right>" held by another description;
// for each right it does not share, is "has <right>" held by another. Any hit
// means 32: the sentinels are dropped and the descriptor closed before
// anything is truncated or created. Because every opener sets before it
// checks, two conflicting opens can never both succeed; the guard byte,
// taken exclusively around set-and-check, serialises openers so that they
// do not both fail either. (An exclusive OFD lock needs a descriptor open for
// writing; we open data files read-write whenever the file permits, and use
// the access rights of the handle to refuse what Windows would refuse. A file
// that this process may only read is opened read-only: it gets no guard, and
// exclusive byte-range locks on it fail with 5.) Delete and rename take the
// "has delete access" sentinel on a short-lived probe descriptor the same
// way.
//
// Delete-on-close removes the name when the handle closes (if the name still
// names the same file). A process that dies leaves such a file behind; its
// locks and share entries, being OFD locks, go with it at once.
//
// All OFD locks also work on NFS mounts with lock support; data folders
// shared across workstations must be mounted so.
//
// THREADS
//
// The handle table is guarded by one mutex; each entry has a mutex of its
// own, held for the length of one call on that handle (so a close waits for
// a read in progress, and the lock list is never seen half-updated). Entries
// are reference-counted: a close removes the entry from the table at once,
// and its descriptor is closed after the last call using it has finished.

#include "platform/file.h"
#include "platform/file_stamp.h"
#include "platform/file_rights.h"
#include "platform/file_growth.h"
#include "platform/file_share_probe.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/ipc/file_identity.h"
#include "platform/owned_descriptor.h"
#include "platform/local_time.h"
#include "platform/path.h"
#include "platform/shared_folder.h"
#include "platform/staged_file.h"
#include "platform/unicode_case.h"
#include "platform/utf8.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

// ---- Rights and sentinels -------------------------------------------------

enum Right : uint32_t { kRightRead = 1, kRightWrite = 2, kRightDelete = 4 };
constexpr uint32_t kAllRights = kRightRead | kRightWrite | kRightDelete;

constexpr uint64_t kGuardByte = kLockLimit;
uint64_t HasByte(int right_index) { return kLockLimit + 1 + right_index; }
uint64_t DeniesByte(int right_index) { return kLockLimit + 4 + right_index; }

uint32_t RightsOf(uint32_t access) {
  uint32_t rights = 0;
  if (access & (kGenericRead | kFileReadData)) rights |= kRightRead;
  if (access & (kGenericWrite | kFileWriteData | kFileAppendData)) rights |= kRightWrite;
  if (access & kDeleteAccess) rights |= kRightDelete;
  if (access & kGenericAll) rights |= kAllRights;
  return rights;
}

uint32_t SharedRightsOf(uint32_t share_mode) {
  uint32_t rights = 0;
  if (share_mode & kFileShareRead) rights |= kRightRead;
  if (share_mode & kFileShareWrite) rights |= kRightWrite;
  if (share_mode & kFileShareDelete) rights |= kRightDelete;
  return rights;
}

// ---- OFD lock primitives ---------------------------------------------------

// Sets (F_OFD_SETLK, never waiting) or, with wait, F_OFD_SETLKW. Answers 0 or errno.
int SetOfdLock(int fd, short type, uint64_t start, uint64_t length, bool wait = false) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// True when another open file description holds a lock over the range that
// conflicts with `type` (F_RDLCK: a write lock; F_WRLCK: any lock).
bool OtherHolds(int fd, short type, uint64_t start, uint64_t length) {
  if (length == 0) return false;
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// The part of [start, start + length) that lies below the sentinels.
uint64_t ClampLength(uint64_t start, uint64_t length) {
  if (start >= kLockLimit) return 0;
  return std::min(length, kLockLimit - start);
}

// ---- Byte-range lock records ----------------------------------------------

struct LockRecord {
  uint64_t offset;
  uint64_t length;
  bool exclusive;
  uint64_t end() const { return offset + length; }
};

bool Overlaps(uint64_t a, uint64_t a_end, uint64_t b, uint64_t b_end) { return a < b_end && b < a_end; }

// Sets the kernel's locks of this description over [lo, hi) to exactly the
// union of the records: write lock where an exclusive record covers a byte,
// read lock where only shared ones do, none elsewhere. Answers 0 or errno.
// Downgrades never fail; upgrades may (another description holds a lock).
int ApplyLocks(int fd, const std::vector<LockRecord>& records, uint64_t lo, uint64_t hi) {
  std::vector<uint64_t> points{lo, hi};
  for (const LockRecord& r : records) {
    if (r.offset > lo && r.offset < hi) points.push_back(r.offset);
    if (r.end() > lo && r.end() < hi) points.push_back(r.end());
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  struct Segment {
    uint64_t start, end;
    short type;
  };
  std::vector<Segment> segments;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    uint64_t at = points[i];
    short type = F_UNLCK;
    for (const LockRecord& r : records) {
      if (at < r.offset || at >= r.end()) continue;
      if (r.exclusive) {
        type = F_WRLCK;
        break;
      }
      type = F_RDLCK;
    }
    if (!segments.empty() && segments.back().type == type && segments.back().end == at) {
      segments.back().end = points[i + 1];
    } else {
      segments.push_back({at, points[i + 1], type});
    }
  }
  for (const Segment& s : segments) {
    int err = SetOfdLock(fd, s.type, s.start, s.end - s.start);
    if (err != 0) return err;
  }
  return 0;
}

// True when the handle's own records keep it from writing [lo, hi): some byte
// there is covered by a shared record of the handle and by no exclusive one.
bool OwnSharedBlocksWrite(const std::vector<LockRecord>& records, uint64_t lo, uint64_t hi) {
  for (const LockRecord& shared : records) {
    if (shared.exclusive || !Overlaps(shared.offset, shared.end(), lo, hi)) continue;
    // Walk the shared part left to right, skipping what exclusive records cover.
    uint64_t at = std::max(shared.offset, lo);
    uint64_t end = std::min(shared.end(), hi);
    bool advanced = true;
    while (at < end && advanced) {
      advanced = false;
      for (const LockRecord& ex : records) {
        if (ex.exclusive && ex.offset <= at && at < ex.end()) {
          at = ex.end();
          advanced = true;
        }
      }
    }
    if (at < end) return true;
  }
  return false;
}

// ---- The handle table -----------------------------------------------------

struct Entry {
  std::mutex mutex;
  int fd = -1;
  std::string path;  // native
  uint32_t rights = 0;
  bool readable = false;  // the descriptor may take read locks
  bool writable = false;  // the descriptor may take write locks
  bool delete_on_close = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<LockRecord> locks;
  // Whether transfers probe for other handles' locks (SetMandatoryLockCheck).
  bool check_others = true;
  // The handle's file pointer. Reads and writes go through pread/pwrite at
  // it, so a positioned transfer costs no seek system calls; the
  // descriptor's own offset is never used.
  uint64_t position = 0;

  ~Entry() {
    if (fd >= 0) ::close(fd);
  }
};

// ForceMandatoryLockCheckForTests.
std::atomic<bool> g_force_lock_check{false};

// Whether a transfer of the handle probes for other handles' locks.
bool ChecksOthers(const Entry& e) { return e.check_others || g_force_lock_check.load(std::memory_order_relaxed); }

constexpr int kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMask = 0x7FF;

struct Slot {
  std::shared_ptr<Entry> entry;
  uint32_t generation = 0;
};

struct HandleTable {
  std::mutex mutex;
  std::vector<Slot> slots;
};

// Destroyed after every other static object of the module, the releases of
// platform/module_end.h included (priority 101 is constructed first, so
// destroyed last): handles may be closed until the module's very end.
__attribute__((init_priority(101))) HandleTable g_table;

HandleTable& Table() { return g_table; }

FileHandle Register(std::shared_ptr<Entry> entry) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  size_t index = 0;
  while (index < table.slots.size() && table.slots[index].entry) ++index;
  if (index >= kIndexMask) {
    SetLastError(kErrorTooManyOpenFiles);
    return kInvalidFileHandle;
  }
  if (index == table.slots.size()) table.slots.emplace_back();
  Slot& slot = table.slots[index];
  slot.entry = std::move(entry);
  return static_cast<FileHandle>(((slot.generation & kGenerationMask) << kIndexBits) | (index + 1));
}

std::shared_ptr<Entry> Lookup(FileHandle handle, bool remove = false) {
  if (handle <= 0) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  uint32_t value = static_cast<uint32_t>(handle);
  uint32_t index = (value & kIndexMask) - 1;
  uint32_t generation = value >> kIndexBits;
  HandleTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  if ((value & kIndexMask) == 0 || index >= table.slots.size() || !table.slots[index].entry ||
      (table.slots[index].generation & kGenerationMask) != generation) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  std::shared_ptr<Entry> entry = table.slots[index].entry;
  if (remove) {
    table.slots[index].entry.reset();
    ++table.slots[index].generation;
  }
  return entry;
}

// ---- Opening --------------------------------------------------------------

// ENOENT means 2 (file) when the folder exists, else 3 (path).
uint32_t MissingError(const std::string& native) {
  size_t slash = native.find_last_of('/');
  if (slash == std::string::npos) return kErrorFileNotFound;
  std::string folder = slash == 0 ? "/" : native.substr(0, slash);
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kErrorFileNotFound;
  return kErrorPathNotFound;
}

uint32_t OpenError(int err, const std::string& native) {
  if (err == ENOENT) return MissingError(native);
  if (err == ENOTDIR) return kErrorPathNotFound;
  return MapErrno(err);
}

// Takes the share sentinels of a freshly opened descriptor and checks them
// against every other description of the file (see the header comment).
// Answers 0, 32 on a conflict, or another Windows error.
uint32_t AcquireShare(int fd, bool readable, bool writable, const std::string& native, uint32_t rights,
                      uint32_t shared, int guard_open_flags = 0) {
  // The guard: our own descriptor when it is writable, else a second one.
  int guard_fd = -1;
  bool own_guard_fd = false;
  if (writable) {
    guard_fd = fd;
  } else {
    int g = ::open(native.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | guard_open_flags);
    struct stat a, b;
    if (g >= 0 && ::fstat(g, &a) == 0 && ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
      guard_fd = g;
      own_guard_fd = true;
    } else if (g >= 0) {
      ::close(g);
    }
  }
  bool guarded = guard_fd >= 0 && SetOfdLock(guard_fd, F_WRLCK, kGuardByte, 1, /*wait=*/true) == 0;

  uint32_t result = 0;
  if (readable) {
    for (int i = 0; i < 3 && result == 0; ++i) {
      uint32_t right = 1u << i;
      if (rights & right) result = SetOfdLock(fd, F_RDLCK, HasByte(i), 1) == 0 ? 0u : static_cast<uint32_t>(kErrorSharingViolation);
      if (result == 0 && !(shared & right))
        result = SetOfdLock(fd, F_RDLCK, DeniesByte(i), 1) == 0 ? 0u : static_cast<uint32_t>(kErrorSharingViolation);
    }
  }
  for (int i = 0; i < 3 && result == 0; ++i) {
    uint32_t right = 1u << i;
    if ((rights & right) && OtherHolds(fd, F_WRLCK, DeniesByte(i), 1)) result = kErrorSharingViolation;
    if (!(shared & right) && OtherHolds(fd, F_WRLCK, HasByte(i), 1)) result = kErrorSharingViolation;
  }
  if (result != 0) SetOfdLock(fd, F_UNLCK, HasByte(0), 6);

  if (guarded) SetOfdLock(guard_fd, F_UNLCK, kGuardByte, 1);
  if (own_guard_fd) ::close(guard_fd);
  return result;
}

// kFileFlagRegularFileOnly: the open neither follows a link at the last part
// of the path nor waits for the peer of a FIFO or a device.
constexpr int kRegularOnlyOpenFlags = O_NOFOLLOW | O_NONBLOCK;

// Whether an open of kFileFlagRegularFileOnly failed because the path names
// something other than a regular file: a link (ELOOP), a FIFO without a
// reader or a socket (ENXIO), a folder (EISDIR when opened for writing).
bool NotRegularFileError(int err) { return err == ELOOP || err == ENXIO || err == EISDIR; }

// Keeps a descriptor opened for kFileFlagRegularFileOnly when it is a
// regular file (and then takes O_NONBLOCK off again); closes it otherwise.
bool KeepRegularFile(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return true;
  }
  ::close(fd);
  return false;
}

// Opens the native path for the rights asked, preferring a read-write
// descriptor (so that any kind of lock can be taken) and falling back to the
// mode the rights need when the file does not permit read-write.
// `extra_flags` are added to every open.
int OpenDescriptor(const std::string& native, uint32_t rights, uint32_t disposition, bool* created, bool* readable,
                   bool* writable, uint32_t* error, int extra_flags = 0) {
  bool may_create = disposition == kCreateNew || disposition == kCreateAlways || disposition == kOpenAlways;
  std::vector<int> modes{O_RDWR};
  if (!((rights & kRightRead) && (rights & kRightWrite))) modes.push_back(rights & kRightWrite ? O_WRONLY : O_RDONLY);
  *created = false;
  int err = 0;
  for (int mode : modes) {
    int flags = mode | O_CLOEXEC | O_NOCTTY | extra_flags;
    for (int attempt = 0; attempt < 3; ++attempt) {
      int fd;
      if (may_create) {
        fd = ::open(native.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
          *created = true;
        } else if (errno == EEXIST) {
          if (disposition == kCreateNew) {
            *error = kErrorFileExists;
            return -1;
          }
          fd = ::open(native.c_str(), flags);
          if (fd < 0 && errno == ENOENT) continue;  // removed in between: create again
        }
      } else {
        fd = ::open(native.c_str(), flags);
      }
      if (fd >= 0) {
        *readable = mode != O_WRONLY;
        *writable = mode != O_RDONLY;
        return fd;
      }
      break;
    }
    err = errno;
    if (err != EACCES && err != EROFS && err != ETXTBSY && err != EISDIR && err != EPERM) break;
  }
  if ((extra_flags & O_NOFOLLOW) && NotRegularFileError(err)) *error = kErrorCantAccessFile;
  else *error = err == EISDIR ? kErrorAccessDenied : OpenError(err, native);
  return -1;
}

// Makes a handle of a descriptor that is open and share-checked.
FileHandle AdoptDescriptor(int fd, const std::string& native, uint32_t rights, bool readable, bool writable,
                           bool delete_on_close) {
  auto entry = std::make_shared<Entry>();
  struct stat st;
  ::fstat(fd, &st);
  entry->fd = fd;
  entry->path = native;
  entry->rights = rights;
  entry->readable = readable;
  entry->writable = writable;
  entry->delete_on_close = delete_on_close;
  entry->dev = st.st_dev;
  entry->ino = st.st_ino;
  return Register(std::move(entry));
}

bool IsDirectory(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- I/O helpers ----------------------------------------------------------

// The mandatory-lock check for writing [start, start + length).
bool WriteConflict(const Entry& e, uint64_t start, uint64_t length) {
  uint64_t clamped = ClampLength(start, length);
  if (clamped == 0) return false;
  if (OwnSharedBlocksWrite(e.locks, start, start + clamped)) return true;
  return ChecksOthers(e) && OtherHolds(e.fd, F_WRLCK, start, clamped);
}

// Opens the probe descriptor of a delete or rename and takes "has delete
// access". Answers the descriptor (-1 when the file cannot be opened at all,
// in which case no handle of ours can hold it either) or sets 32 and answers -2.
int DeleteProbe(const std::string& native) {
  bool readable = true, writable = true;
  int fd = ::open(native.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    writable = false;
    fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  }
  if (fd < 0) return -1;
  uint32_t err = AcquireShare(fd, readable, writable, native, kRightDelete, kAllRights);
  if (err != 0) {
    ::close(fd);
    SetLastError(err);
    return -2;
  }
  return fd;
}

}  // namespace

// DeleteProbe for the entry `name` of the open folder `dir`, never following
// a link at the name (platform/file_share_probe.h).
int DeleteProbeAt(int dir, const std::string& name) {
  bool writable = true;
  int fd = ::openat(dir, name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    writable = false;
    fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  }
  if (fd < 0) return -1;
  // The guard descriptor, when one is needed, reopens this very file.
  uint32_t err = AcquireShare(fd, true, writable, "/proc/self/fd/" + std::to_string(fd), kRightDelete, kAllRights);
  if (err != 0) {
    ::close(fd);
    SetLastError(err);
    return -2;
  }
  return fd;
}

uint32_t RightsOfAccess(uint32_t access, bool delete_on_close) {
  return RightsOf(access) | (delete_on_close ? static_cast<uint32_t>(kRightDelete) : 0u);
}

uint32_t TakeShareOf(int fd, bool readable, bool writable, uint32_t rights, uint32_t share_mode) {
  // The guard descriptor, when one is needed, reopens this very file.
  return AcquireShare(fd, readable, writable, "/proc/self/fd/" + std::to_string(fd), rights,
                      SharedRightsOf(share_mode));
}

uint32_t TruncateAsCreate(int fd, bool writable) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return MapErrno(errno);
  const uint64_t clamped = ClampLength(0, static_cast<uint64_t>(st.st_size));
  if (clamped > 0 && OtherHolds(fd, F_WRLCK, 0, clamped)) return kErrorLockViolation;
  if (!writable) return kErrorAccessDenied;
  return ::ftruncate(fd, 0) == 0 ? 0u : MapErrno(errno);
}

FileHandle AdoptOpenedFile(int fd, const std::string& native, uint32_t rights, bool readable, bool writable,
                           bool delete_on_close) {
  return AdoptDescriptor(fd, native, rights, readable, writable, delete_on_close);
}

namespace {

// The parts of `path` below the folder `base` (both resolved; *native_base
// without trailing "/"). False with 161 when `path` does not lie below
// `base` or has a "." or ".." part there; no parts when it is `base` itself.
bool PartsBelow(const std::string& base, const std::string& path, std::string* native_base,
                std::vector<std::string>* parts) {
  std::string native;
  if (!ResolvePath(base, native_base) || !ResolvePath(path, &native)) return false;
  while (native_base->size() > 1 && native_base->back() == '/') native_base->pop_back();
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  parts->clear();
  if (native == *native_base) return true;
  const std::string prefix = *native_base == "/" ? *native_base : *native_base + "/";
  if (native.compare(0, prefix.size(), prefix) != 0) {
    SetLastError(kErrorBadPathName);
    return false;
  }
  for (size_t pos = prefix.size(); pos < native.size();) {
    size_t end = native.find('/', pos);
    if (end == std::string::npos) end = native.size();
    if (end > pos) parts->push_back(native.substr(pos, end - pos));
    pos = end + 1;
  }
  for (const std::string& part : *parts) {
    if (part == "." || part == "..") {
      SetLastError(kErrorBadPathName);
      return false;
    }
  }
  return true;
}

// The folder that holds the last component of `path` below `base`, opened
// by the folder toolkit's walk (OpenFolderBelow: no link below `base`
// followed): answers its descriptor and the last component, or -1 with the
// last error set.
int OpenParentBelow(const std::string& base, const std::string& path, std::string* last) {
  std::string native_base;
  std::vector<std::string> parts;
  if (!PartsBelow(base, path, &native_base, &parts)) return -1;
  if (parts.empty()) {
    SetLastError(kErrorBadPathName);
    return -1;
  }
  const int dir = OpenFolderBelow(native_base, parts, parts.size() - 1, /*create=*/false);
  if (dir >= 0) *last = parts.back();
  return dir;
}

// The start of a temporary file's name: the resolved folder, "/" and the
// prefix. False (last error set) when the folder does not resolve or the
// prefix holds a "/".
bool TempNameStart(const std::string& folder, const std::string& prefix, std::string* start) {
  std::string native_folder;
  if (!ResolvePath(folder, &native_folder)) return false;
  if (prefix.find('/') != std::string::npos) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  while (native_folder.size() > 1 && native_folder.back() == '/') native_folder.pop_back();
  *start = native_folder + "/" + prefix;
  return true;
}

bool CopyNative(const std::string& from, const std::string& to, bool fail_if_exists);

// True when the file's name in the folder open on `folder` names the file
// open on the descriptor (same device and inode): it was neither renamed
// away nor deleted since it was opened.
bool NameStillDenotes(int folder, const std::string& name, int fd) {
  struct stat by_name, by_fd;
  if (::fstatat(folder, name.c_str(), &by_name, 0) != 0 || ::fstat(fd, &by_fd) != 0) return false;
  return by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino;
}

}  // namespace

// ---- Public functions -----------------------------------------------------

FileHandle CreateFile(const std::string& path, uint32_t access, uint32_t share_mode, uint32_t disposition,
                      uint32_t flags_and_attributes) {
  uint32_t rights = RightsOf(access);
  bool delete_on_close = (flags_and_attributes & kFileFlagDeleteOnClose) != 0;
  if (delete_on_close) rights |= kRightDelete;
  const bool regular_only = (flags_and_attributes & kFileFlagRegularFileOnly) != 0;
  const int extra_flags = regular_only ? kRegularOnlyOpenFlags : 0;
  if (disposition < kCreateNew || disposition > kTruncateExisting ||
      (disposition == kTruncateExisting && !(rights & kRightWrite))) {
    SetLastError(kErrorInvalidParameter);
    return kInvalidFileHandle;
  }
  std::string native;
  if (!ResolvePath(path, &native)) return kInvalidFileHandle;
  // The file's folder is opened once; the file is opened, and looked at
  // again, through that descriptor (its path below /proc/self/fd), so a
  // folder on the way that is renamed or replaced in between never makes
  // the look find another place than the open did.
  const size_t slash = native.rfind('/');
  if (native.empty() || slash + 1 == native.size()) {
    // No file name: a folder is never opened as a file.
    struct stat st;
    SetLastError(::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kErrorAccessDenied : kErrorPathNotFound);
    return kInvalidFileHandle;
  }
  // (A relative name lies in the working folder.)
  const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  const std::string folder_path = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
  const OwnedDescriptor folder(::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? static_cast<uint32_t>(kErrorPathNotFound) : MapErrno(errno));
    return kInvalidFileHandle;
  }
  const std::string at = "/proc/self/fd/" + std::to_string(folder.get()) + "/" + name;

  // Windows opens a name atomically: a rename or delete by another process
  // happens either before the open (which then finds the new file or none)
  // or after it (and is then subject to this handle's share mode). Between
  // open() and taking the share sentinels another process may still rename
  // or delete the name, so the open is repeated until the name still denotes
  // the opened file once the sentinels are held.
  bool created = false, readable = false, writable = false;
  uint32_t error = 0;
  int fd = -1;
  for (int attempt = 0;; ++attempt) {
    created = readable = writable = false;
    fd = OpenDescriptor(at, rights, disposition, &created, &readable, &writable, &error, extra_flags);
    if (fd < 0) {
      SetLastError(error);
      return kInvalidFileHandle;
    }
    if (regular_only && !KeepRegularFile(fd)) {
      SetLastError(kErrorCantAccessFile);
      return kInvalidFileHandle;
    }
    if (IsDirectory(fd)) {
      ::close(fd);
      SetLastError(kErrorAccessDenied);
      return kInvalidFileHandle;
    }
    error = AcquireShare(fd, readable, writable, at, rights, SharedRightsOf(share_mode), extra_flags);
    if (error != 0) {
      ::close(fd);  // drops the sentinels; nothing was truncated
      SetLastError(error);
      return kInvalidFileHandle;
    }
    if (NameStillDenotes(folder.get(), name, fd)) break;
    ::close(fd);
    if (attempt == 100) {
      SetLastError(kErrorSharingViolation);
      return kInvalidFileHandle;
    }
  }
  bool truncate = (disposition == kCreateAlways && !created) || disposition == kTruncateExisting;
  if (truncate) {
    struct stat st;
    ::fstat(fd, &st);
    uint64_t size = static_cast<uint64_t>(st.st_size);
    uint64_t clamped = ClampLength(0, size);
    if (clamped > 0 && OtherHolds(fd, F_WRLCK, 0, clamped)) {
      ::close(fd);
      SetLastError(kErrorLockViolation);
      return kInvalidFileHandle;
    }
    if (!writable || ::ftruncate(fd, 0) != 0) {
      int err = writable ? errno : EACCES;
      ::close(fd);
      SetLastErrorFromErrno(err);
      return kInvalidFileHandle;
    }
  }
  FileHandle handle = AdoptDescriptor(fd, native, rights, readable, writable, delete_on_close);
  if (handle == kInvalidFileHandle) return handle;  // the entry closed the descriptor
  bool existed = !created && (disposition == kCreateAlways || disposition == kOpenAlways);
  SetLastError(existed ? kErrorAlreadyExists : kErrorSuccess);
  return handle;
}

FileHandle CreateTempFile(const std::string& folder, const std::string& prefix, uint32_t flags_and_attributes,
                          std::string* path) {
  std::string name;
  if (!TempNameStart(folder, prefix, &name)) return kInvalidFileHandle;
  name += "XXXXXX.tmp";
  int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) {
    SetLastError(OpenError(errno, name));
    return kInvalidFileHandle;
  }
  bool delete_on_close = (flags_and_attributes & kFileFlagDeleteOnClose) != 0;
  uint32_t rights = kRightRead | kRightWrite | (delete_on_close ? static_cast<uint32_t>(kRightDelete) : 0u);
  uint32_t error = AcquireShare(fd, true, true, name, rights, 0);
  if (error != 0) {  // cannot happen for a file nobody else knows; kept for safety
    ::close(fd);
    ::unlink(name.c_str());
    SetLastError(error);
    return kInvalidFileHandle;
  }
  FileHandle handle = AdoptDescriptor(fd, name, rights, true, true, delete_on_close);
  if (handle == kInvalidFileHandle) {
    ::unlink(name.c_str());
    return handle;
  }
  if (path != nullptr) *path = name;
  SetLastError(kErrorSuccess);
  return handle;
}

bool CloseHandle(FileHandle handle) {
  std::shared_ptr<Entry> entry = Lookup(handle, /*remove=*/true);
  if (!entry) return false;
  std::lock_guard<std::mutex> lock(entry->mutex);
  if (entry->delete_on_close) {
    struct stat st;
    if (::lstat(entry->path.c_str(), &st) == 0 && st.st_dev == entry->dev && st.st_ino == entry->ino)
      ::unlink(entry->path.c_str());
  }
  int fd = entry->fd;
  entry->fd = -1;
  entry->locks.clear();
  if (::close(fd) != 0 && errno != EINTR) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool ReadFile(FileHandle handle, void* buffer, uint32_t count, uint32_t* read) {
  if (read != nullptr) *read = 0;
  std::shared_ptr<Entry> entry = Lookup(handle);
  if (!entry) return false;
  std::lock_guard<std::mutex> lock(entry->mutex);
  if (!(entry->rights & kRightRead) || !entry->readable) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  if (count == 0) return true;
  const uint64_t pos = entry->position;
  if (ChecksOthers(*entry) && OtherHolds(entry->fd, F_RDLCK, pos, ClampLength(pos, count))) {
    SetLastError(kErrorLockViolation);
    return false;
  }
  uint32_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::pread(entry->fd, out + done, count - done, static_cast<off_t>(pos + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      entry->position = pos + done;
      if (read != nullptr) *read = done;
      return false;
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  entry->position = pos + done;
  if (read != nullptr) *read = done;
  return true;
}

void ForceMandatoryLockCheckForTests(bool on) { g_force_lock_check.store(on); }

bool SetMandatoryLockCheck(FileHandle handle, bool on) {
  std::shared_ptr<Entry> entry = Lookup(handle);
  if (!entry) return false;
  std::lock_guard<std::mutex> lock(entry->mutex);
  entry->check_others = on;
  return true;
}

namespace {

// What files may still grow by (SetFileGrowthLimitForTests); -1: no limit.
// Space is taken in blocks, as a file system does: a write that stays in a
// file's last block takes nothing.
std::atomic<int64_t> g_growth_left{-1};
std::mutex g_growth_mutex;
constexpr uint64_t kGrowthBlock = 4096;

uint64_t BlocksEnd(uint64_t size) { return (size + kGrowthBlock - 1) / kGrowthBlock * kGrowthBlock; }

}  // namespace

// With a growth limit set: how many of `count` bytes at `pos` fit; the
// limit is charged for the blocks they take.
uint64_t ChargeFileGrowth(int fd, uint64_t pos, uint64_t count) {
  if (g_growth_left.load() < 0) return count;
  std::lock_guard<std::mutex> lock(g_growth_mutex);
  const int64_t left = g_growth_left.load();
  if (left < 0) return count;
  struct stat st;
  const uint64_t size = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  // The file may end at most at the end of the blocks still to be had.
  const uint64_t allowed_end = BlocksEnd(size) + static_cast<uint64_t>(left) / kGrowthBlock * kGrowthBlock;
  const uint64_t end = std::min<uint64_t>(pos + count, allowed_end);
  if (BlocksEnd(end) > BlocksEnd(size))
    g_growth_left.store(left - static_cast<int64_t>(BlocksEnd(end) - BlocksEnd(size)));
  return end > pos ? end - pos : 0;
}

namespace {

uint32_t ChargeGrowth(int fd, uint64_t pos, uint32_t count) {
  return static_cast<uint32_t>(ChargeFileGrowth(fd, pos, count));
}

}  // namespace

void SetFileGrowthLimitForTests(int64_t bytes) { g_growth_left.store(bytes < 0 ? -1 : bytes); }

bool WriteFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t* written) {
  if (written != nullptr) *written = 0;
  std::shared_ptr<Entry> entry = Lookup(handle);
  if (!entry) return false;
  std::lock_guard<std::mutex> lock(entry->mutex);
  if (!(entry->rights & kRightWrite) || !entry->writable) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  if (count == 0) return true;
  const uint64_t pos = entry->position;
  if (WriteConflict(*entry, pos, count)) {
    SetLastError(kErrorLockViolation);
    return false;
  }
  uint32_t done = 0;
  const char* in = static_cast<const char*>(buffer);
  const uint32_t fits = g_growth_left.load() < 0 ? count : ChargeGrowth(entry->fd, pos, count);
  while (done < count) {
    if (done == fits) {
      SetLastError(kErrorDiskFull);
      entry->position = pos + done;
      if (written != nullptr) *written = done;
      return false;
    }
    ssize_t n = ::pwrite(entry->fd, in + done, fits - done, static_cast<off_t>(pos + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      entry->position = pos + done;
      if (written != nullptr) *written = done;
      return false;
    }
    if (n == 0) {
      SetLastError(kErrorDiskFull);
      entry->position = pos + done;
      if (written != nullptr) *written = done;
      return false;
    }
    done += static_cast<uint32_t>(n);
  }
  entry->position = pos + done;
  if (written != nullptr) *written = done;
  return true;
}

bool SetFilePointer(FileHandle handle, int64_t distance, MoveMethod method, int64_t* new_position) {
  std::shared_ptr<Entry> entry = Lookup(handle);
  if (!entry) return false;
  int whence = method == kFileBegin ? SEEK_SET : method == kFileCurrent ? SEEK_CUR : method == kFileEnd ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::lock_guard<std::mutex> lock(entry->mutex);
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = static_cast<int64_t>(entry->position);
  } else if (whence == SEEK_END) {
    struct stat st;
    if (::fstat(entry->fd, &st) != 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    base = st.st_size;
  }
  int64_t pos = 0;
  if (__builtin_add_overflow(base, distance, &pos) || pos < 0) {
    SetLastError(kErrorNegativeSeek);
    return false;
  }
  entry->position = static_cast<uint64_t>(pos);
  if (new_position != nullptr) *new_position = pos;
  return true;
}

namespace {

// fstat of the handle's file.
bool StatHandle(FileHandle handle, struct stat* st) {
  std::shared_ptr<Entry> entry = Lookup(handle);
  if (!entry) return false;
  std::lock_guard<std::mutex> lock(entry->mutex);
  if (::fstat(entry->fd, st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

}  // namespace

bool GetFileSize(FileHandle handle, int64_t* size) {
  struct stat st;
  if (!StatHandle(handle, &st)) return false;
  *size = st.st_size;
  return true;
}

bool GetFileLinkCount(FileHandle handle, uint64_t* links) {
  struct stat st;
  if (!StatHandle(handle, &st)) return false;
  *links = st.st_nlink;
  return true;
}

bool GetFileRights(FileHandle handle, FileRights* rights) {
  std::shared_ptr<Entry> entry = Lookup(handle);
  if (!entry) return false;
  std::lock_guard<std::mutex> lock(entry->mutex);
  if (!FileRightsOfDescriptor(entry->fd, rights)) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool GetFileStamp(FileHandle handle, FileStamp* stamp) {
  struct stat st;
  if (!StatHandle(handle, &st)) return false;
  stamp->identity = FileIdentityOf(st);
  if (std::shared_ptr<Entry> entry = Lookup(handle)) stamp->identity.birth_ns = FileBirthNs(entry->fd);
  stamp->group = static_cast<int64_t>(st.st_gid);
  stamp->changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

bool SetEndOfFile(FileHandle handle) {
  std::shared_ptr<Entry> entry = Lookup(handle);
  if (!entry) return false;
  std::lock_guard<std::mutex> lock(entry->mutex);
  if (!(entry->rights & kRightWrite) || !entry->writable) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  const uint64_t pos = entry->position;
  struct stat st;
  if (::fstat(entry->fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  uint64_t lo = std::min(pos, size), hi = std::max(pos, size);
  if (hi > lo && WriteConflict(*entry, lo, hi - lo)) {
    SetLastError(kErrorLockViolation);
    return false;
  }
  if (::ftruncate(entry->fd, static_cast<off_t>(pos)) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool FlushFileBuffers(FileHandle handle) {
  std::shared_ptr<Entry> entry = Lookup(handle);
  if (!entry) return false;
  std::lock_guard<std::mutex> lock(entry->mutex);
  if (::fsync(entry->fd) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool LockFile(FileHandle handle, uint64_t offset, uint64_t length, bool exclusive) {
  if (length == 0 || offset >= kLockLimit || length > kLockLimit - offset) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::shared_ptr<Entry> entry = Lookup(handle);
  if (!entry) return false;
  std::lock_guard<std::mutex> lock(entry->mutex);
  if (!(entry->rights & (kRightRead | kRightWrite)) || (exclusive ? !entry->writable : !entry->readable)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  uint64_t end = offset + length;
  if (exclusive) {
    for (const LockRecord& r : entry->locks) {
      if (Overlaps(r.offset, r.end(), offset, end)) {
        SetLastError(kErrorLockViolation);
        return false;
      }
    }
  }
  std::vector<LockRecord> wanted = entry->locks;
  wanted.push_back({offset, length, exclusive});
  int err = ApplyLocks(entry->fd, wanted, offset, end);
  if (err != 0) {
    ApplyLocks(entry->fd, entry->locks, offset, end);  // undo what part of the request took hold
    SetLastError(err == EAGAIN || err == EACCES ? kErrorLockViolation : MapErrno(err));
    return false;
  }
  entry->locks = std::move(wanted);
  return true;
}

bool UnlockFile(FileHandle handle, uint64_t offset, uint64_t length) {
  std::shared_ptr<Entry> entry = Lookup(handle);
  if (!entry) return false;
  std::lock_guard<std::mutex> lock(entry->mutex);
  auto& locks = entry->locks;
  auto found = locks.end();
  for (auto it = locks.begin(); it != locks.end(); ++it) {
    if (it->offset != offset || it->length != length) continue;
    if (found == locks.end() || (it->exclusive && !found->exclusive)) found = it;
  }
  if (found == locks.end()) {
    SetLastError(kErrorNotLocked);
    return false;
  }
  LockRecord removed = *found;
  locks.erase(found);
  int err = ApplyLocks(entry->fd, locks, offset, offset + length);
  if (err != 0) {
    locks.push_back(removed);
    ApplyLocks(entry->fd, locks, offset, offset + length);
    SetLastErrorFromErrno(err);
    return false;
  }
  return true;
}

bool DeleteFile(const std::string& path) {
  std::string native;
  if (!ResolvePath(path, &native)) return false;
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) {
    SetLastError(OpenError(errno, native));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  int probe = S_ISREG(st.st_mode) ? DeleteProbe(native) : -1;
  if (probe == -2) return false;
  bool ok = ::unlink(native.c_str()) == 0;
  int err = errno;
  if (probe >= 0) ::close(probe);
  if (!ok) {
    SetLastError(OpenError(err, native));
    return false;
  }
  return true;
}

namespace {

// Opens the folder of `path` below `base` (see OpenParentBelow), looks at
// its last component (a link not followed) and hands folder, name and what
// it found to `remove`, which answers whether it removed it (else sets the
// last error). 2 when the entry is missing.
template <typename Remove>
bool RemoveBelow(const std::string& base, const std::string& path, Remove remove) {
  std::string name, native;
  OwnedDescriptor dir(OpenParentBelow(base, path, &name));
  if (dir.get() < 0 || !ResolvePath(path, &native)) return false;
  // With the rights of the folder's group for root in a folder others may
  // write.
  FolderStep step(dir.get(), NativeFolderOf(native));
  if (!step.Allowed()) return false;
  struct stat st;
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    SetLastError(errno == ENOENT ? kErrorFileNotFound : MapErrno(errno));
    return false;
  }
  return remove(dir.get(), name, st);
}

}  // namespace

bool DeleteFileBelow(const std::string& base, const std::string& path) {
  return RemoveBelow(base, path, [](int dir, const std::string& name, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
      SetLastError(kErrorAccessDenied);
      return false;
    }
    const int probe = S_ISREG(st.st_mode) ? DeleteProbeAt(dir, name) : -1;
    if (probe == -2) return false;
    const bool ok = ::unlinkat(dir, name.c_str(), 0) == 0;
    const int err = errno;
    if (probe >= 0) ::close(probe);
    if (!ok) SetLastError(err == ENOENT ? kErrorFileNotFound : MapErrno(err));
    return ok;
  });
}

bool RemoveDirectoryBelow(const std::string& base, const std::string& path) {
  return RemoveBelow(base, path, [](int dir, const std::string& name, const struct stat& st) {
    if (S_ISLNK(st.st_mode)) {
      const bool ok = ::unlinkat(dir, name.c_str(), 0) == 0;  // the link itself
      if (!ok) SetLastErrorFromErrno(errno);
      return ok;
    }
    if (!S_ISDIR(st.st_mode)) {
      SetLastError(kErrorDirectory);
      return false;
    }
    const bool ok = ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0;
    if (!ok) {
      const int err = errno;
      SetLastError(err == ENOTEMPTY || err == EEXIST ? kErrorDirNotEmpty
                   : err == ENOTDIR                  ? kErrorDirectory
                                                     : MapErrno(err));
    }
    return ok;
  });
}

namespace {

// Whether a copy may replace the entry `name` of the open folder `dir`: a
// folder or a read-only regular file may not (5), nor one that another
// handle holds (32); a link or any other entry is replaced itself. For a
// regular file *probe is a descriptor of it holding "has write access" and
// denying every other right, to be kept until the rename (-1 otherwise).
bool MayReplaceAt(int dir, const std::string& name, int* probe) {
  *probe = -1;
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    SetLastErrorFromErrno(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  if (!S_ISREG(st.st_mode)) return true;
  // Opened for writing, as CopyFile opens its target: a file this user may
  // not write fails with 5, a running program's file with 32.
  const int fd = ::openat(dir, name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOENT) return true;  // replaced meanwhile: nothing to keep
    SetLastErrorFromErrno(errno);
    return false;
  }
  // The checks hold for the file opened, not for what the name shows later.
  // Windows refuses to overwrite a read-only file (5); root could, so the
  // write bits are looked at here.
  if (::fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)) {
    ::close(fd);
    SetLastError(kErrorAccessDenied);
    return false;
  }
  const uint32_t err = AcquireShare(fd, true, true, "/proc/self/fd/" + std::to_string(fd), kRightWrite, 0);
  if (err != 0) {
    ::close(fd);
    SetLastError(err);
    return false;
  }
  *probe = fd;
  return true;
}

// Creates a new temporary file ".<name>.XXXXXX" in the open folder,
// exclusively and never through a link (mode 0600 until the content is
// complete). Answers its descriptor and name, or -1 with the last error set.
int CreateTempAt(int dir, const std::string& name, std::string* temp) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t kRandomLetters = 6;
  // ".", the name (cut so that the whole fits a file name), ".", the letters.
  const std::string stem = "." + name.substr(0, NAME_MAX - kRandomLetters - 2) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char bytes[kRandomLetters];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
      for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(::getpid() * 31 + attempt * 7 + i);
    }
    *temp = stem;
    for (unsigned char b : bytes) *temp += kLetters[b % (sizeof kLetters - 1)];
    const int fd = ::openat(dir, temp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  SetLastErrorFromErrno(errno);
  return -1;
}

// Copies what the handle reads to the descriptor; false with the last error.
bool CopyContent(FileHandle src, int fd) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    uint32_t n = 0;
    if (!ReadFile(src, buffer.data(), static_cast<uint32_t>(buffer.size()), &n)) return false;
    if (n == 0) return true;
    for (uint32_t done = 0; done < n;) {
      const ssize_t written = ::write(fd, buffer.data() + done, n - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        SetLastErrorFromErrno(written < 0 ? errno : ENOSPC);
        return false;
      }
      done += static_cast<uint32_t>(written);
    }
  }
}

// The copy of CopyFileBelow into the open folder `dir` under `name`.
bool CopyIntoFolder(FileHandle src, int dir, const std::string& name) {
  struct stat src_st;
  const std::shared_ptr<Entry> source = Lookup(src);
  if (!source || ::fstat(source->fd, &src_st) != 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  int probe_fd = -1;
  if (!MayReplaceAt(dir, name, &probe_fd)) return false;
  OwnedDescriptor probe(probe_fd);
  std::string temp;
  OwnedDescriptor out(CreateTempAt(dir, name, &temp));
  if (out.get() < 0) return false;
  // Rights and times through the descriptor: the permission bits only, so a
  // copy made by root never becomes a set-id program of the source's author.
  const struct timespec times[2] = {src_st.st_atim, src_st.st_mtim};
  // (No flush to disk: a copy costs what CopyFile costs, and a crash leaves
  // at worst what an interrupted CopyFile leaves.)
  bool ok = CopyContent(src, out.get());
  if (ok && (::fchmod(out.get(), src_st.st_mode & 0777) != 0 || ::futimens(out.get(), times) != 0)) {
    SetLastErrorFromErrno(errno);
    ok = false;
  }
  // Only the file made here is moved in: a temporary that someone swapped
  // meanwhile is refused (and left to them).
  if (ok && !EntryIsFile(dir, temp, out.get())) {
    SetLastError(kErrorCantAccessFile);
    return false;
  }
  if (ok && ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    ok = false;
  }
  if (!ok) {
    const uint32_t err = GetLastError();
    if (EntryIsFile(dir, temp, out.get())) ::unlinkat(dir, temp.c_str(), 0);
    SetLastError(err);
    return false;
  }
  return true;
}

}  // namespace

bool CopyFileBelow(const std::string& from, const std::string& base, const std::string& to) {
  // The source is read as CopyFile reads it (sharing reading and writing).
  FileHandle src =
      OpenFileInFolder(from, kGenericRead, kFileShareRead | kFileShareWrite, kOpenExisting, kFileAttributeNormal);
  if (src == kInvalidFileHandle) return false;
  const bool ok = CopyOpenFileBelow(src, base, to);
  const uint32_t err = GetLastError();
  CloseHandle(src);
  if (!ok) SetLastError(err);
  return ok;
}

bool CopyOpenFileBelow(FileHandle from, const std::string& base, const std::string& to) {
  std::string name, native;
  OwnedDescriptor dir(OpenParentBelow(base, to, &name));
  if (dir.get() < 0 || !ResolvePath(to, &native)) return false;
  FolderStep step(dir.get(), NativeFolderOf(native));
  return step.Allowed() && CopyIntoFolder(from, dir.get(), name);
}

bool ForceDirectoriesBelow(const std::string& base, const std::string& path) {
  std::string native_base;
  std::vector<std::string> parts;
  if (!PartsBelow(base, path, &native_base, &parts)) return false;
  OwnedDescriptor dir(OpenFolderBelow(native_base, parts, parts.size(), /*create=*/true));
  return dir.get() >= 0;
}

bool MoveFile(const std::string& from, const std::string& to) {
  std::string source, target;
  if (!ResolvePath(from, &source) || !ResolvePath(to, &target)) return false;
  struct stat src_st;
  if (::lstat(source.c_str(), &src_st) != 0) {
    SetLastError(OpenError(errno, source));
    return false;
  }
  struct stat dst_st;
  bool case_only = false;
  if (::lstat(target.c_str(), &dst_st) == 0) {
    bool same_file = dst_st.st_dev == src_st.st_dev && dst_st.st_ino == src_st.st_ino;
    if (!same_file) {
      SetLastError(kErrorAlreadyExists);
      return false;
    }
    // The target is the source itself, found without regard to case: the
    // rename only gives the name the spelling asked for (or changes nothing).
    std::string given = to;
    for (char& c : given)
      if (c == '\\') c = '/';
    size_t slash = given.find_last_of('/');
    std::string last = slash == std::string::npos ? given : given.substr(slash + 1);
    size_t target_slash = target.find_last_of('/');
    target = target_slash == std::string::npos ? last : target.substr(0, target_slash + 1) + last;
    if (target == source) return true;
    case_only = true;
  }
  int probe = S_ISREG(src_st.st_mode) ? DeleteProbe(source) : -1;
  if (probe == -2) return false;
  int err = 0;
  if (case_only) {
    if (::rename(source.c_str(), target.c_str()) != 0) err = errno;
  } else if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    err = errno;
    if ((err == EINVAL || err == ENOSYS) && S_ISREG(src_st.st_mode)) {
      // A file system without RENAME_NOREPLACE: link() never replaces either.
      err = ::link(source.c_str(), target.c_str()) == 0 ? 0 : errno;
      if (err == 0) ::unlink(source.c_str());
    }
  }
  if (probe >= 0) ::close(probe);
  if (err == 0) return true;
  if (err == EXDEV) {
    if (!S_ISREG(src_st.st_mode)) {
      SetLastError(kErrorNotSameDevice);
      return false;
    }
    if (!CopyNative(source, target, /*fail_if_exists=*/true)) {
      if (GetLastError() == kErrorFileExists) SetLastError(kErrorAlreadyExists);
      return false;
    }
    ::unlink(source.c_str());
    return true;
  }
  SetLastError(err == EEXIST || err == ENOTEMPTY ? kErrorAlreadyExists : OpenError(err, target));
  return false;
}

namespace {

bool CopyNative(const std::string& from, const std::string& to, bool fail_if_exists) {
  // The source is read sharing reading and writing, as the Windows copy
  // does: a file that another handle (an engine holding a database) has
  // open for writing can still be copied.
  FileHandle src = CreateFile(from, kGenericRead, kFileShareRead | kFileShareWrite, kOpenExisting,
                              kFileAttributeNormal);
  if (src == kInvalidFileHandle) return false;
  struct stat st;
  std::string src_native = HandlePath(src);
  if (::stat(src_native.c_str(), &st) != 0) st.st_mode = 0644;
  // Windows refuses to overwrite a read-only file (5). A process running as
  // root could write it anyway, so the layer checks the write bits itself.
  std::string dst_resolved;
  struct stat dst_st;
  if (!fail_if_exists && ResolvePath(to, &dst_resolved) && ::stat(dst_resolved.c_str(), &dst_st) == 0 &&
      S_ISREG(dst_st.st_mode) && (dst_st.st_mode & 0222) == 0) {
    CloseHandle(src);
    SetLastError(kErrorAccessDenied);
    return false;
  }
  FileHandle dst = CreateFile(to, kGenericWrite, 0, fail_if_exists ? kCreateNew : kCreateAlways, kFileAttributeNormal);
  if (dst == kInvalidFileHandle) {
    uint32_t err = GetLastError();
    CloseHandle(src);
    SetLastError(err);
    return false;
  }
  bool created = GetLastError() != kErrorAlreadyExists;
  std::string dst_native = HandlePath(dst);
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    uint32_t n = 0;
    if (!ReadFile(src, buffer.data(), static_cast<uint32_t>(buffer.size()), &n)) {
      ok = false;
      break;
    }
    if (n == 0) break;
    uint32_t written = 0;
    if (!WriteFile(dst, buffer.data(), n, &written)) {
      ok = false;
      break;
    }
  }
  uint32_t err = GetLastError();
  if (ok) {
    ::chmod(dst_native.c_str(), st.st_mode & 07777);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, dst_native.c_str(), times, 0);
  }
  CloseHandle(dst);
  CloseHandle(src);
  if (!ok) {
    if (created) ::unlink(dst_native.c_str());
    SetLastError(err);
    return false;
  }
  return true;
}

}  // namespace

bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists) {
  return CopyNative(from, to, fail_if_exists);
}

namespace {

void FillAttributes(const struct stat& st, FileAttributes* attributes) {
  attributes->is_directory = S_ISDIR(st.st_mode);
  attributes->read_only = (st.st_mode & 0222) == 0;
  attributes->size = st.st_size;
  attributes->last_write_time = UnixTimeToLocalDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// Wildcard match of upper-cased UTF-16 names: "*" any run, "?" one unit.
bool WildcardMatch(const std::u16string& pattern, const std::u16string& name) {
  size_t p = 0, n = 0, star = std::u16string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = n;
    } else if (star != std::u16string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

std::u16string Folded(const std::string& utf8) {
  std::u16string text = Utf8ToUtf16(utf8);
  for (char16_t& c : text) c = SimpleUpperCase(c);
  return text;
}

}  // namespace

bool GetFileAttributes(const std::string& path, FileAttributes* attributes) {
  std::string native;
  if (!ResolvePath(path, &native)) return false;
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) {
    SetLastError(OpenError(errno, native));
    return false;
  }
  FillAttributes(st, attributes);
  return true;
}

bool SetFileLastWriteTime(const std::string& path, double last_write_time) {
  std::string native;
  if (!ResolvePath(path, &native)) return false;
  int64_t seconds, nanoseconds;
  LocalDateTimeToUnixTime(last_write_time, &seconds, &nanoseconds);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = static_cast<long>(nanoseconds);
  if (::utimensat(AT_FDCWD, native.c_str(), times, 0) != 0) {
    SetLastError(OpenError(errno, native));
    return false;
  }
  return true;
}

bool FindFiles(const std::string& pattern, std::vector<FindData>* found) {
  found->clear();
  std::string slashed = pattern;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  size_t slash = slashed.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash == 0 ? 1 : slash);
  std::string mask = slash == std::string::npos ? slashed : slashed.substr(slash + 1);
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';  // "C:" + "\x" names the drive's root
  if (mask.find_first_of("*?") == std::string::npos) {
    std::string native;
    if (!ResolvePath(pattern, &native)) return false;
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) {
      SetLastError(OpenError(errno, native));
      return false;
    }
    FindData data;
    size_t native_slash = native.find_last_of('/');
    data.name = native_slash == std::string::npos ? native : native.substr(native_slash + 1);
    FillAttributes(st, &data.attributes);
    found->push_back(std::move(data));
    return true;
  }
  std::string native_folder = ".";
  if (!folder.empty() && !ResolvePath(folder, &native_folder)) return false;
  DIR* dir = ::opendir(native_folder.c_str());
  if (dir == nullptr) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? kErrorPathNotFound : MapErrno(errno));
    return false;
  }
  std::u16string folded_mask = Folded(mask == "*.*" ? std::string("*") : mask);
  while (struct dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    if (!WildcardMatch(folded_mask, Folded(name))) continue;
    struct stat st;
    std::string full = native_folder + (native_folder.back() == '/' ? "" : "/") + name;
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
    FindData data;
    data.name = name;
    FillAttributes(st, &data.attributes);
    found->push_back(std::move(data));
  }
  ::closedir(dir);
  if (found->empty()) {
    SetLastError(kErrorFileNotFound);
    return false;
  }
  std::sort(found->begin(), found->end(), [](const FindData& a, const FindData& b) { return a.name < b.name; });
  return true;
}

std::string HandlePath(FileHandle handle) {
  std::shared_ptr<Entry> entry = Lookup(handle);
  return entry ? entry->path : std::string();
}

std::string OpenFilePath(FileHandle handle) {
  std::shared_ptr<Entry> entry = Lookup(handle);
  if (!entry) {
    SetLastError(kErrorInvalidHandle);
    return std::string();
  }
  return "/proc/self/fd/" + std::to_string(entry->fd);
}

PathKind GetPathKind(const std::string& path) {
  std::string native;
  if (!ResolvePath(path, &native)) return PathKind::kMissing;
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) {
    SetLastError(OpenError(errno, native));
    return PathKind::kMissing;
  }
  return S_ISREG(st.st_mode) ? PathKind::kRegularFile : PathKind::kOther;
}

bool IsFileOfHandle(const std::string& path, FileHandle handle) {
  std::shared_ptr<Entry> entry = Lookup(handle);
  std::string native;
  if (!entry || !ResolvePath(path, &native)) return false;
  std::lock_guard<std::mutex> lock(entry->mutex);
  struct stat by_name, by_handle;
  if (::lstat(native.c_str(), &by_name) != 0 || ::fstat(entry->fd, &by_handle) != 0) return false;
  return by_name.st_dev == by_handle.st_dev && by_name.st_ino == by_handle.st_ino;
}

bool SameFile(const std::string& a, const std::string& b) {
  FileIdentity identity_a, identity_b;
  return GetFileIdentity(a, &identity_a) && GetFileIdentity(b, &identity_b) && identity_a == identity_b;
}

bool KeepOwnerAndGroupOf(const std::string& path, const std::string& model) {
  std::string native, native_model;
  if (!ResolvePath(path, &native) || !ResolvePath(model, &native_model)) return false;
  struct stat wanted;
  if (::stat(native_model.c_str(), &wanted) != 0) {
    SetLastError(OpenError(errno, native_model));
    return false;
  }
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    SetLastError(OpenError(errno, native));
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && (st.st_uid != wanted.st_uid || st.st_gid != wanted.st_gid) &&
      ::fchown(fd, wanted.st_uid, wanted.st_gid) != 0)
    ok = st.st_gid == wanted.st_gid || ::fchown(fd, static_cast<uid_t>(-1), wanted.st_gid) == 0;
  if (!ok) SetLastErrorFromErrno(errno == 0 ? EPERM : errno);
  ::close(fd);
  return ok;
}

bool RestrictToGroupOf(FileHandle handle, const std::string& model) {
  std::shared_ptr<Entry> entry = Lookup(handle);
  if (!entry) return false;
  std::string native_model;
  struct stat guarded;
  const bool have_model = ResolvePath(model, &native_model) && ::stat(native_model.c_str(), &guarded) == 0;
  std::lock_guard<std::mutex> lock(entry->mutex);
  struct stat st;
  if (::fstat(entry->fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  if (st.st_nlink > 1) {
    SetLastError(kErrorCantAccessFile);
    return false;
  }
  const uid_t me = ::geteuid();
  if (me == 0 || st.st_uid == me) {
    if (have_model && st.st_gid != guarded.st_gid) {
      // Not in that group: the file keeps its group.
      const int given = ::fchown(entry->fd, static_cast<uid_t>(-1), guarded.st_gid);
      (void)given;
    }
    if ((st.st_mode & 07777) != 0660) ::fchmod(entry->fd, 0660);
    ::fstat(entry->fd, &st);
  }
  if ((st.st_mode & 0007) != 0) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  return true;
}

bool GetFileLinkCount(FileHandle handle, uint32_t* links) {
  std::shared_ptr<Entry> entry = Lookup(handle);
  if (!entry) return false;
  std::lock_guard<std::mutex> lock(entry->mutex);
  struct stat st;
  if (::fstat(entry->fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  *links = static_cast<uint32_t>(st.st_nlink);
  return true;
}

std::string GetTempPath() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder == "/" ? folder : folder + "/";
}

std::string CreateUniqueSharedFile(const std::string& folder, const std::string& prefix) {
  std::string start;
  if (!TempNameStart(folder, prefix, &start)) return std::string();
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    uint64_t bits = 0;
    if (::getentropy(&bits, sizeof bits) != 0) bits = static_cast<uint64_t>(::getpid()) * 2654435761u + attempt;
    std::string name = start;
    for (int i = 0; i < 6; ++i, bits /= 36) name += kDigits[bits % 36];
    name += ".tmp";
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) {
      SetLastError(OpenError(errno, name));
      return std::string();
    }
  }
  SetLastError(kErrorFileExists);
  return std::string();
}

std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix) {
  std::string path;
  FileHandle handle = CreateTempFile(folder, prefix, kFileAttributeNormal, &path);
  if (handle == kInvalidFileHandle) return std::string();
  CloseHandle(handle);
  return path;
}

bool CreateDirectory(const std::string& path) {
  std::string native;
  if (!ResolvePath(path, &native)) return false;
  if (::mkdir(native.c_str(), 0777) != 0) {
    int err = errno;
    SetLastError(err == EEXIST ? kErrorAlreadyExists : err == ENOENT ? kErrorPathNotFound : MapErrno(err));
    return false;
  }
  return true;
}

bool RemoveDirectory(const std::string& path) {
  std::string native;
  if (!ResolvePath(path, &native)) return false;
  if (::rmdir(native.c_str()) != 0) {
    int err = errno;
    SetLastError(err == ENOTEMPTY || err == EEXIST ? kErrorDirNotEmpty
                 : err == ENOTDIR                  ? kErrorDirectory
                                                   : OpenError(err, native));
    return false;
  }
  return true;
}

bool ForceDirectories(const std::string& path) {
  std::string native;
  if (!ResolvePath(path, &native)) return false;
  struct stat st;
  if (::stat(native.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    SetLastError(kErrorDirectory);
    return false;
  }
  // Every prefix that ends before a "/" (the root excluded), then the whole path.
  for (size_t i = 1; i <= native.size(); ++i) {
    if (i < native.size() && native[i] != '/') continue;
    if (native[i - 1] == '/') continue;
    std::string prefix = native.substr(0, i);
    if (::mkdir(prefix.c_str(), 0777) == 0 || errno == EEXIST) continue;
    SetLastError(errno == ENOENT ? kErrorPathNotFound : errno == ENOTDIR ? kErrorDirectory : MapErrno(errno));
    return false;
  }
  if (::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(kErrorDirectory);
    return false;
  }
  return true;
}

}  // namespace platform
