#include "platform/win/profile_file.h"

#include <dirent.h>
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

// A link is replaced at its target, so that an installation that links its
// ini file elsewhere keeps the link: a trusted link only (the folder
// toolkit's rule, platform/shared_folder.h: root's or the folder owner's).
// Any other link stays the path itself, which the folder toolkit then
// refuses (681): nothing is read, locked or written beside its target.
// A relative path is taken from the current folder (the folder toolkit
// walks absolute paths only).
std::string FollowLink(const std::string& given) {
  std::string path = given;
  if (!path.empty() && path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + path;
  }
  struct stat st, folder;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (stat(NativeFolderOf(path).c_str(), &folder) != 0 || !LinkTrusted(folder, st)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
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

}  // namespace

WholeFileRead ReadWholeFile(const std::string& native_path, std::string* bytes) {
  bytes->clear();
  // Through the file layer, so that a file another handle holds without
  // read sharing (a writer at work) fails with 32 instead of reading as
  // whatever is on disk at the moment.
  FileHandle handle = CreateFile(native_path, kGenericRead, kFileShareRead | kFileShareWrite | kFileShareDelete,
                                 kOpenExisting, kFileAttributeNormal);
  if (handle == kInvalidFileHandle) {
    uint32_t err = GetLastError();
    if (err == kErrorFileNotFound || err == kErrorPathNotFound) return WholeFileRead::kMissing;
    return WholeFileRead::kFailed;
  }
  return ReadOpenedFile(handle, bytes);
}

WholeFileRead ReadWholeFileToChange(const std::string& native_path, std::string* bytes) {
  bytes->clear();
  FileHandle handle = OpenFileInFolder(FollowLink(native_path), kGenericRead,
                                       kFileShareRead | kFileShareWrite | kFileShareDelete, kOpenExisting,
                                       kFileAttributeNormal);
  if (handle == kInvalidFileHandle) {
    const uint32_t err = GetLastError();
    if (err == kErrorFileNotFound || err == kErrorPathNotFound) return WholeFileRead::kMissing;
    return WholeFileRead::kFailed;
  }
  return ReadOpenedFile(handle, bytes);
}

bool ReplaceFileAtomically(const std::string& native_path, const std::string& bytes) {
  const std::string target = FollowLink(native_path);
  struct stat old_st;
  // A link still here is not trusted (FollowLink): refused below like any
  // other file that is not a regular one, its target never looked at.
  const bool existed = lstat(target.c_str(), &old_st) == 0;
  if (existed && !S_ISREG(old_st.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  StagedFile staged;
  if (!staged.Create(target)) return false;  // 3 when the folder is missing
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
  const std::string target = FollowLink(native_path);
  const std::string name = NativeNameOf(target);
  DIR* dir = opendir(NativeFolderOf(target).c_str());
  if (dir == nullptr) return;
  std::vector<std::string> left;
  while (const dirent* entry = readdir(dir))
    if (IsTempNameOf(entry->d_name, name)) left.push_back(NativeFolderOf(target) + "/" + entry->d_name);
  closedir(dir);
  if (left.empty()) return;
  // Removed through the folder: the entries themselves, in a step with the
  // folder's rights.
  SharedFolder folder;
  if (!folder.Open(NativeFolderOf(target))) return;
  for (const std::string& path : left) folder.Remove(path);
}

std::string UpdateLockPath(const std::string& native_path) {
  const std::string target = FollowLink(native_path);
  return NativeFolderOf(target) + "/." + NativeNameOf(target) + ".lock";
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
  const std::string target = FollowLink(native_path);
  const std::string lock_path = UpdateLockPath(native_path);
  SharedFolder folder;
  if (!folder.OpenFolderOf(lock_path)) return false;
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
