// A new content for a file, written beside it and renamed over it.
//
// A file is never truncated and rewritten in place: a program that runs from
// it, or maps it, would see half a file (Linux refuses to write a running
// program at all, and truncating a mapped library crashes its users). The
// new content goes into a temporary file in the target's folder
// (".<name>.XXXXXX", created exclusively, close-on-exec), is flushed to disk
// with its permission bits set, and then renamed over the target in one step.
//
// Share modes are respected as Windows would when writing the target: Commit
// fails with 32 and leaves the target untouched while another handle (of any
// process, this one included; platform/file.h) holds the target without
// write sharing, and nobody can open the target denying writers while the
// rename runs. An existing target that is not a regular file fails with 5.
//
// Paths are native paths (already resolved). The target itself is replaced,
// a symbolic link included (callers that want the link's target resolve it
// first).
//
// Every step goes through the folder toolkit (platform/shared_folder.h), as
// the target's folder may be one other users write: the folder is reached
// by its walk (a link on the way followed only when trusted), the temporary
// file is made there with O_EXCL and no link followed, its permission bits
// and owner are given through its descriptor, and the rename is relative to
// the folder, which must still be the folder the temporary was made in. A
// program running as root takes the creation, the look at the target and
// the rename with the rights the folder allows (FolderStep). A target of
// two names, or one behind a stranger's link that the toolkit will not
// open, fails as the toolkit's opens do (1920, 681); the temporary must
// still be the file made (1920 otherwise: someone replaced it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ipc/file_identity.h"

namespace platform {

class SharedFolder;

// The folder part of a native path ("." for a bare name, "/" for a file at
// the root) and its file-name part.
std::string NativeFolderOf(const std::string& path);
std::string NativeNameOf(const std::string& path);

class StagedFile {
 public:
  StagedFile() = default;
  // Discards a file that was not committed.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates the temporary file beside the target; the target's folder must
  // exist (else 3). With a suffix (six letters or digits) the temporary
  // file is ".<name>.<suffix>", created exclusively (80 when it exists), so
  // that a journal can name it before it exists.
  bool Create(const std::string& native_target, const std::string& suffix = std::string());
  // The same in the folder the caller opened (the target's), so that the
  // file the caller looked at there is the one replaced.
  bool Create(SharedFolder& folder, const std::string& native_target, const std::string& suffix = std::string());
  // Gives the staged file the owner and group of the file it replaces, as far
  // as this user may (else the group alone; a user that may change neither
  // fails with the system's error).
  bool KeepOwnerAndGroup(uint32_t uid, uint32_t gid);
  // Appends bytes (the file must be created and not finished).
  bool Write(const void* data, size_t size);
  // Sets the permission bits (07777), flushes the data to disk and closes the
  // temporary file.
  bool Finish(uint32_t mode);
  // Renames the finished file over the target (see above). On success the
  // staged file is gone; on failure it stays, for another Commit or Discard.
  bool Commit();
  // Removes the temporary file (nothing when none is left).
  void Discard();

  // The temporary file that Create makes for the target with that suffix.
  static std::string TempPathFor(const std::string& native_target, const std::string& suffix);
  // Renames a finished temporary file over its target as Commit does (a file
  // staged by a run that ended before its commit).
  static bool CommitFile(const std::string& temp_path, const std::string& native_target);
  // The same inside a folder the caller opened (both paths directly in
  // it); with `seen`, the temporary must be the file of that identity the
  // caller looked at, before and after the rename (else 1920).
  static bool CommitFileIn(SharedFolder& folder, const std::string& temp_path, const std::string& native_target,
                           const FileIdentity* seen);

  const std::string& target() const { return target_; }
  const std::string& temp_path() const { return temp_; }

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool finished_ = false;
  FileIdentity folder_;  // the folder the temporary was made in
  FileIdentity made_;    // the temporary itself
};

}  // namespace platform
