#include "platform/shared_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/expected_file.h"
#include "platform/file_growth.h"
#include "platform/file_share_probe.h"
#include "platform/owned_descriptor.h"
#include "platform/path.h"
#include "platform/root.h"
#include "platform/site_user.h"
#include "platform/staged_file.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

// Whether the stat result is the regular file of that identity with a
// single name.
bool IsOnly(const struct stat& st, const FileIdentity& identity) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && FileIdentityOf(st) == identity;
}

// Writes the whole buffer (the growth budget of the full-disk seam
// charged); false with errno set otherwise.
bool WriteAll(int fd, const char* data, size_t size, uint64_t pos) {
  if (ChargeFileGrowth(fd, pos, size) < size) {
    errno = ENOSPC;
    return false;
  }
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Copies the content from one descriptor to the other; false with errno
// set otherwise.
bool CopyContent(int from, int to) {
  std::vector<char> buffer(1 << 16);
  uint64_t pos = 0;
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, buffer.data(), static_cast<size_t>(n), pos)) return false;
    pos += static_cast<uint64_t>(n);
  }
}

// Gives the file open on `fd` what the source `st` has: owner and group
// (as far as this user may, else the group alone), permission bits without
// set-user-ID, set-group-ID and sticky bits, and times.
bool TakeAttributes(int fd, const struct stat& st) {
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
    const int given = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    (void)given;  // not in that group: the copy keeps this user's
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  return ::fchmod(fd, st.st_mode & 0777) == 0 && ::futimens(fd, times) == 0;
}

// The last error of a failed open (2 for a missing file, 3 for a missing
// folder on the way).
uint32_t OpenFailure(int err, bool last) {
  if (err == ENOENT) return last ? kErrorFileNotFound : kErrorPathNotFound;
  if (err == ENOTDIR) return kErrorPathNotFound;
  if (err == ELOOP) return kErrorStoppedOnSymlink;
  return MapErrno(err);
}

std::vector<std::string> PartsOf(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t pos = 0; pos < path.size();) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    if (end > pos && path.compare(pos, end - pos, ".") != 0) parts.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

// The text of the link open by path on `fd`.
bool LinkText(int fd, std::string* text) {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlinkat(fd, "", buffer.data(), buffer.size());
  if (n < 0 || static_cast<size_t>(n) >= buffer.size()) return false;
  text->assign(buffer.data(), static_cast<size_t>(n));
  return true;
}

// The native path of the folder open on `fd` (for messages only).
std::string PathOfDescriptor(int fd) {
  std::vector<char> buffer(4096);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(self.c_str(), buffer.data(), buffer.size());
  return n > 0 && static_cast<size_t>(n) < buffer.size() ? std::string(buffer.data(), static_cast<size_t>(n)) : self;
}

// Makes the folder `name` in the folder open on `dir`, in a step with that
// folder's rights (mode 0777 less the umask); one that is there already
// counts as made. False with the last error set.
bool MakeFolderAt(int dir, const std::string& name) {
  FolderStep step(dir, PathOfDescriptor(dir));
  if (!step.Allowed()) return false;
  if (::mkdirat(dir, name.c_str(), 0777) == 0 || errno == EEXIST) return true;
  SetLastErrorFromErrno(errno);
  return false;
}

