// Whole-file reads and safe rewrites of small configuration files (ini files,
// win.ini, the registry hives), shared by the profile functions and the
// registry.
//
// Readers never lock: a writer never changes a file in place, it writes a new
// file beside it and renames it over the old one, so a reader sees either the
// old or the new content, never half a file. Writers serialise their
// read-modify-write cycles through an exclusive open-file-description lock on
// a lock file beside the target (".<name>.lock" in the same folder), which
// works across processes and, on file systems that carry OFD locks, across
// machines. The lock file is never deleted (deleting lock files races); a new
// one takes the read and write rights and the group of the file it guards,
// so that every user who may write the file may take its lock. A link at
// the file is followed only when trusted (root's or the folder owner's):
// the lock file is made beside the file's own name otherwise, through the
// folder toolkit (platform/shared_folder.h), never beside a link's target.
//
// In a folder shared by a group (an installation's data folder), files keep
// their group and rights when they are replaced; see ReplaceFileAtomically.
//
// Paths here are native paths (already resolved).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class WholeFileRead {
  kOk,       // *bytes holds the content
  kMissing,  // the file does not exist (its folder may not exist either)
  kFailed,   // the file exists but cannot be read; last error set
};

// Reads the whole file. A file that exists but cannot be read is never
// reported as missing, so that no caller mistakes it for an empty file.
// Read through its folder (SharedFolder::OpenSettingsFile, platform/
// shared_folder.h), as the folder may be one the installation's group
// writes: a link that is not root's or the folder owner's (681), a FIFO,
// device or socket (1920) or a folder (5) fails (kFailed) at once, without
// being read or waited for. Root reads a shared folder's file with the
// installation user's rights, or, where that user is not set up, only a
// file the folder's group may read (else 5).
WholeFileRead ReadWholeFile(const std::string& native_path, std::string* bytes);

// ReadWholeFile for a read-modify-write: the file (a trusted link's target,
// each link on the way judged in its own folder) opened through its folder
// (platform/shared_folder.h) with the folder's rights: a link that is not
// root's or the folder owner's, a FIFO, device or folder fails (kFailed)
// without being read, so nothing outside is ever taken into the file
// rewritten.
WholeFileRead ReadWholeFileToChange(const std::string& native_path, std::string* bytes);

// Replaces the content of the file (creating it when missing) through a
// temporary file in the same folder, created exclusively, written, flushed to
// disk and renamed over the old file (a trusted link's target, as for
// ReadWholeFileToChange; the folder opened once, so that the file whose
// rights are kept is the one replaced); an existing file's permission bits and
// group are kept (error 5 when this user may not give the new file that
// group: the other users of the group would lose the file), and its owner
// where this process may give it (as root). Share modes are respected: a
// file that another handle (of any process) holds without write sharing
// fails with 32 and is not touched, and while the replace runs nobody can
// open the file denying writers. On any failure (a full disk, a file-size
// limit, a refused rename) the old file is untouched byte for byte, the
// temporary file is removed and the last error is set. The folder must exist
// (else error 3). Used for every whole-file save that must never lose the old
// file: ini files, the registry hives, text field files, the data loader's
// and the updater's downloads.
bool ReplaceFileAtomically(const std::string& native_path, const std::string& bytes);

// Removes the temporary files of ReplaceFileAtomically for the file that a
// writer left when it was killed. Only for a caller that holds the file's
// update lock (then no writer is at work on it).
void RemoveLeftTemporaryFiles(const std::string& native_path);

// The lock file that guards updates of `native_path`.
std::string UpdateLockPath(const std::string& native_path);

// An exclusive update lock on a file; released by the destructor (or when the
// process ends). Not shared between threads.
class FileUpdateLock {
 public:
  FileUpdateLock() = default;
  ~FileUpdateLock();
  FileUpdateLock(const FileUpdateLock&) = delete;
  FileUpdateLock& operator=(const FileUpdateLock&) = delete;

  // Waits up to timeout_ms (scaled clock, at least one attempt) for the lock.
  // Fails with 32 when another holder keeps it that long, or with the mapped
  // error when the lock file cannot be created (for example a read-only
  // folder).
  bool Acquire(const std::string& native_path, uint32_t timeout_ms);
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The period a writer waits for another writer's update lock.
constexpr uint32_t kUpdateLockTimeoutMs = 10000;

}  // namespace platform
