// Machine-wide named objects: shared memory, named mutexes, liveness marks.
//
// Windows names a file mapping or a mutex in one machine-wide name space and
// frees it with the last handle. POSIX shared memory (shm_open) persists until
// it is unlinked, and POSIX has no named mutex at all. This layer gives the
// engine what it relies on:
//
// - Where: in the objects folder, else in its fall-back /dev/shm
//   (platform/ipc/object_folder.h), each object a file of its name there.
//   The objects of a file's scope lie where this process holds the place of
//   that file (platform/ipc/object_place.h: decided once per file, so that
//   all programs of the file meet there), else where objects live now.
//   In the objects folder nobody outside the installation removes or
//   replaces an object while programs map it; in the fall-back RemoveIPC or a
//   clean-up may, and StillNamed tells a program so.
// - Names: "/" + namespace + "_" + name ("/" in the name becomes "_"); a
//   mutex of its own adds ".mutex" (marks live in a shared memory's file,
//   LivenessMarks::OpenOn). The namespace and the
//   group of the objects are their scope (MachineObjectScope): the objects
//   that guard a shared file take the scope of that file - a namespace made
//   of its device and inode, so that every program and user that works on
//   that file meets the same objects whatever its platform root, and files
//   in other folders (parallel tests) never meet - and its group, so that
//   every user of an installation's group can use them. The default scope is
//   the platform root's namespace (platform/root.h) and the creator's group.
// - Whose: an object this process makes gets mode 0660 (whatever the umask)
//   and the scope's group; a creator that may not give it that group removes
//   it again and fails. An existing object is opened without following a
//   link and used only when it is a regular file of one name (a second name,
//   a hard link to a data file, would make the engine write into that
//   file), of mode 0660 and of the scope's group - which only the group's
//   members and root can give a file, so its owner is one of them - or, in a
//   scope without a group, when it belongs to this user or root. Anything
//   else (an object another local user made first, which that user could
//   read, change or lock) is refused, never used: the open fails with last
//   error 5 and ObjectRefusal() names the object and the cause. Checked when
//   an object is opened, never again while it is mapped.
// - Left-over objects: nothing removes an object when its file goes, and a
//   later file may get the same device and inode (in a folder of another
//   group); and a data folder given to another group (chgrp -R) leaves its
//   files' objects with the old group. An object of a file's scope that
//   would be refused, a regular file of one name, is removed and made anew
//   when it was made before the file (birth times, where both file systems
//   tell them: it belongs to an earlier file), or when its group is not the
//   file's and nobody can be using it (no other program holds the file,
//   object_place.h, and this process has not mapped it). Removed one remover
//   at a time (the file's removal lock, else a lock on the object's byte 0)
//   and only while its name still names it, so two openers never remove
//   each other's new object. One it may not remove (the sticky /dev/shm,
//   another user's) or that programs still use is refused as above.
// - Waits: none on an object lasts longer than kObjectWaitLimit.
// - SharedMemory: the object's file mapped, grown to the asked size by every
//   opener before it maps (so nobody maps a short object and faults),
//   zero-filled when new.
// - NamedMutex: a process-shared robust pthread mutex in its lock file
//   (mapped; the folder is a memory file system), plus an in-process mutex.
//   Uncontended, a wait and a release make no system call. A holder that
//   dies leaves it to the next waiter, which acquires it (EOWNERDEAD). Waits
//   poll with a short real pause on the scaled clock of platform/clock.h;
//   nothing spins.
// - LivenessMarks: one byte per slot of a shared table, OFD-locked by the
//   process that holds the slot. The kernel drops the lock when the holder
//   dies, so a slot whose mark nobody holds belongs to a dead process and may
//   be reclaimed. A process never sees its own marks through HeldElsewhere:
//   it must remember which slots it holds.
// - WaitWhileEqual / WakeAllWaiting: a futex on a word of shared memory, so a
//   waiter sleeps until the holder clears the word instead of polling.
//
// All descriptors are close-on-exec. Failures set the thread's last error
// (platform/win/win_error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/ipc/file_identity.h"

