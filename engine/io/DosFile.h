// One open file of one task, over one platform file handle.
//
// The handle has Windows semantics (platform/file.h): share modes decide who
// may open the file, byte-range locks belong to the handle and are mandatory
// for other handles (a read of a range another handle locks exclusively, or a
// write of a range another handle locks at all, fails with Windows error 33).
// Reads, writes and truncations are tried three times at once on error 33.
// A failing call sets the task's work error (engine/io/FileErrors.h) mapped
// from the Windows error, without showing it (close: shown).
//
// The file lies in a folder others may write (a data folder), so it is
// opened and made through the folder toolkit (platform/shared_folder.h): a
// link at its name that a member of the folder's group put there is never
// followed, a FIFO or device never opened, a file with a second name never
// written, and a program running as root takes the step with the rights of
// the installation's user and the folder's group only. Reads and writes go
// through the handle as before.
//
// The handle may be closed to make room for others while the DosFile stays;
// the open-file table (engine/io/MulDosFile.h) reopens it on next use.
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "platform/file.h"
#include "platform/file_rights.h"
#include "platform/file_stamp.h"

// Function numbers of the file operations (passed with the work error).
enum DosFileFunction : int32_t {
  kFnCreate = 2,
  kFnOpen = 3,
  kFnReopen = 4,
  kFnClose = 5,
  kFnRead = 7,
  kFnWrite = 8,
  kFnSeek = 9,
  kFnLockRegion = 11,
  kFnUnlockRegion = 12,
};

enum class SeekMethod : uint32_t { kBegin = 0, kCurrent = 1, kEnd = 2 };

class DosFile {
 public:
  // name: the expanded full path (8-bit).
  DosFile(int32_t task, AnsiString name) : FName(std::move(name)), FTask(task) {}
  ~DosFile();
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  // Creates (or empties) the file: read and write access, no sharing. The
  // platform refuses (32, work error 3) while another handle has it open,
  // and then leaves the file unchanged.
  bool Create();
  // Opens an existing file for reading and writing, sharing read and write;
  // when that fails, for reading only, sharing read only.
  bool Open() { return DoOpen(kFnOpen); }
  bool Reopen() { return DoOpen(kFnReopen); }
  // Closes the handle; the lock count becomes 0. A failure is shown.
  bool Close();
  // Closes the handle for the moment (to make room; Reopen opens it again),
  // noting which file it had open (device and inode).
  bool CloseForNow();
  // How often Reopen found under the name another file (device and inode)
  // than the one closed for the moment, or could not tell: what the callers
  // know of the file's contents is another file's.
  int32_t Renewals() const { return FRenewals; }
  // How often Reopen opened the handle again (on the same file or not): a
  // caller that knows the file's format tells from its contents whether the
  // same file was made anew in place meanwhile.
  int32_t Reopens() const { return FReopens; }
  // The file the handle has open now (false when it is closed or unknown).
  bool Stamp(platform::FileStamp* stamp) const;
  // Owner, group, mode and links of the file the handle has open.
  bool Rights(platform::FileRights* rights) const;
  // The number of names of the file the handle has open (one fstat).
  bool Links(uint64_t* links) const;

  // Reads or writes at the handle's position; answers the count moved (0 on
  // failure). A short read at the end of the file is not a failure.
  int32_t Read(void* buffer, int32_t count);
  int32_t Write(const void* buffer, int32_t count);
  // Cuts or extends the file at the handle's position.
  bool Truncate();
  // Answers the new position, -1 on failure.
  int32_t Seek(int32_t position, SeekMethod method);
  // The file size (low 32 bits), -1 on failure.
  int32_t Size();
  // A region lock that never waits; success counts one more lock.
  bool LockRegion(int32_t start, int32_t length, bool exclusive);
  // Releases exactly that region; the lock count drops by one in any case.
  bool UnlockRegion(int32_t start, int32_t length);
  // Reads and writes ask the platform whether another handle holds a
  // conflicting region lock (one system call each) unless at least one
  // unchecked hold is in force: the index file layer takes one while its
  // own transaction lock keeps every other handle's locks off the file's
  // bytes. Holds survive the handle's reopening.
  void HoldUnchecked(bool take);

  bool IsOpen() const { return FHandle != platform::kInvalidFileHandle; }
  int32_t LockCount() const { return FLockCount; }
  const AnsiString& Name() const { return FName; }
  int32_t Task() const { return FTask; }
  // Opened read-only by the fallback of Open.
  bool ReadOnly() const { return FReadOnly; }

 private:
  bool DoOpen(int32_t function);
  bool CheckHandle(const char* what, int32_t function);

  AnsiString FName;
  int32_t FTask;
  platform::FileHandle FHandle = platform::kInvalidFileHandle;
  int32_t FLockCount = 0;
  bool FReadOnly = false;
  int32_t FUncheckedHolds = 0;
  platform::FileIdentity FClosedIdentity;
  bool FClosedIdentityKnown = false;
  int32_t FRenewals = 0;
  int32_t FReopens = 0;
};
