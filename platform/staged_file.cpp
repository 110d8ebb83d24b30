#include "platform/staged_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

// Closes a file-layer handle without changing the last error.
struct HandleCloser {
  FileHandle& handle;
  ~HandleCloser() {
    if (handle == kInvalidFileHandle) return;
    const uint32_t err = GetLastError();
    CloseHandle(handle);
    SetLastError(err);
  }
};

// Six letters or digits for a temporary's name, as mkostemp's.
std::string RandomSuffix() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No randomness to be had: the time and the process tell names apart
    // well enough, as the creation is exclusive anyway.
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(::getpid()) << 32;
    for (unsigned char& b : bytes) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      b = static_cast<unsigned char>(seed >> 33);
    }
  }
  std::string suffix;
  for (unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
  return suffix;
}

// Opens the folder that holds `native` by the toolkit's walk; with
// `expected` it must be that very folder (else 1920).
bool OpenFolderHolding(const std::string& native, const FileIdentity* expected, SharedFolder* folder) {
  if (!folder->OpenFolderOf(native)) return false;
  struct stat st;
  if (expected != nullptr && (::fstat(folder->Descriptor(), &st) != 0 || !(FileIdentityOf(st) == *expected))) {
    SetLastError(kErrorCantAccessFile);
    return false;
  }
  return true;
}

// Renames the temporary over the target inside `folder` (see the header):
// the target probed for its share modes, the temporary a regular file of
// one name (with `made`, that very file, before and after the rename).
bool ReplaceInFolder(SharedFolder& folder, const std::string& temp_path, const std::string& native_target,
                     const FileIdentity* made) {
  std::string temp, target;
  if (!folder.EntryOf(temp_path, &temp) || !folder.EntryOf(native_target, &target)) return false;
  // A target that another handle holds without write sharing is in use:
  // Windows would refuse to write it, and so do we. The probe stays open
  // until the new content is in place, so that nobody can open the target
  // denying writers in between. A link at the name is replaced itself.
  FileHandle probe = kInvalidFileHandle;
  HandleCloser closer{probe};
  SharedFolder::Look look;
  if (!folder.LookAt(native_target, &look)) return false;
  if (look.kind == PathKind::kRegularFile) {
    probe = folder.OpenFile(native_target, kGenericWrite, kFileShareRead | kFileShareWrite | kFileShareDelete,
                            kOpenExisting, kFileAttributeNormal);
    if (probe == kInvalidFileHandle) return false;
  } else if (look.kind == PathKind::kOther) {
    struct stat st;
    if (::fstatat(folder.Descriptor(), target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      SetLastError(kErrorAccessDenied);
      return false;
    }
  }
  FolderStep step(folder);
  if (!step.Allowed()) return false;
  if (!folder.LookAt(temp_path, &look)) return false;
  if (look.kind == PathKind::kMissing) {
    SetLastError(kErrorFileNotFound);
    return false;
  }
  if (look.kind != PathKind::kRegularFile || look.links != 1 || (made != nullptr && !(look.identity == *made))) {
    SetLastError(kErrorCantAccessFile);
    return false;
  }
  if (::renameat(folder.Descriptor(), temp.c_str(), folder.Descriptor(), target.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  // Someone put another file under the temporary's name just before the
  // rename: what now stands at the target is not what was staged.
  if (made != nullptr && !folder.Holds(native_target, *made)) {
    SetLastError(kErrorCantAccessFile);
    return false;
  }
  // Make the rename itself durable; a failure here loses nothing.
  const int dir_fd = ::openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

}  // namespace

std::string NativeFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NativeNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

StagedFile::~StagedFile() { Discard(); }

std::string StagedFile::TempPathFor(const std::string& native_target, const std::string& suffix) {
  return NativeFolderOf(native_target) + "/." + NativeNameOf(native_target) + "." + suffix;
}

bool StagedFile::Create(const std::string& native_target, const std::string& suffix) {
  SharedFolder folder;
  if (!folder.OpenFolderOf(native_target)) return false;  // 3 when the folder is missing
  return Create(folder, native_target, suffix);
}

bool StagedFile::Create(SharedFolder& folder, const std::string& native_target, const std::string& suffix) {
  Discard();
  struct stat st;
  if (::fstat(folder.Descriptor(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  const FileIdentity folder_identity = FileIdentityOf(st);
  // Made new only (O_EXCL, no link followed), with the folder's rights.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = TempPathFor(native_target, suffix.empty() ? RandomSuffix() : suffix);
    fd = folder.OpenDescriptor(temp, O_RDWR | O_CREAT, 0600);
    if (fd < 0 && (!suffix.empty() || GetLastError() != kErrorFileExists)) return false;
  }
  if (fd < 0) return false;
  if (::fstat(fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    ::close(fd);
    folder.Remove(temp);
    return false;
  }
  target_ = native_target;
  temp_ = temp;
  fd_ = fd;
  finished_ = false;
  folder_ = folder_identity;
  made_ = FileIdentityOf(st);
  return true;
}

bool StagedFile::KeepOwnerAndGroup(uint32_t uid, uint32_t gid) {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  if (st.st_uid == uid && st.st_gid == gid) return true;
  if (fchown(fd_, uid, gid) == 0) return true;
  if (st.st_gid == gid) return true;
  if (fchown(fd_, static_cast<uid_t>(-1), gid) == 0) return true;
  SetLastErrorFromErrno(errno);
  return false;
}

bool StagedFile::Write(const void* data, size_t size) {
  if (fd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd_, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool StagedFile::Finish(uint32_t mode) {
  if (fd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  bool ok = fchmod(fd_, static_cast<mode_t>(mode & 07777)) == 0 && fsync(fd_) == 0;
  int err = errno;
  if (close(fd_) != 0 && ok) {
    ok = false;
    err = errno;
  }
  fd_ = -1;
  if (!ok) {
    SetLastErrorFromErrno(err);
    return false;
  }
  finished_ = true;
  return true;
}

bool StagedFile::Commit() {
  if (!finished_) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  SharedFolder folder;
  if (!OpenFolderHolding(target_, &folder_, &folder) || !ReplaceInFolder(folder, temp_, target_, &made_)) return false;
  temp_.clear();
  finished_ = false;
  return true;
}

bool StagedFile::CommitFile(const std::string& temp_path, const std::string& native_target) {
  SharedFolder folder;
  return OpenFolderHolding(native_target, nullptr, &folder) && ReplaceInFolder(folder, temp_path, native_target, nullptr);
}

bool StagedFile::CommitFileIn(SharedFolder& folder, const std::string& temp_path, const std::string& native_target,
                              const FileIdentity* seen) {
  return ReplaceInFolder(folder, temp_path, native_target, seen);
}

void StagedFile::Discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    // Only the file made, through its folder; the caller's last error stays.
    const uint32_t err = GetLastError();
    SharedFolder folder;
    if (OpenFolderHolding(temp_, &folder_, &folder)) folder.Remove(temp_, &made_);
    SetLastError(err);
    temp_.clear();
  }
  finished_ = false;
}

}  // namespace platform
