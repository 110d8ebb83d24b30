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
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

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

  const std::string& target() const { return target_; }
  const std::string& temp_path() const { return temp_; }

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool finished_ = false;
};

}  // namespace platform
