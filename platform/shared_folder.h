// Steps on the files of a folder that other users may write (a data
// folder shared by the users of an installation, its TMPUpdate, the machine
// folder), made on what was opened or made there, never again on a name.
// Every file step a program takes in such a folder goes through here.
//
// Anyone who may write such a folder may rename, remove or put anything
// under any name there at any moment: a link in place of a file this
// program just made, a second name (hard link) of a file elsewhere, a FIFO
// or a device node. A program that looks a name up twice (create it, then
// change its mode by name; check it, then move it by name) may act on
// something else the second time. So a SharedFolder opens the folder once
// and every step below goes through that descriptor:
//
// - The folder is reached from "/" one part at a time (FolderWalk below): a
//   link on the way is followed only when it is trusted: owned by root or
//   by the owner of the folder that holds it, or lying in a folder nobody
//   but its owner may write (the kernel's rule for links in sticky
//   folders, extended to folders a group may write), so that an
//   administrator's own links keep working. The same rule holds for a link
//   at the file itself; any other link fails with 681.
// - A file is looked at by path (O_PATH) before it is opened: anything but
//   a regular file (FIFO, device, socket, folder) fails with 1920 and is
//   never opened for reading or writing, so nothing blocks and no device
//   is touched.
// - A file with a second name (a hard link) fails with 1920 where the step
//   writes, moves or changes it (an open with write access, a truncation,
//   a move); reading it is allowed.
// - A new file is created exclusively (O_EXCL) without following a link;
//   its content, permission bits, times, owner and group are given through
//   its own descriptor (fchmod, futimens, fchown). A copy never carries the
//   set-user-ID, set-group-ID or sticky bits.
// - Moves and removals are renameat/unlinkat relative to the folder.
// - A file this program made is known by its identity (device and inode):
//   a move of it checks, before and after the rename, that the name is the
//   regular file of that identity with a single name (a stranger moved
//   into place instead is moved back, or removed when that fails: it is
//   only an entry the other user could remove himself), and fails
//   otherwise.
//
// Root's rights stay out of such folders. A program running as root (its
// effective user 0) takes each step in a shared folder (see Shared) with
// the rights of the installation's own unprivileged user (platform/
// site_user.h) and the folder's group only: for the step, on the calling
// thread alone, its file-system user and group are switched to them and
// its supplementary groups dropped (setfsuid, setfsgid, setgroups as raw
// system calls, which act on the calling thread only), and switched back
// after it. So a name a member of the group planted leads nowhere a member
// could not reach himself. Reads and writes through an open descriptor are
// never switched: they cost nothing more. When that user is not set up,
// root refuses every step in a shared folder (5) and says once per folder
// on stderr what to set.
//
// Share modes hold as for every file of the layer (platform/file.h): a
// move fails with 32 while another handle holds the file without delete
// sharing; OpenFile takes them as CreateFile does.
//
// Files are named by paths as ResolvePath takes them (Windows form or
// native); each must lie directly in the folder (else 161). A name that
// exists is used as spelled on disk; the name of a new file as given.
// Failures set the thread's last error (platform/win/win_error.h). One object
// is used by one thread at a time.
#pragma once


#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/ipc/file_identity.h"

struct stat;

namespace platform {

class SharedFolder {
 public:
  SharedFolder() = default;
  ~SharedFolder();
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;

  // Opens the folder, as the installation names it, by the walk above (a
  // link on the way followed only when trusted, else 681); a missing
  // folder fails with 3.
  bool Open(const std::string& folder);
  // Opens the folder that holds `path` (its last part the file's name).
  bool OpenFolderOf(const std::string& path);
  // Opens the folder the first `count` of `parts` name below the folder
  // `base` (open), one part at a time, following no link at all (for
  // folders whose every part must be the installation's own: an update's
  // items). A missing part fails with 3, a link with 681, a file where a
  // folder belongs with 267; with count 0 this is `base` again.
  bool OpenBelow(const SharedFolder& base, const std::vector<std::string>& parts, size_t count);
  bool IsOpen() const { return fd_ >= 0; }
  // The folder's native path as opened.
  const std::string& Native() const { return native_; }
  // Whether the folder's name, walked again as Open walks it, still leads
  // to the folder held: it was neither renamed away nor swapped for a link
  // (or another folder) since.
  bool StillNamed() const;
  // The names of the folder's entries ("." and ".." aside), read through
  // the folder held, in a step with its rights; false with the last error
  // set.
  bool Names(std::vector<std::string>* names) const;
  // The folder's descriptor (an O_PATH descriptor of the folder: for
  // openat-style calls of the layer only); -1 when not open.
  int Descriptor() const { return fd_; }

