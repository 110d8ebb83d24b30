#include "platform/win/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/shared_folder.h"
#include "platform/staged_file.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

// The path made absolute (the folder toolkit walks absolute paths only); a
// relative path is taken from the current folder.
std::string Absolute(const std::string& given) {
  if (given.empty() || given[0] == '/') return given;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return given;
  return std::string(cwd) + "/" + given;
}

// The file a change of `given` acts on, its folder opened once through the
// folder toolkit (platform/shared_folder.h) and left open in *folder: the
// file itself, or, for a trusted link at its name (root's or the folder
// owner's), the file the link names, so that an installation that links
// its ini file elsewhere keeps the link. Each link on the way is judged in
// the folder that holds it, looked at and read through one descriptor (no
// name looked up twice); a link that is not trusted stays the target
// itself, which the toolkit then refuses (681): nothing is read, locked or
// written beside what it names. *target is the target's native path.
// False with the last error set when a folder on the way is missing (3) or
// refused.
bool FindTarget(const std::string& given, SharedFolder* folder, std::string* target) {
  std::string path = Absolute(given);
  for (int hop = 0; hop < 40; ++hop) {
    std::string entry;
    if (!folder->OpenFolderOf(path) || !folder->EntryOf(path, &entry)) return false;
    *target = (folder->Native() == "/" ? "" : folder->Native()) + "/" + entry;
    const int fd = ::openat(folder->Descriptor(), entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return true;  // missing: made new at the name
    struct stat link, dir;
    char text[PATH_MAX];
    ssize_t n = -1;
    if (::fstat(fd, &link) == 0 && S_ISLNK(link.st_mode) && ::fstat(folder->Descriptor(), &dir) == 0 &&
        LinkTrusted(dir, link))
      n = ::readlinkat(fd, "", text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return true;  // no link, or one not followed
    const std::string next(text, static_cast<size_t>(n));
    path = next[0] == '/' ? next : folder->Native() + "/" + next;
  }
  SetLastError(kErrorStoppedOnSymlink);  // a loop of links
  return false;
}

// The files that take the new content of a target before it is renamed over
// it (platform::StagedFile): ".<name>." and six characters (mkostemp's).
bool IsTempNameOf(const std::string& entry, const std::string& target_name) {
  const std::string head = "." + target_name + ".";
  if (entry.size() != head.size() + 6 || entry.compare(0, head.size(), head) != 0) return false;
  for (size_t i = head.size(); i < entry.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
  return true;
}

// Reads an opened file to its end into *bytes and closes the handle; on a
// failed read *bytes is empty and the error is kept for GetLastError.
WholeFileRead ReadOpenedFile(FileHandle handle, std::string* bytes) {
  char buffer[65536];
  for (;;) {
    uint32_t got = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &got)) {
      const uint32_t err = GetLastError();
      CloseHandle(handle);
      bytes->clear();
      SetLastError(err);
      return WholeFileRead::kFailed;
    }
    if (got == 0) break;
    bytes->append(buffer, got);
  }
  CloseHandle(handle);
  return WholeFileRead::kOk;
}

// The update lock file beside the file `target` (its native path).
std::string LockPathOf(const std::string& target) {
  return NativeFolderOf(target) + "/." + NativeNameOf(target) + ".lock";
}

// What a failed open of a file to read answers.
WholeFileRead FailedRead() {
  const uint32_t err = GetLastError();
  return err == kErrorFileNotFound || err == kErrorPathNotFound ? WholeFileRead::kMissing : WholeFileRead::kFailed;
}

}  // namespace

WholeFileRead ReadWholeFile(const std::string& native_path, std::string* bytes) {
  bytes->clear();
  // Through its folder (platform/shared_folder.h), which the installation's
  // group may write: a member's link, a FIFO or a device under the name is
  // refused at once, never followed, read or waited for. The file layer's
  // share modes hold: a file another handle holds without read sharing (a
  // writer at work) fails with 32 instead of reading as whatever is on disk
  // at the moment.
  const std::string path = Absolute(native_path);
  SharedFolder folder;
  if (!folder.OpenFolderOf(path)) return FailedRead();
  const FileHandle handle = folder.OpenSettingsFile(path, kFileShareRead | kFileShareWrite | kFileShareDelete);
  if (handle == kInvalidFileHandle) return FailedRead();
  return ReadOpenedFile(handle, bytes);
}