namespace platform {

// Where machine-wide objects live and whom they belong to.
struct MachineObjectScope {
  std::string name_space;  // "" for the default objects
  FileIdentity file;       // a file's scope: the file (device and inode 0 for the default objects)
  int64_t group = -1;      // the group new objects take; -1: the creator's
  int64_t file_birth_ns = 0;  // a file's scope: when the file was made (0: not known)
  bool operator==(const MachineObjectScope&) const = default;
};

// The longest wait on a machine-wide object (milliseconds of the scaled
// clock): the record engine's dead-lock time-out.
constexpr uint32_t kObjectWaitLimit = 60001;

// Why this thread's last open of an object refused an existing one ("Objekt
// <file> nicht verwendet: <cause>", UTF-8); "" when that open did not refuse.
std::string ObjectRefusal();

// The platform root's scope: its namespace, the creator's group.
MachineObjectScope DefaultObjectScope();
// The scope of the objects that guard the file of that (Windows-form or
// native) path: namespace "d<device>i<inode>" (hexadecimal), the file's
// group. False (2 or 3) when the file does not exist.
bool SharedFileObjectScope(const std::string& path, MachineObjectScope* scope);
// The same scope from a file's identity (its birth time too) and the group
// its objects take (-1: the creator's).
MachineObjectScope FileObjectScope(const FileIdentity& file, int64_t group);

// The POSIX object name of a machine-wide name ("/" + namespace + "_" +
// name, or "/" + name in the empty namespace); empty when the name is empty
// or too long (last error 206).
std::string MachineObjectName(const std::string& name, const MachineObjectScope& scope = DefaultObjectScope());

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory() { Close(); }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Opens the object of that name, creating it when missing (see "Whose"
  // above), and maps `size` bytes for reading and writing. With
  // keep_descriptor its file stays open (Descriptor), for a mutex or marks
  // that live in the same object (NamedMutex::OpenIn, LivenessMarks::OpenOn).
  bool Open(const std::string& name, size_t size, const MachineObjectScope& scope = DefaultObjectScope(),
            bool keep_descriptor = false);
  void Close();
  void* View() const { return view_; }
  size_t Size() const { return size_; }
  // Whether this Open created the object.
  bool Created() const { return created_; }
  // Whether the memory mapped is still the object of its name, the one
  // every later Open meets. In the objects folder always (nobody removes an
  // object there while programs run; no system call); in the fall-back
  // false once it was removed (systemd-logind's RemoveIPC, a clean-up),
  // even when an object of that name was made again: one stat of the name,
  // false when it cannot be told.
  bool StillNamed() const;
  // Whether the object lies in the fall-back, where it can be removed while
  // it is mapped.
  bool Removable() const { return removable_; }
  // The object's file, and its descriptor when kept (else -1).
  const std::string& File() const { return file_; }
  int Descriptor() const { return fd_; }

 private:
  void* view_ = nullptr;
  size_t size_ = 0;
  int fd_ = -1;
  bool created_ = false;
  bool removable_ = false;
  // The object's file and the device and inode it had.
  std::string file_;
  FileIdentity identity_;
};

class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex() { Close(); }
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // The bytes of a mutex inside another object (OpenIn).
  static constexpr size_t kBlockSize = 64;

  // Opens (creating when missing) the mutex of that name; waits at most
  // kObjectWaitLimit for another opener that initialises it.
  bool Open(const std::string& name, const MachineObjectScope& scope = DefaultObjectScope());
  // The mutex in the kBlockSize bytes at `offset` (a multiple of 8) of the
  // memory, opened with its descriptor kept: one object with what it guards,
  // made and removed with it, so that nobody can meet the one without the
  // other. Initialised by its first opener under a lock on byte 0 of the
  // memory's file (waited for at most kObjectWaitLimit).
  bool OpenIn(const SharedMemory& memory, size_t offset);
  // Releases the mutex when owned and closes it.
  void Close();
  // Waits at most `milliseconds` of the scaled clock; true when this object
  // owns the mutex now (false with last error 258 on time-out). Not recursive.
  bool Wait(uint32_t milliseconds);
  // Fails with 288 when this object does not own the mutex.
  bool Release();
  bool Owned() const { return owned_; }

 private:
  void* block_ = nullptr;  // the mutex's bytes
  bool mapped_ = false;    // block_ is a mapping of the mutex's own file
  bool owned_ = false;
  std::timed_mutex in_process_;
};

class LivenessMarks {
 public:
  LivenessMarks() = default;
  ~LivenessMarks() { Close(); }
  LivenessMarks(const LivenessMarks&) = delete;
  LivenessMarks& operator=(const LivenessMarks&) = delete;

  // The marks on the file of the memory, opened with its descriptor kept:
  // one object with the table they belong to.
  bool OpenOn(const SharedMemory& memory);
  void Close();
  // Takes a free mark of first .. first + count - 1, trying them in turn
  // from a place chosen by the process id (so that processes seldom try the
  // same ones); answers its index, or -1 (33) when every one is held.
  int64_t TakeAny(uint32_t first, uint32_t count);
  // Whether another open mark file (any process) holds mark `index`.
  bool HeldElsewhere(uint32_t index) const;
  // Holds marks first .. first + count - 1 shared with others (each is then
  // held elsewhere for every other open mark file) until Close; false (the
  // platform's error) when another holds one of them alone.
  bool HoldShared(uint32_t first, uint32_t count);
  // Whether another open mark file holds any mark of first .. first + count - 1.
  bool AnyHeldElsewhere(uint32_t first, uint32_t count) const;

 private:
  int fd_ = -1;
};

// Pauses on this processor for about `pauses` short spin pauses (tens of
// nanoseconds each) and answers true; on a machine with one processor it
// answers false at once (the holder awaited cannot run meanwhile).
bool PauseOnProcessor(uint32_t pauses);

// The pause after a failed attempt of a retry loop: the first attempts only
// yield the processor (a short lock is usually let go within them), later
// ones sleep about a millisecond (PauseBetweenAttempts). Never spins.
void PauseAfterFailedAttempt(uint32_t attempt);

// Sleeps while *address equals expected, at most max_real_microseconds of
// real time, or until WakeAllWaiting is called on the address (in any process
// that maps the same shared memory). Spurious returns are possible.
void WaitWhileEqual(const int32_t* address, int32_t expected, uint32_t max_real_microseconds);
void WakeAllWaiting(const int32_t* address);

// Polls *address on this processor while it equals expected, at most
// max_real_microseconds of real time; answers whether it changed. For waits
// that usually end within microseconds (another process's short hold), where
// going to sleep and being woken costs more than the wait itself. On a
// machine with one processor it answers false at once: the holder cannot
// run while we poll.
bool SpinWhileEqual(const int32_t* address, int32_t expected, uint32_t max_real_microseconds);

}  // namespace platform