  // Whether users other than the folder's owner may write it: its group or
  // everybody has the write bit, or (for a program running as root) it
  // belongs to another user than root. Root's steps in such a folder take
  // the installation user's rights (above).
  bool Shared() const { return shared_; }
  // The folder's owner and group.
  uint32_t Owner() const { return owner_; }
  uint32_t Group() const { return group_; }

  // CreateFile (platform/file.h) for the file `path` directly in the
  // folder: the same access, share modes, dispositions and flags and the
  // same last errors, and besides, as told above: a link at the name is
  // followed only when trusted, else 681 and nothing is opened, made or
  // truncated; anything but a regular file fails with 1920 without being
  // opened for reading or writing; a file with a second name fails with
  // 1920 when write access is asked; a new file is made with O_EXCL (mode
  // 0666 less the umask, as CreateFile makes it). The handle's path is the
  // native path of the file in the folder.
  FileHandle OpenFile(const std::string& path, uint32_t access, uint32_t share_mode, uint32_t disposition,
                      uint32_t flags_and_attributes);

  // OpenFile for reading a file the program takes its settings from (an
  // ini file, a registry hive): an existing file, read access, the same
  // checks (a link that is not trusted fails with 681, anything but a
  // regular file with 1920, at once and without blocking). A program
  // running as root in a shared folder reads with the installation user's
  // rights where that user is set up. Where it is not (a machine before its
  // setup), the read is not refused: root reads with its own rights, but
  // only a file the folder's group may read by its bits (the group's read
  // bit when the file belongs to the folder's group, else everybody's);
  // anything else fails with 5, so that nothing only root may read is ever
  // taken in from a name a member put there.
  FileHandle OpenSettingsFile(const std::string& path, uint32_t share_mode);

  // A plain descriptor of the file `path` directly in the folder, for
  // files that are no shared files of the layer (no share modes, no
  // handle): `flags` as for open(2) (O_CLOEXEC, O_NOCTTY are added).
  // With O_CREAT the file is made anew only (O_EXCL is added) with `mode`
  // (less the umask); without, as OpenFile opens an existing file (trusted
  // links only, regular files only, and with O_WRONLY/O_RDWR/O_TRUNC only
  // a file of one name). Answers -1 with the last error set.
  int OpenDescriptor(const std::string& path, int flags, uint32_t mode = 0600);

  // Makes a new, empty, uniquely named file "<prefix>XXXXXX.tmp" in the
  // folder exclusively with `mode` (less the umask) and answers its native
  // path; empty (last error set) on failure. Not held open.
  std::string CreateUniqueFile(const std::string& prefix, uint32_t mode);

  // Copies the regular file `from` (a link, FIFO or device fails with
  // 1920) into the new file `to` (80 when a name is there). The source is
  // read as it stands, also while another program holds it. The copy gets
  // the source's permission bits (never set-user-ID, set-group-ID or
  // sticky) and times and, as far as this user may, its owner and group
  // (else the group alone). Answers the copy's identity in *made; a copy
  // that failed half way is removed again.
  bool CopyFile(const std::string& from, const std::string& to, FileIdentity* made);

  // What `path` is, a link not followed: nothing (kMissing), a regular
  // file with its identity and number of names, or anything else.
  struct Look {
    PathKind kind = PathKind::kMissing;
    FileIdentity identity;
    uint64_t links = 0;
    bool link = false;  // kOther: a symbolic link
  };
  bool LookAt(const std::string& path, Look* look) const;

  // Whether `path` names the regular file of that identity, with a single
  // name.
  bool Holds(const std::string& path, const FileIdentity& identity) const;

  // Renames `from` to `to` without ever replacing (183 when `to` exists).
  // 2 when `from` is missing, 32 while another handle holds it without
  // delete sharing, 1920 for a regular file with a second name. With
  // `expected`, `from` must be the regular file of that identity with a
  // single name, before and after the rename; else nothing is moved (or
  // what was moved in its place is moved back) and the move fails with
  // 1920.
  bool Move(const std::string& from, const std::string& to, const FileIdentity* expected = nullptr);

  // Removes `path` itself (a link, never what it names); with `expected`
  // only the regular file of that identity (else 1920). 2 when missing.
  bool Remove(const std::string& path, const FileIdentity* expected = nullptr);

  // The entry name of a path in this folder (above); false (161) when it
  // lies elsewhere.
  bool EntryOf(const std::string& path, std::string* entry) const;

