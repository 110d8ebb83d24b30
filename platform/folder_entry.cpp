/*
 * Steps on entries of a folder held by a descriptor. fstatat, renameat and unlinkat name each
 * entry relative to that descriptor, and the stat calls use AT_SYMLINK_NOFOLLOW or lstat, so a
 * link at the last part is judged itself. Failures leave errno for LastFileError, and
 * FileErrorReason turns it into German text.
 */
#include "platform/folder_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

EntryKind KindOf(int stat_result, const struct stat& st) {
  // errno is read straight after the failed stat. Only ENOENT counts as missing; any other error
  // is kFailed, and st is then not looked at.
  if (stat_result != 0) return errno == ENOENT ? EntryKind::kMissing : EntryKind::kFailed;
  if (S_ISREG(st.st_mode)) return EntryKind::kRegularFile;
  if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

}  // namespace

int OpenFolderForEntries(const std::string& path, bool no_link) {
  // O_NOFOLLOW fails on a link at the last part with ELOOP, and O_DIRECTORY fails on a non-folder
  // with ENOTDIR; IsLinkOnWayError accepts both.
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (no_link ? O_NOFOLLOW : 0));
}

EntryKind LookAtEntry(int folder_fd, const std::string& name) {
  struct stat st;
  return KindOf(::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW), st);
}

EntryKind LookAtPath(const std::string& path) {
  struct stat st;
  return KindOf(::lstat(path.c_str(), &st), st);
}

bool RenameEntry(int folder_fd, const std::string& from, const std::string& to) {
  return ::renameat(folder_fd, from.c_str(), folder_fd, to.c_str()) == 0;
}

// Flag 0 makes unlinkat refuse a folder rather than remove it.
bool RemoveEntry(int folder_fd, const std::string& name) { return ::unlinkat(folder_fd, name.c_str(), 0) == 0; }

void SyncFolder(int folder_fd) { ::fsync(folder_fd); }

bool PathNamesFolder(const std::string& path, int folder_fd) {
  struct stat by_name, by_fd;
  // A link swapped in at path is lstat'ed itself, so its inode differs and the answer is false.
  return ::lstat(path.c_str(), &by_name) == 0 && ::fstat(folder_fd, &by_fd) == 0 && by_name.st_dev == by_fd.st_dev &&
         by_name.st_ino == by_fd.st_ino;
}

int LastFileError() { return errno; }

bool IsMissingError(int error) { return error == ENOENT; }

bool IsLinkOnWayError(int error) { return error == ELOOP || error == ENOTDIR; }

int AccessDeniedError() { return EACCES; }

std::string FileErrorReason(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return "Zugriff verweigert";
    case EBUSY:
    case ETXTBSY: return "in Benutzung";
    case ENOSPC:
    case EDQUOT: return "der Datenträger ist voll";
    case EISDIR: return "es ist ein Ordner";
    // An unlisted error gives "Systemfehler " followed by its decimal number.
    default: return "Systemfehler " + std::to_string(error);
  }
}

}  // namespace platform
