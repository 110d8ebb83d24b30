/*
 * Moves a file between two open folders with renameat2 on their descriptors, checked by
 * EntryIsOnly against `expected` just before and just after the rename, and renamed back when the
 * check after fails.
 */
#include "platform/shared_folder_move_between.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/shared_folder.h"
#include "platform/shared_folder_replace.h"
#include "platform/win/win_error.h"

namespace platform {

bool MoveBetweenFolders(SharedFolder& from_folder, const std::string& from, SharedFolder& to_folder,
                        const std::string& to, const FileIdentity& expected) {
  std::string source, target;
  if (!from_folder.EntryOf(from, &source) || !to_folder.EntryOf(to, &target)) return false;
  const int from_dir = from_folder.Descriptor(), to_dir = to_folder.Descriptor();
  FolderStep leave(from_folder);
  FolderStep enter(to_folder);
  if (!leave.Allowed() || !enter.Allowed()) return false;
  struct stat st;
  // A missing source is told apart here, with 2, before the identity check, which would answer
  // 1920.
  if (::fstatat(from_dir, source.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    SetLastError(errno == ENOENT ? kErrorFileNotFound : MapErrno(errno));
    return false;
  }
  if (!EntryIsOnly(from_dir, source, expected)) {
    SetLastError(kErrorCantAccessFile);
    return false;
  }
  // With RENAME_NOREPLACE an existing target fails with 183 instead of being overwritten.
  if (::renameat2(from_dir, source.c_str(), to_dir, target.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    SetLastError(err == EEXIST ? kErrorAlreadyExists : err == ENOENT ? kErrorFileNotFound : MapErrno(err));
    return false;
  }
  // The name may have been swapped between the check and the rename, so whatever arrived is
  // renamed back, again without replacing anything now under `from`.
  if (EntryIsOnly(to_dir, target, expected)) return true;
  // Another file was put under `from` between the look and the rename.
  ::renameat2(to_dir, target.c_str(), from_dir, source.c_str(), RENAME_NOREPLACE);
  SetLastError(kErrorCantAccessFile);
  return false;
}

}  // namespace platform
