// Files with Windows semantics on POSIX.
//
// The system shares its files between processes and workstations the way
// Windows lets it: share modes decide who may open a file while others hold
// it, byte-range locks belong to a handle and are mandatory (a read or write
// through another handle that touches a locked range fails with error 33),
// rename never replaces, and a create refused by sharing leaves the file as it
// was. Linux has none of this, so this layer builds it:
//
// - A handle is a number (an index into this layer's handle table, never a
//   pointer or a raw descriptor). Each handle owns one open file description,
//   so its locks are open-file-description (OFD) locks: they belong to the
//   handle, conflict with the locks of every other handle (of this process or
//   another), survive the closing of other descriptors of the same file, and
//   vanish when the handle is closed or the process dies. Classic fcntl locks
//   (owned by the process, dropped when any descriptor of the file closes) and
//   flock are never used.
// - Share modes are emulated with OFD locks on sentinel bytes far above any
//   data offset, taken and checked under a short exclusive guard lock, so that
//   the check works across processes and across handles of one process.
// - Mandatory locking is emulated: before a read, write or truncation the
//   range is probed (F_OFD_GETLK) for a conflicting lock of another handle.
//
// Paths are UTF-8 text in Windows form ("C:\DORNAKE\BLDAT\BLINIT.INI",
// backslashes or slashes) or native form ("/srv/x"). They are resolved by
// ResolvePath (platform/path.h): drive letters through the drive table, and a
// path that does not exist exactly is matched component by component without
// regard to case. New files are created in the spelling given.
//
// Every function that fails sets the thread's last error (platform/win_error.h)
// to a non-zero Windows number and answers the failure value named below.
// Nothing here raises an exception.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using FileHandle = int32_t;
constexpr FileHandle kInvalidFileHandle = -1;

// Access rights (dwDesiredAccess).
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kDeleteAccess = 0x00010000u;

// Share modes (dwShareMode).
constexpr uint32_t kFileShareRead = 0x1;
constexpr uint32_t kFileShareWrite = 0x2;
constexpr uint32_t kFileShareDelete = 0x4;

// Creation dispositions.
enum CreateDisposition : uint32_t {
  kCreateNew = 1,         // fails with 80 when the file exists
  kCreateAlways = 2,      // creates or truncates (after the share check)
  kOpenExisting = 3,      // fails with 2 (file) or 3 (folder) when missing
  kOpenAlways = 4,        // opens or creates
  kTruncateExisting = 5,  // opens and truncates; needs write access
};

// Flags and attributes.
constexpr uint32_t kFileAttributeNormal = 0x80;
constexpr uint32_t kFileFlagDeleteOnClose = 0x04000000u;
constexpr uint32_t kFileFlagRandomAccess = 0x10000000u;

// Move methods of SetFilePointer.
enum MoveMethod : uint32_t { kFileBegin = 0, kFileCurrent = 1, kFileEnd = 2 };

// CreateFileW/CreateFileA. Opens or creates the file with the access, share
// mode and disposition given. Fails with 32 when the share modes of handles
// already open (in any process) do not allow the access, or this share mode
// does not allow theirs; such a failure never changes the file (no
// truncation, no creation). Answers kInvalidFileHandle on failure.
FileHandle CreateFile(const std::string& path, uint32_t access, uint32_t share_mode, uint32_t disposition,
                      uint32_t flags_and_attributes);

// CloseHandle. Releases the handle's byte-range locks and its share entry.
// A delete-on-close file is removed when its last handle closes.
bool CloseHandle(FileHandle handle);

// ReadFile/WriteFile at the handle's position, which advances by the count.
// A short read at the end of the file is success. A range that another handle
// has locked (exclusively, or for a write also shared) fails with 33 and
// transfers nothing. Writing past the end extends the file.
bool ReadFile(FileHandle handle, void* buffer, uint32_t count, uint32_t* read);
bool WriteFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t* written);

// SetFilePointerEx: moves the position; answers the new position in
// *new_position when given. A negative result fails with 131.
bool SetFilePointer(FileHandle handle, int64_t distance, MoveMethod method, int64_t* new_position);

// GetFileSizeEx.
bool GetFileSize(FileHandle handle, int64_t* size);

// SetEndOfFile: truncates or extends the file at the handle's position.
// Fails with 33 when another handle holds a lock in the cut range.
bool SetEndOfFile(FileHandle handle);

// FlushFileBuffers.
bool FlushFileBuffers(FileHandle handle);

// LockFileEx with LOCKFILE_FAIL_IMMEDIATELY: never waits. An exclusive lock
// conflicts with every lock of another handle and with any lock of the same
// handle that overlaps it; a shared lock conflicts with exclusive locks of
// other handles and with overlapping exclusive locks of the same handle.
// Ranges beyond the end of the file are allowed. A zero length is refused
// with 87. A conflict fails with 33.
bool LockFile(FileHandle handle, uint64_t offset, uint64_t length, bool exclusive);

// UnlockFile: releases exactly one lock of this handle with this offset and
// length; any other range fails with 158 and changes nothing.
bool UnlockFile(FileHandle handle, uint64_t offset, uint64_t length);

// DeleteFileW: fails with 2 when missing, with 32 when a handle that does not
// share delete access holds the file open, with 5 for a folder.
bool DeleteFile(const std::string& path);

// MoveFileW: renames without ever replacing (183 when the target exists),
// across file systems by copy and delete; fails with 32 when the source is
// held open without delete sharing.
bool MoveFile(const std::string& from, const std::string& to);

// Attributes, as far as the system uses them.
struct FileAttributes {
  bool is_directory = false;
  bool read_only = false;
  int64_t size = 0;
  double last_write_time = 0;  // local time, days since 30 Dec 1899
};

// GetFileAttributesExW, links followed: false (2 or 3) when the path does not exist.
bool GetFileAttributes(const std::string& path, FileAttributes* attributes);

// The name of the file that the handle was opened with (resolved, native).
std::string HandlePath(FileHandle handle);

// GetTempPathW: the temporary folder with a trailing separator.
std::string GetTempPath();

// Creates a new, empty, uniquely named file "<folder>/<prefix>XXXXXX.tmp"
// exclusively (never by name first and then opened) and answers its path;
// empty on failure. The file is not held open.
std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix);

// CreateDirectoryW / RemoveDirectoryW.
bool CreateDirectory(const std::string& path);
bool RemoveDirectory(const std::string& path);

}  // namespace platform
