// A plain file that a program keeps beside a shared file of its own (the
// record engine's rollback journal beside an index file).
//
// It is not one of the system's shared files: no share modes, no byte-range
// locks, no mandatory-lock probes; whoever writes it holds a lock of its
// own protocol that excludes every other writer. It lies in a folder others
// may write, so anything may be under its name: a link, a folder, a file
// with a second name, a file someone planted there to read or change what
// is written into it later.
//
// Its folder is opened by the folder toolkit (platform/shared_folder.h):
// a link on the way is followed only when trusted, and a program running
// as root takes every step there (open, create, removal) with the rights
// of the installation's user and the folder's group only.
//
// Writing: what is under the name is looked at by path first (no link
// followed) and opened for writing only when it is a regular file of one
// name, that very file then opened through its path descriptor: a FIFO or
// device there is never opened. The file is written only when this program
// made it, or when
// another writer of the file beside it made it and keeps it open now (a
// file of one name whose owner may write that file, which grants writing to
// nobody who may not, access control lists on either judged by their
// entries: JudgeSideFile, platform/file_rights.h; and whose presence byte
// below is held). Anything else
// under the name is removed relative to a descriptor of the folder and a
// new file made in its place with O_EXCL and O_NOFOLLOW; it takes the
// permission bits of the file beside (read and write only) and its group,
// and when it cannot have that group, none of the group's bits (nor the
// group's write where the list of the file beside gives its group none): so it grants
// nobody more than the file beside does. Its rights are set through the
// descriptor. Reading: opened without following a link, and only as a
// regular file of one name (anything else counts as missing); whether its
// author could have written what it describes is the reader's question
// (Rights, platform/file_rights.h).
//
// Whoever holds it open for writing holds a shared lock on a byte far beyond
// its content (an OFD lock: it goes with the descriptor, also when the
// process dies), and RemoveUnused removes the file only while it takes that
// byte exclusively: never from under a program that keeps it open.
//
// Failures set the thread's last error (platform/win/win_error.h). One object is
// used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_rights.h"

namespace platform {

class SideFile {
 public:
  SideFile() = default;
  ~SideFile();
  SideFile(const SideFile&) = delete;
  SideFile& operator=(const SideFile&) = delete;

  // Opens the file (a native path) for reading and writing, made anew
  // unless it is one to share (see above); `beside` holds the rights of the
  // file it lies beside. A remover that holds it is waited for, at most the
  // dead-lock time-out (60001 ms of the scaled clock). False when it cannot
  // be had.
  bool OpenForWriting(const std::string& native, const FileRights& beside);
  // Removes the file when nobody holds it open for writing and `may_go`
  // (asked while nobody can open it for writing) agrees. True when it is
  // gone (or was not there).
  template <typename MayGo>
  static bool RemoveUnused(const std::string& native, MayGo may_go) {
    Removal removal;
    if (!LockForRemoval(native, &removal)) return false;
    const bool go = removal.fd < 0 || may_go();
    return FinishRemoval(&removal, go);
  }
  // Opens an existing file for reading only: false (2) when missing or not
  // a regular file of a single name.
  bool OpenForReading(const std::string& native);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();
  // The rights of the file open (owner, group, mode, links).
  bool Rights(FileRights* rights) const;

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
  // RemoveUnused's halves: the folder and the file opened and the file's
  // byte taken exclusively (fd -1: no file), then the file removed (when
  // go) and both let go.
  struct Removal {
    int folder = -1;
    int fd = -1;
    std::string name;
  };
  static bool LockForRemoval(const std::string& native, Removal* removal);
  static bool FinishRemoval(Removal* removal, bool go);

  int fd_ = -1;
};

}  // namespace platform