 private:
  bool EntryHolds(const std::string& entry, const FileIdentity& identity) const;
  // OpenFile; with `own_rights` the step keeps the program's own rights and
  // only a file the folder's group may read is opened (OpenSettingsFile).
  FileHandle OpenChecked(const std::string& path, uint32_t access, uint32_t share_mode, uint32_t disposition,
                         uint32_t flags_and_attributes, bool own_rights);
  // Opens the entry by path (O_PATH), a trusted link followed: answers the
  // descriptor and its stat, or -1 with the last error set (2 when
  // missing, 681 for a link that is not trusted).
  int LookUpEntry(const std::string& entry, struct stat* st) const;
  // Holds the folder opened on fd (its stat st), named native.
  void Adopt(int fd, const std::string& native, const struct stat& st);

  int fd_ = -1;
  std::string native_;
  bool shared_ = false;
  uint32_t owner_ = 0;
  uint32_t group_ = 0;
  uint32_t mode_ = 0;
};

// A step in a folder with the rights it allows (see above): for a program
// running as root in a shared folder, the installation user's and the
// folder's group's, on this thread, until the object ends; else nothing
// changes. Allowed() is false (with 5 as the last error, and the line on
// stderr) when root may not step there. Made around each open, create,
// move, removal or recovery step, never around a read or write. Steps may
// nest: one in a folder that is not shared, inside a step in a shared one,
// has root's own rights for its duration.
class FolderStep {
 public:
  explicit FolderStep(const SharedFolder& folder);
  // The same for a folder open on a descriptor of the caller's (`native`
  // its path, for the refusal's message).
  FolderStep(int folder_fd, const std::string& native);
  ~FolderStep();
  FolderStep(const FolderStep&) = delete;
  FolderStep& operator=(const FolderStep&) = delete;
  bool Allowed() const { return allowed_; }

 private:
  bool allowed_ = true;
  bool switched_ = false;
  uint32_t old_fsuid_ = 0;
  uint32_t old_fsgid_ = 0;
  std::string old_groups_;  // the thread's supplementary groups (gid_t[])

  void Enter(bool shared, uint32_t group, const std::string& native);
};

// Whether a folder (its stat) is shared as SharedFolder::Shared tells.
bool FolderShared(const struct stat& folder);
// Whether the group `folder_group` may read the file (its stat) by its
// permission bits: what root reads of a shared folder without the
// installation's user (SharedFolder::OpenSettingsFile).
bool GroupMayRead(const struct stat& st, uint32_t folder_group);

// Opens the file `path` in its folder as SharedFolder::OpenFile does (the
// folder opened for this one call): what the record engine opens and makes.
FileHandle OpenFileInFolder(const std::string& path, uint32_t access, uint32_t share_mode, uint32_t disposition,
                            uint32_t flags_and_attributes);

// Opens the folder `base` by the walk above (a link on the way followed
// only when trusted, else 681; 3 when missing), then the first `count` of
// `parts` one at a time inside the folder before it, following no link at
// all there (681), for steps that must stay inside `base` (a setup's copies
// and clean-ups). With `create`, a missing part is made first as a folder
// (mode 0777 less the umask), in a step with the rights of the folder that
// holds it (FolderStep: root's take the installation user's in a shared
// one). Answers an O_PATH descriptor of the last folder (the caller closes
// it), or -1 with the last error set: 3 for a missing part, 681 for a link,
// 267 (with `create`; else 3) for a file where a folder belongs.
int OpenFolderBelow(const std::string& base, const std::vector<std::string>& parts, size_t count, bool create);

// ForceDirectories by the walk above: every missing folder of `path` is
// made inside the folder before it, in a step with that folder's rights;
// a link on the way is followed only when trusted (else 681). True when
// the folder is there afterwards; 267 when a part is a file.
bool MakeFolders(const std::string& path);

// Opens the folder the first `count` of `parts` name below the folder open
// on `folder_fd`, one part at a time, following no link at all (for folders
// whose every part must be the installation's own: an update's items).
// Answers its descriptor (the caller closes it), or -1 with errno set:
// ENOENT for a missing part, ELOOP for a link, ENOTDIR for a file where a
// folder belongs.
int OpenFolderBelowNoLinks(int folder_fd, const std::vector<std::string>& parts, size_t count);

// Whether the entry `name` of the folder open on `folder_fd` (a link there
// not followed) is the file open on `fd`: it was neither renamed away nor
// replaced since. The one check of a name against an open file for code
// that works in an open folder.
bool EntryIsFile(int folder_fd, const std::string& name, int fd);

// Whether a link (its stat `link`) found in the folder `folder` (its stat)
// may be followed: owned by root or by the folder's owner, or in a folder
// nobody but its owner may write.
bool LinkTrusted(const struct stat& folder, const struct stat& link);

}  // namespace platform
