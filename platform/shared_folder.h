// Steps on the files of one folder that other users may write (a data
// folder shared by the users of an installation), made on what was opened
// or made there, never again on a name.
//
// Anyone who may write such a folder may rename, remove or put anything
// under any name there at any moment: a link in place of a file this
// program just made, a second name (hard link) of a file elsewhere, a FIFO.
// A program that looks a name up twice (create it, then change its mode by
// name; check it, then move it by name) may act on something else the
// second time. So a SharedFolder opens the folder once, without following a
// link as its last part, and every step below goes through that
// descriptor:
//
// - a new file is created exclusively (O_EXCL) without following a link,
//   mode 0600 while it is written; its content, permission bits, times,
//   owner and group are given through its own descriptor (fchmod,
//   futimens, fchown), so nothing outside the folder is ever changed;
// - moves and removals are renameat/unlinkat relative to the folder;
// - a file this program made is known by its identity (device and inode):
//   a move of it checks, before and after the rename, that the name is the
//   regular file of that identity with a single name (a stranger moved
//   into place instead is moved back, or removed when that fails: it is
//   only an entry the other user could remove himself), and fails
//   otherwise.
//
// Share modes hold as for every file of the layer (platform/file.h): a
// move fails with 32 while another handle holds the file without delete
// sharing.
//
// Files are named by paths as ResolvePath takes them (Windows form or
// native); each must lie directly in the folder (else 161). A name that
// exists is used as spelled on disk; the name of a new file as given.
// Failures set the thread's last error (platform/win_error.h). One object
// is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/ipc/file_identity.h"

namespace platform {

class SharedFolder {
 public:
  SharedFolder() = default;
  ~SharedFolder();
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;

  // Opens the folder, as the installation names it (the links on the way
  // to it followed once: only who may write a folder above it can put one
  // there), with O_NOFOLLOW on its real path; a missing folder fails with 3.
  bool Open(const std::string& folder);
  bool IsOpen() const { return fd_ >= 0; }

  // Copies the regular file `from` (a link, FIFO or device fails with
  // 1920) into the new file `to` (80 when a name is there). The source is
  // read as it stands, also while another program holds it. The copy gets
  // the source's permission bits and times and, as far as this user may,
  // its owner and group (else the group alone). Answers the copy's
  // identity in *made; a copy that failed half way is removed again.
  bool CopyFile(const std::string& from, const std::string& to, FileIdentity* made);

  // What `path` is, a link not followed: nothing (kMissing), a regular
  // file with its identity and number of names, or anything else.
  struct Look {
    PathKind kind = PathKind::kMissing;
    FileIdentity identity;
    uint64_t links = 0;
  };
  bool LookAt(const std::string& path, Look* look) const;

  // Whether `path` names the regular file of that identity, with a single
  // name.
  bool Holds(const std::string& path, const FileIdentity& identity) const;

  // Renames `from` to `to` without ever replacing (183 when `to` exists).
  // 2 when `from` is missing, 32 while another handle holds it without
  // delete sharing. With `expected`, `from` must be the regular file of
  // that identity with a single name, before and after the rename; else
  // nothing is moved (or what was moved in its place is moved back) and
  // the move fails with 1920.
  bool Move(const std::string& from, const std::string& to, const FileIdentity* expected = nullptr);

  // Removes `path` itself (a link, never what it names); with `expected`
  // only the regular file of that identity (else 1920). 2 when missing.
  bool Remove(const std::string& path, const FileIdentity* expected = nullptr);

 private:
  // The entry name of a path in this folder (above); false (161) when it
  // lies elsewhere.
  bool EntryOf(const std::string& path, std::string* entry) const;
  bool EntryHolds(const std::string& entry, const FileIdentity& identity) const;

  int fd_ = -1;
  std::string native_;
};

}  // namespace platform