WholeFileRead ReadWholeFileToChange(const std::string& native_path, std::string* bytes) {
  bytes->clear();
  SharedFolder folder;
  std::string target;
  if (!FindTarget(native_path, &folder, &target)) return FailedRead();
  const FileHandle handle = folder.OpenFile(target, kGenericRead, kFileShareRead | kFileShareWrite | kFileShareDelete,
                                            kOpenExisting, kFileAttributeNormal);
  if (handle == kInvalidFileHandle) return FailedRead();
  return ReadOpenedFile(handle, bytes);
}

bool ReplaceFileAtomically(const std::string& native_path, const std::string& bytes) {
  // The folder is opened once: what is looked at here is what the staged
  // file replaces.
  SharedFolder folder;
  std::string target;
  if (!FindTarget(native_path, &folder, &target)) return false;  // 3 when the folder is missing
  struct stat old_st;
  // A link still here is not trusted (FindTarget): refused below like any
  // other file that is not a regular one, its target never looked at.
  const bool existed =
      ::fstatat(folder.Descriptor(), NativeNameOf(target).c_str(), &old_st, AT_SYMLINK_NOFOLLOW) == 0;
  if (existed && !S_ISREG(old_st.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  StagedFile staged;
  if (!staged.Create(folder, target)) return false;
  // The replacement keeps what the file belonged to: its owner where this
  // process may give it (as root), and its group, so that the other users of
  // an installation's group keep their access. A user outside that group
  // would take the file from it: refused.
  if (existed && !staged.KeepOwnerAndGroup(old_st.st_uid, old_st.st_gid)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  mode_t mode = 0;
  if (existed) {
    mode = old_st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // Commit refuses (32) while another handle holds the file without write
  // sharing; the staged file is then discarded and the file left as it was.
  return staged.Write(bytes.data(), bytes.size()) && staged.Finish(mode) && staged.Commit();
}

void RemoveLeftTemporaryFiles(const std::string& native_path) {
  SharedFolder folder;
  std::string target;
  if (!FindTarget(native_path, &folder, &target)) return;
  const std::string name = NativeNameOf(target);
  // The folder's entries read through its descriptor, and removed through
  // it: the entries themselves, in a step with the folder's rights.
  std::vector<std::string> entries;
  if (!folder.Names(&entries)) return;
  for (const std::string& entry : entries)
    if (IsTempNameOf(entry, name)) folder.Remove(NativeFolderOf(target) + "/" + entry);
}

std::string UpdateLockPath(const std::string& native_path) {
  SharedFolder folder;
  std::string target;
  if (!FindTarget(native_path, &folder, &target)) target = Absolute(native_path);
  return LockPathOf(target);
}

FileUpdateLock::~FileUpdateLock() { Release(); }

void FileUpdateLock::Release() {
  if (fd_ >= 0) {
    close(fd_);  // closing the open file description releases its OFD lock
    fd_ = -1;
  }
}

bool FileUpdateLock::Acquire(const std::string& native_path, uint32_t timeout_ms) {
  Release();
  // Made and opened through the folder (platform/shared_folder.h): beside
  // the file (a trusted link's target), made new only, a link at the lock's
  // own name never followed unless trusted, a FIFO or device never opened;
  // root in a folder others may write takes the installation user's rights.
  SharedFolder folder;
  std::string target;
  if (!FindTarget(native_path, &folder, &target)) return false;
  const std::string lock_path = LockPathOf(target);
  int fd = folder.OpenDescriptor(lock_path, O_RDWR | O_CREAT, 0666);
  if (fd >= 0) {
    // A new lock file: whoever may write the file it guards may take it, so
    // it gets that file's read and write rights and group (not this
    // writer's umask and group, which would lock the others out for good):
    // those of the regular file under the name, a link not followed.
    struct stat guarded;
    if (fstatat(folder.Descriptor(), NativeNameOf(target).c_str(), &guarded, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(guarded.st_mode)) {
      const int given = fchown(fd, static_cast<uid_t>(-1), guarded.st_gid);
      (void)given;  // not in that group: the lock file keeps this writer's
      fchmod(fd, guarded.st_mode & 0666);
    }
  } else if (GetLastError() == kErrorFileExists) {
    fd = folder.OpenDescriptor(lock_path, O_RDWR);
  }
  if (fd < 0) return false;
  const uint64_t start = TickCount64();
  for (;;) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) {
      fd_ = fd;
      return true;
    }
    int err = errno;
    if (err != EAGAIN && err != EACCES && err != EINTR) {
      close(fd);
      SetLastErrorFromErrno(err);
      return false;
    }
    if (TickCount64() - start >= timeout_ms) {
      close(fd);
      SetLastError(kErrorSharingViolation);
      return false;
    }
    PauseBetweenAttempts();
  }
}

}  // namespace platform
