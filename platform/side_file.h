// A plain file that a program keeps beside a shared file of its own (the
// record engine's rollback journal beside an index file).
//
// It is not one of the system's shared files: no share modes, no byte-range
// locks, no mandatory-lock probes; whoever writes it holds a lock of its
// own protocol that excludes every other writer. Since others may have
// planted anything under its name, it is opened by its native path without
// following a link, and only as a regular file with a single name: a link,
// a folder, a device, a file with a second name elsewhere, or one this user
// may not write is never written through. When writing, such a thing is
// removed and a new file made in its place (the caller knows the old
// content to be of no use); when reading, it counts as missing.
//
// A new file takes the permission bits (read and write only) and the group
// of the file it lies beside, so that every user who may write that one may
// write this one too.
//
// Whoever holds it open for writing holds a shared lock on a byte far beyond
// its content (an OFD lock: it goes with the descriptor, also when the
// process dies), and RemoveUnused removes the file only while it takes that
// byte exclusively: never from under a program that keeps it open.
//
// Failures set the thread's last error (platform/win_error.h). One object is
// used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class SideFile {
 public:
  SideFile() = default;
  ~SideFile();
  SideFile(const SideFile&) = delete;
  SideFile& operator=(const SideFile&) = delete;

  // Opens the file (a native path) for reading and writing, made when
  // missing (see above); `beside` is the native path of the file whose
  // permission bits and group a new one takes. A remover that holds it is
  // waited for, at most the dead-lock time-out (60001 ms of the scaled
  // clock). False when it cannot be had.
  bool OpenForWriting(const std::string& native, const std::string& beside);
  // Removes the file when nobody holds it open for writing and `may_go`
  // (asked while nobody can open it for writing) agrees. True when it is
  // gone (or was not there).
  template <typename MayGo>
  static bool RemoveUnused(const std::string& native, MayGo may_go) {
    int fd = -1;
    if (!LockForRemoval(native, &fd)) return false;
    const bool go = fd < 0 || may_go();
    return FinishRemoval(native, fd, go);
  }
  // Opens an existing file for reading only: false (2) when missing or not
  // a regular file of a single name.
  bool OpenForReading(const std::string& native);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // A block of bytes to write.
  struct Bytes {
    const void* data;
    size_t size;
  };
  // Writes the blocks one after the other at the offset, in as few system
  // calls as the system allows (one for up to 1024 blocks). False unless all
  // were written.
  bool WriteAt(int64_t offset, const std::vector<Bytes>& blocks);
  // Reads exactly `size` bytes at the offset; false when fewer came.
  bool ReadAt(int64_t offset, void* buffer, size_t size);
  // The size, -1 on failure.
  int64_t Size();

 private:
  // RemoveUnused's halves: the file opened and its byte taken exclusively
  // (*fd -1: no file), then removed (when go) and let go.
  static bool LockForRemoval(const std::string& native, int* fd);
  static bool FinishRemoval(const std::string& native, int fd, bool go);

  int fd_ = -1;
};

}  // namespace platform