// Walks `path` one part at a time, from "/" when it is absolute, else from
// the folder `start` (an open folder, not taken over), each part opened by
// path without following a link; a link is followed only when trusted
// (LinkTrusted), at most `*links_left` of them. With `create`, a missing
// part is made as a folder first (MakeFolderAt). Answers an O_PATH
// descriptor of what `path` names and its stat, or -1 with the last error
// set (681 for a link not trusted).
int Walk(int start, const std::string& path, int* links_left, struct stat* st, bool create = false) {
  int dir = path.empty() || path[0] != '/' ? ::fcntl(start, F_DUPFD_CLOEXEC, 0)
                                           : ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat dir_st;
  if (dir < 0 || ::fstat(dir, &dir_st) != 0) {
    SetLastErrorFromErrno(errno);
    if (dir >= 0) ::close(dir);
    return -1;
  }
  const std::vector<std::string> parts = PartsOf(path);
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    int fd = ::openat(dir, parts[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
      if (!MakeFolderAt(dir, parts[i])) {
        ::close(dir);
        return -1;
      }
      fd = ::openat(dir, parts[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    struct stat fst;
    if (fd < 0 || ::fstat(fd, &fst) != 0) {
      SetLastError(OpenFailure(errno, last));
      if (fd >= 0) ::close(fd);
      ::close(dir);
      return -1;
    }
    if (S_ISLNK(fst.st_mode)) {
      std::string target;
      const bool follow = LinkTrusted(dir_st, fst) && --*links_left >= 0 && LinkText(fd, &target);
      ::close(fd);
      if (!follow) {
        ::close(dir);
        SetLastError(kErrorStoppedOnSymlink);
        return -1;
      }
      for (size_t j = i + 1; j < parts.size(); ++j) target += "/" + parts[j];
      const int result = Walk(dir, target, links_left, st, create);
      ::close(dir);
      return result;
    }
    ::close(dir);
    if (last) {
      *st = fst;
      return fd;
    }
    if (!S_ISDIR(fst.st_mode)) {
      ::close(fd);
      SetLastError(kErrorPathNotFound);
      return -1;
    }
    dir = fd;
    dir_st = fst;
  }
  *st = dir_st;
  return dir;
}

constexpr int kMaxLinks = 40;

// Opens the file open by path on `path_fd` again for reading and/or
// writing (through /proc/self/fd: the very file looked at, never what the
// name names by now). Answers the descriptor or -1 with errno set.
int Reopen(int path_fd, int flags) {
  const std::string self = "/proc/self/fd/" + std::to_string(path_fd);
  return ::open(self.c_str(), flags | O_CLOEXEC | O_NOCTTY);
}

// The refusal of root's steps in a shared folder, once per folder.
void SayRefusal(const std::string& folder, const std::string& why) {
  static std::mutex mutex;
  static std::set<std::string> said;
  std::lock_guard<std::mutex> lock(mutex);
  if (!said.insert(folder).second) return;
  std::fprintf(stderr,
               "Der Ordner „%s“ ist für andere Benutzer beschreibbar; root arbeitet dort nur mit den Rechten "
               "des Benutzers der Installation (%s). Bitte in „%s/%s“ eine Zeile „user=<Benutzer>“ eintragen "
               "(die Datei gehört root, Modus 0644; install-site richtet das ein).\n",
               folder.c_str(), why.c_str(), PlatformRoot().c_str(), kSiteUserFile);
}

}  // namespace

// Descends from the folder open on base_fd through the first `count` of
// `parts`, each by path and without following: a link put in place at any
// moment is looked at itself, never entered. With `create` a missing part
// is made. Answers the last folder's descriptor and its stat in *st, or -1
// with the last error set (3 missing, 681 a link, `not_folder` a file where
// a folder belongs).
int DescendNoLinks(int base_fd, const std::vector<std::string>& parts, size_t count, bool create,
                   uint32_t not_folder, struct stat* st) {
  int dir = ::fcntl(base_fd, F_DUPFD_CLOEXEC, 0);
  if (dir < 0 || ::fstat(dir, st) != 0) {
    SetLastErrorFromErrno(errno);
    if (dir >= 0) ::close(dir);
    return -1;
  }
  for (size_t i = 0; i < count && i < parts.size(); ++i) {
    const char* part = parts[i].c_str();
    if (create && ::fstatat(dir, part, st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
        !MakeFolderAt(dir, parts[i])) {
      ::close(dir);
      return -1;
    }
    const int next = ::openat(dir, part, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    ::close(dir);
    if (next < 0 || ::fstat(next, st) != 0 || !S_ISDIR(st->st_mode)) {
      if (next < 0)
        SetLastError(err == ENOENT ? kErrorPathNotFound : MapErrno(err));
      else
        SetLastError(S_ISLNK(st->st_mode) ? kErrorStoppedOnSymlink : not_folder);
      if (next >= 0) ::close(next);
      return -1;
    }
    dir = next;
  }
  return dir;
}

int OpenFolderBelow(const std::string& base, const std::vector<std::string>& parts, size_t count, bool create) {
  SharedFolder folder;
  if (!folder.Open(base)) return -1;
  struct stat st;
  return DescendNoLinks(folder.Descriptor(), parts, count, create, create ? kErrorDirectory : kErrorPathNotFound,
                        &st);
}

bool MakeFolders(const std::string& path) {
  std::string native;
  if (!ResolvePath(path, &native)) return false;
  if (native.empty() || native[0] != '/') {
    SetLastError(kErrorBadPathName);
    return false;
  }
  int links_left = kMaxLinks;
  struct stat st;
  const int fd = Walk(-1, native, &links_left, &st, /*create=*/true);
  if (fd < 0) {
    if (GetLastError() == kErrorPathNotFound) SetLastError(kErrorDirectory);  // a file on the way
    return false;
  }
  ::close(fd);
  if (S_ISDIR(st.st_mode)) return true;
  SetLastError(kErrorDirectory);
  return false;
}

int OpenFolderBelowNoLinks(int folder_fd, const std::vector<std::string>& parts, size_t count) {
  int dir = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  for (size_t i = 0; dir >= 0 && i < count && i < parts.size(); ++i) {
    const int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    ::close(dir);
    errno = err;
    dir = next;
  }
  return dir;
}

bool EntryIsFile(int folder_fd, const std::string& name, int fd) {
  struct stat by_name, by_fd;
  return ::fstatat(folder_fd, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &by_fd) == 0 &&
         FileIdentityOf(by_name) == FileIdentityOf(by_fd);
}

bool LinkTrusted(const struct stat& folder, const struct stat& link) {
  return link.st_uid == 0 || link.st_uid == folder.st_uid || (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// ---- Root's steps ----------------------------------------------------------

bool FolderShared(const struct stat& folder) {
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (::geteuid() == 0 && folder.st_uid != 0);
}

FolderStep::FolderStep(const SharedFolder& folder) { Enter(folder.Shared(), folder.Group(), folder.Native()); }

FolderStep::FolderStep(int folder_fd, const std::string& native) {
  struct stat st;
  if (::fstat(folder_fd, &st) != 0) {
    allowed_ = false;
    SetLastErrorFromErrno(errno);
    return;
  }
  Enter(FolderShared(st), st.st_gid, native);
}

namespace {

// Root's own credentials on this thread, kept by the outermost step that
// switched them: a step in a folder that is not shared, taken inside
// another's (the recovery of an update in the menu's folder while the
// journal's folder is shared), takes root's rights back for its duration.
// Plain data only: a thread-local with a destructor would keep a library
// that holds this layer (the engine's) from being unloaded.
constexpr int kMaxRootGroups = 256;
struct RootCredentials {
  int depth;
  uint32_t fsuid;
  uint32_t fsgid;
  int group_count;
  gid_t groups[kMaxRootGroups];
  // The installation's user as the outermost step read it (with root's
  // rights: a step inside might not read the setting).
  bool site_known;
  uint32_t site_uid;
  uint32_t site_gid;
};
thread_local RootCredentials t_root;

// The calling thread's credentials for files (the raw calls answer the
// current value when given an invalid one).
uint32_t CurrentFsuid() { return static_cast<uint32_t>(::syscall(SYS_setfsuid, -1)); }
uint32_t CurrentFsgid() { return static_cast<uint32_t>(::syscall(SYS_setfsgid, -1)); }

bool ThreadGroups(std::vector<gid_t>* groups) {
  const int n = ::getgroups(0, nullptr);
  if (n < 0) return false;
  groups->resize(static_cast<size_t>(n));
  return ::getgroups(n, groups->data()) == n;
}

// Sets the thread's credentials for files: raw system calls, since the C
// library's wrappers would change every thread of the process.
bool SetThreadCredentials(uint32_t fsuid, uint32_t fsgid, const std::vector<gid_t>& groups) {
  // With root's file-system user first (its capabilities allow the rest),
  // then the groups, then the user.
  ::syscall(SYS_setfsuid, 0);
  if (::syscall(SYS_setgroups, groups.size(), groups.data()) != 0) return false;
  ::syscall(SYS_setfsgid, fsgid);
  ::syscall(SYS_setfsuid, fsuid);
  return CurrentFsuid() == fsuid && CurrentFsgid() == fsgid;
}

}  // namespace

void FolderStep::Enter(bool shared, uint32_t folder_group, const std::string& native) {
  if (::geteuid() != 0) return;
  if (!shared && t_root.depth == 0) return;  // root's own rights already
  std::vector<gid_t> now;
  if (!ThreadGroups(&now)) {
    allowed_ = false;
    SayRefusal(native, "die Rechte ließen sich nicht wechseln");
    SetLastError(kErrorAccessDenied);
    return;
  }
  uint32_t fsuid = 0, fsgid = 0;
  std::vector<gid_t> groups;
  if (shared) {
    SiteUser user;
    std::string why;
    if (t_root.depth > 0 && t_root.site_known) {
      user.uid = t_root.site_uid;
      user.gid = t_root.site_gid;
    } else if (!FindSiteUser(&user, &why)) {
      allowed_ = false;
      SayRefusal(native, why);
      SetLastError(kErrorAccessDenied);
      return;
    }
    if (t_root.depth == 0) {
      t_root.site_known = true;
      t_root.site_uid = user.uid;
      t_root.site_gid = user.gid;
    }
    fsuid = user.uid;
    // The folder's group; for a folder of root's group (one everybody may
    // write), the user's own.
    fsgid = folder_group != 0 ? folder_group : user.gid;
  } else {
    fsuid = t_root.fsuid;
    fsgid = t_root.fsgid;
    groups.assign(t_root.groups, t_root.groups + t_root.group_count);
  }
  old_fsuid_ = CurrentFsuid();
  old_fsgid_ = CurrentFsgid();
  old_groups_.assign(reinterpret_cast<const char*>(now.data()), now.size() * sizeof(gid_t));
  if (t_root.depth == 0) {
    if (now.size() > static_cast<size_t>(kMaxRootGroups)) {
      allowed_ = false;
      SayRefusal(native, "root ist in zu vielen Gruppen");
      SetLastError(kErrorAccessDenied);
      return;
    }
    t_root.fsuid = old_fsuid_;
    t_root.fsgid = old_fsgid_;
    t_root.group_count = static_cast<int>(now.size());
    std::copy(now.begin(), now.end(), t_root.groups);
  }
  ++t_root.depth;
  switched_ = true;
  if (!SetThreadCredentials(fsuid, fsgid, groups)) {
    allowed_ = false;
    SayRefusal(native, "die Rechte ließen sich nicht wechseln");
    SetLastError(kErrorAccessDenied);
  }
}

FolderStep::~FolderStep() {
  if (!switched_) return;
  const uint32_t err = GetLastError();
  const int saved_errno = errno;
  std::vector<gid_t> groups(old_groups_.size() / sizeof(gid_t));
  if (!groups.empty()) std::memcpy(groups.data(), old_groups_.data(), old_groups_.size());
  SetThreadCredentials(old_fsuid_, old_fsgid_, groups);
  if (--t_root.depth == 0) t_root.site_known = false;
  errno = saved_errno;
  SetLastError(err);
}

// ---- The folder -------------------------------------------------------------

SharedFolder::~SharedFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool SharedFolder::Open(const std::string& folder) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  std::string native;
  if (!ResolvePath(folder, &native)) return false;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty() || native[0] != '/') {
    SetLastError(kErrorBadPathName);
    return false;
  }
  int links_left = kMaxLinks;
  struct stat st;
  const int fd = Walk(-1, native, &links_left, &st);
  if (fd < 0) {
    if (GetLastError() == kErrorFileNotFound) SetLastError(kErrorPathNotFound);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetLastError(kErrorPathNotFound);
    return false;
  }
  Adopt(fd, native, st);
  return true;
}

bool SharedFolder::OpenFolderOf(const std::string& path) {
  std::string native;
  if (!ResolvePath(path, &native)) return false;
  const std::string folder = NativeFolderOf(native);
  if (folder.empty() || NativeNameOf(native).empty()) {
    SetLastError(kErrorBadPathName);
    return false;
  }
  return Open(folder);
}

bool SharedFolder::OpenBelow(const SharedFolder& base, const std::vector<std::string>& parts, size_t count) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (base.fd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  // Lookups by path only, each with the rights of the folder they start in.
  FolderStep step(base);
  if (!step.Allowed()) return false;
  std::string native = base.native_;
  for (size_t i = 0; i < count && i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) {
      SetLastError(kErrorBadPathName);
      return false;
    }
    native += (native == "/" ? "" : "/") + part;
  }
  struct stat st;
  const int dir = DescendNoLinks(base.fd_, parts, count, false, kErrorDirectory, &st);
  if (dir < 0) return false;
  Adopt(dir, native, st);
  return true;
}

void SharedFolder::Adopt(int fd, const std::string& native, const struct stat& st) {
  fd_ = fd;
  native_ = native;
  owner_ = st.st_uid;
  group_ = st.st_gid;
  mode_ = st.st_mode;
  shared_ = FolderShared(st);
}

bool SharedFolder::StillNamed() const {
  if (fd_ < 0) return false;
  SharedFolder again;
  struct stat held, named;
  return again.Open(native_) && ::fstat(fd_, &held) == 0 && ::fstat(again.fd_, &named) == 0 &&
         FileIdentityOf(held) == FileIdentityOf(named);
}

bool SharedFolder::Names(std::vector<std::string>* names) const {
  names->clear();
  if (fd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  FolderStep step(*this);
  if (!step.Allowed()) return false;
  // The folder held, opened again for reading (never its name).
  const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    SetLastErrorFromErrno(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  ::closedir(dir);
  return true;
}

bool SharedFolder::EntryOf(const std::string& path, std::string* entry) const {
  std::string native;
  if (fd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  if (!ResolvePath(path, &native)) return false;
  const std::string folder = NativeFolderOf(native);
  bool here = folder == native_;
  if (!here) {
    // Another spelling of the same folder.
    struct stat by_name, held;
    here = ::stat(folder.c_str(), &by_name) == 0 && ::fstat(fd_, &held) == 0 &&
           FileIdentityOf(by_name) == FileIdentityOf(held);
  }
  *entry = NativeNameOf(native);
  if (!here || entry->empty() || *entry == "." || *entry == ".." || entry->find('/') != std::string::npos) {
    SetLastError(kErrorBadPathName);
    return false;
  }
  return true;
}

int SharedFolder::LookUpEntry(const std::string& entry, struct stat* st) const {
  const int fd = ::openat(fd_, entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || ::fstat(fd, st) != 0) {
    SetLastError(OpenFailure(errno, true));
    if (fd >= 0) ::close(fd);
    return -1;
  }
  if (!S_ISLNK(st->st_mode)) return fd;
  struct stat folder;
  folder.st_uid = owner_;
  folder.st_mode = mode_;
  std::string target;
  int links_left = kMaxLinks - 1;
  const bool follow = LinkTrusted(folder, *st) && LinkText(fd, &target);
  ::close(fd);
  if (!follow) {
    SetLastError(kErrorStoppedOnSymlink);
    return -1;
  }
  return Walk(fd_, target, &links_left, st);
}

bool SharedFolder::EntryHolds(const std::string& entry, const FileIdentity& identity) const {
  struct stat st;
  return ::fstatat(fd_, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IsOnly(st, identity);
}

bool SharedFolder::LookAt(const std::string& path, Look* look) const {
  *look = Look();
  std::string entry;
  if (!EntryOf(path, &entry)) return false;
  struct stat st;
  if (::fstatat(fd_, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    return true;
  }
  look->kind = S_ISREG(st.st_mode) ? PathKind::kRegularFile : PathKind::kOther;
  look->identity = FileIdentityOf(st);
  look->links = st.st_nlink;
  look->link = S_ISLNK(st.st_mode);
  return true;
}

bool SharedFolder::Holds(const std::string& path, const FileIdentity& identity) const {
  std::string entry;
  return EntryOf(path, &entry) && EntryHolds(entry, identity);
}

namespace {

// Opens the existing regular file looked up on `path_fd` (stat `st`) for
// the open(2) access `wanted`; a write to a file of several names, or
// anything but a regular file, fails with 1920, a folder with 5.
int OpenLookedUp(int path_fd, const struct stat& st, int wanted, bool writes) {
  if (S_ISDIR(st.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return -1;
  }
  if (!S_ISREG(st.st_mode) || (writes && st.st_nlink > 1)) {
    SetLastError(kErrorCantAccessFile);
    return -1;
  }
  const int fd = Reopen(path_fd, wanted);
  if (fd < 0) SetLastError(OpenFailure(errno, true));
  return fd;
}

bool SameFileAs(int fd, const struct stat& st) {
  struct stat now;
  return ::fstat(fd, &now) == 0 && FileIdentityOf(now) == FileIdentityOf(st);
}

}  // namespace

bool GroupMayRead(const struct stat& st, uint32_t folder_group) {
  return (st.st_gid == folder_group && (st.st_mode & S_IRGRP) != 0) ||
         (st.st_gid != folder_group && (st.st_mode & S_IROTH) != 0);
}

FileHandle SharedFolder::OpenFile(const std::string& path, uint32_t access, uint32_t share_mode,
                                  uint32_t disposition, uint32_t flags_and_attributes) {
  return OpenChecked(path, access, share_mode, disposition, flags_and_attributes, /*own_rights=*/false);
}

FileHandle SharedFolder::OpenSettingsFile(const std::string& path, uint32_t share_mode) {
  SiteUser user;
  std::string why;
  const bool own_rights = ::geteuid() == 0 && shared_ && !FindSiteUser(&user, &why);
  return OpenChecked(path, kGenericRead, share_mode, kOpenExisting, kFileAttributeNormal, own_rights);
}

FileHandle SharedFolder::OpenChecked(const std::string& path, uint32_t access, uint32_t share_mode,
                                     uint32_t disposition, uint32_t flags_and_attributes, bool own_rights) {
  const bool delete_on_close = (flags_and_attributes & kFileFlagDeleteOnClose) != 0;
  const uint32_t rights = RightsOfAccess(access, delete_on_close);
  const bool reads = (rights & 1u) != 0, writes = (rights & 2u) != 0;
  if (disposition < kCreateNew || disposition > kTruncateExisting ||
      (disposition == kTruncateExisting && !writes)) {
    SetLastError(kErrorInvalidParameter);
    return kInvalidFileHandle;
  }
  std::string entry;
  if (!EntryOf(path, &entry)) return kInvalidFileHandle;
  const bool may_create = disposition == kCreateNew || disposition == kCreateAlways || disposition == kOpenAlways;
  const bool truncates = disposition == kCreateAlways || disposition == kTruncateExisting;
  // Read-write where the file allows it (any kind of lock can be taken
  // then), else what the rights need.
  std::vector<int> modes{O_RDWR};
  if (!(reads && writes)) modes.push_back(writes ? O_WRONLY : O_RDONLY);

  int fd = -1;
  bool created = false, readable = false, writable = false;
  {
    std::optional<FolderStep> step;
    if (!own_rights) {
      step.emplace(*this);
      if (!step->Allowed()) return kInvalidFileHandle;
    }
    for (int attempt = 0;; ++attempt) {
      if (attempt == 100) {
        SetLastError(kErrorSharingViolation);
        return kInvalidFileHandle;
      }
      created = false;
      struct stat st;
      if (may_create) {
        fd = ::openat(fd_, entry.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
          created = readable = writable = true;
          if (::fstat(fd, &st) != 0) st = {};
        } else if (errno != EEXIST) {
          SetLastError(errno == ENOENT ? kErrorPathNotFound : OpenFailure(errno, true));
          return kInvalidFileHandle;
        } else if (disposition == kCreateNew) {
          SetLastError(kErrorFileExists);
          return kInvalidFileHandle;
        }
      }
      if (!created) {
        const int path_fd = LookUpEntry(entry, &st);
        if (path_fd < 0) {
          if (GetLastError() == kErrorFileNotFound && may_create) continue;  // removed in between
          return kInvalidFileHandle;
        }
        if (own_rights && S_ISREG(st.st_mode) && !GroupMayRead(st, group_)) {
          ::close(path_fd);
          SetLastError(kErrorAccessDenied);
          return kInvalidFileHandle;
        }
        for (int mode : modes) {
          fd = OpenLookedUp(path_fd, st, mode, writes || truncates);
          if (fd >= 0 || GetLastError() != kErrorAccessDenied || S_ISDIR(st.st_mode)) break;
        }
        ::close(path_fd);
        if (fd < 0) return kInvalidFileHandle;
        const int got = ::fcntl(fd, F_GETFL) & O_ACCMODE;
        readable = got != O_WRONLY;
        writable = got != O_RDONLY;
      }
      const uint32_t error = TakeShareOf(fd, readable, writable, rights, share_mode);
      if (error != 0) {
        ::close(fd);  // drops the sentinels; nothing was truncated
        SetLastError(error);
        return kInvalidFileHandle;
      }
      // The name may have been given to another file meanwhile: then the
      // open is repeated, as an open of Windows is one step.
      struct stat now;
      const int check = LookUpEntry(entry, &now);
      const bool same = check >= 0 && SameFileAs(fd, now);
      if (check >= 0) ::close(check);
      if (same) break;
      ::close(fd);
      fd = -1;
    }
  }
  // A caller that made the file told which one the name must be
  // (platform/expected_file.h): the file opened is that one, or nothing.
  if (!created && !MeetsExpectation(native_ + "/" + entry, fd)) {
    ::close(fd);
    SetLastError(kErrorCantAccessFile);
    return kInvalidFileHandle;
  }
  if ((disposition == kCreateAlways && !created) || disposition == kTruncateExisting) {
    const uint32_t error = TruncateAsCreate(fd, writable);
    if (error != 0) {
      ::close(fd);
      SetLastError(error);
      return kInvalidFileHandle;
    }
  }
  const FileHandle handle = AdoptOpenedFile(fd, native_ + "/" + entry, rights, readable, writable, delete_on_close);
  if (handle == kInvalidFileHandle) return handle;
  const bool existed = !created && (disposition == kCreateAlways || disposition == kOpenAlways);
  SetLastError(existed ? kErrorAlreadyExists : kErrorSuccess);
  return handle;
}

int SharedFolder::OpenDescriptor(const std::string& path, int flags, uint32_t mode) {
  std::string entry;
  if (!EntryOf(path, &entry)) return -1;
  FolderStep step(*this);
  if (!step.Allowed()) return -1;
  if ((flags & O_CREAT) != 0) {
    const int fd = ::openat(fd_, entry.c_str(), flags | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) SetLastError(errno == EEXIST ? kErrorFileExists : OpenFailure(errno, true));
    return fd;
  }
  struct stat st;
  const int path_fd = LookUpEntry(entry, &st);
  if (path_fd < 0) return -1;
  const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC) != 0;
  int fd = OpenLookedUp(path_fd, st, flags, writes);
  ::close(path_fd);
  if (fd >= 0 && !MeetsExpectation(native_ + "/" + entry, fd)) {
    ::close(fd);
    SetLastError(kErrorCantAccessFile);
    fd = -1;
  }
  return fd;
}

std::string SharedFolder::CreateUniqueFile(const std::string& prefix, uint32_t mode) {
  if (fd_ < 0 || prefix.find('/') != std::string::npos) {
    SetLastError(fd_ < 0 ? kErrorInvalidHandle : kErrorInvalidName);
    return "";
  }
  FolderStep step(*this);
  if (!step.Allowed()) return "";
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t seed = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(&seed);
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  seed ^= static_cast<uint64_t>(now.tv_nsec) << 20 ^ static_cast<uint64_t>(now.tv_sec);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      name += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
    }
    name += ".tmp";
    const int fd = ::openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
      ::close(fd);
      return native_ + "/" + name;
    }
    if (errno != EEXIST) {
      SetLastError(OpenFailure(errno, true));
      return "";
    }
  }
  SetLastError(kErrorFileExists);
  return "";
}

bool SharedFolder::CopyFile(const std::string& from, const std::string& to, FileIdentity* made) {
  std::string source_entry, target_entry;
  if (!EntryOf(from, &source_entry) || !EntryOf(to, &target_entry)) return false;
  struct stat st;
  OwnedDescriptor source, target;
  {
    FolderStep step(*this);
    if (!step.Allowed()) return false;
    OwnedDescriptor looked(LookUpEntry(source_entry, &st));
    if (looked.get() < 0) {
      const uint32_t err = GetLastError();
      SetLastError(err == kErrorStoppedOnSymlink ? kErrorCantAccessFile : err);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      SetLastError(kErrorCantAccessFile);
      return false;
    }
    source.Reset(Reopen(looked.get(), O_RDONLY));
    if (source.get() < 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    // Nobody but this user can open the copy while it is written.
    target.Reset(::openat(fd_, target_entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                          0600));
    if (target.get() < 0) {
      SetLastError(errno == EEXIST ? kErrorFileExists : MapErrno(errno));
      return false;
    }
  }
  struct stat made_st;
  if (::fstat(target.get(), &made_st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  *made = FileIdentityOf(made_st);
  if (CopyContent(source.get(), target.get()) && TakeAttributes(target.get(), st)) return true;
  SetLastErrorFromErrno(errno);
  // Removed again while the name is still the copy's.
  FolderStep step(*this);
  if (EntryHolds(target_entry, *made)) ::unlinkat(fd_, target_entry.c_str(), 0);
  return false;
}

bool SharedFolder::Move(const std::string& from, const std::string& to, const FileIdentity* expected) {
  std::string source, target;
  if (!EntryOf(from, &source) || !EntryOf(to, &target)) return false;
  FolderStep step(*this);
  if (!step.Allowed()) return false;
  struct stat st;
  if (::fstatat(fd_, source.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    SetLastError(errno == ENOENT ? kErrorFileNotFound : MapErrno(errno));
    return false;
  }
  if ((expected != nullptr && !IsOnly(st, *expected)) || (S_ISREG(st.st_mode) && st.st_nlink > 1)) {
    SetLastError(kErrorCantAccessFile);
    return false;
  }
  const int probe_fd = S_ISREG(st.st_mode) ? DeleteProbeAt(fd_, source) : -1;
  if (probe_fd == -2) return false;
  OwnedDescriptor probe(probe_fd);
  int err = 0;
  if (::renameat2(fd_, source.c_str(), fd_, target.c_str(), RENAME_NOREPLACE) != 0) {
    err = errno;
    if ((err == EINVAL || err == ENOSYS) && S_ISREG(st.st_mode)) {
      // A file system without RENAME_NOREPLACE: a link never replaces either.
      err = ::linkat(fd_, source.c_str(), fd_, target.c_str(), 0) == 0 ? 0 : errno;
      if (err == 0) ::unlinkat(fd_, source.c_str(), 0);
    }
  }
  if (err != 0) {
    SetLastError(err == EEXIST || err == ENOTEMPTY ? kErrorAlreadyExists
                 : err == ENOENT                   ? kErrorFileNotFound
                                                   : MapErrno(err));
    return false;
  }
  if (expected == nullptr || EntryHolds(target, *expected)) return true;
  // Someone put another file under the name between the look and the
  // rename: it goes back where it came from, or away.
  if (::renameat2(fd_, target.c_str(), fd_, source.c_str(), RENAME_NOREPLACE) != 0)
    ::unlinkat(fd_, target.c_str(), 0);
  SetLastError(kErrorCantAccessFile);
  return false;
}

bool SharedFolder::Remove(const std::string& path, const FileIdentity* expected) {
  std::string entry;
  if (!EntryOf(path, &entry)) return false;
  FolderStep step(*this);
  if (!step.Allowed()) return false;
  struct stat st;
  if (::fstatat(fd_, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    SetLastError(errno == ENOENT ? kErrorFileNotFound : MapErrno(errno));
    return false;
  }
  if (expected != nullptr && !(S_ISREG(st.st_mode) && FileIdentityOf(st) == *expected)) {
    SetLastError(kErrorCantAccessFile);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  const int probe_fd = S_ISREG(st.st_mode) ? DeleteProbeAt(fd_, entry) : -1;
  if (probe_fd == -2) return false;
  OwnedDescriptor probe(probe_fd);
  if (::unlinkat(fd_, entry.c_str(), 0) != 0) {
    SetLastError(errno == ENOENT ? kErrorFileNotFound : MapErrno(errno));
    return false;
  }
  return true;
}

FileHandle OpenFileInFolder(const std::string& path, uint32_t access, uint32_t share_mode, uint32_t disposition,
                            uint32_t flags_and_attributes) {
  SharedFolder folder;
  if (!folder.OpenFolderOf(path)) return kInvalidFileHandle;
  return folder.OpenFile(path, access, share_mode, disposition, flags_and_attributes);
}

}  // namespace platform
