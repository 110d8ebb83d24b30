// Files with Windows semantics on POSIX.
//
// The system shares its files between processes and workstations the way
// Windows lets it: share modes decide who may open a file while others hold
// it, byte-range locks belong to a handle and are mandatory (a read or write
// through another handle that touches a locked range fails with error 33),
// rename never replaces, and a create refused by sharing leaves the file as it
// was. Linux has none of this, so this layer builds it (platform/file.cpp
// explains how, and why plain POSIX locks are a trap):
//
// - A handle is a number (an index into this layer's handle table with a
//   generation count, never a pointer or a raw descriptor; a stale handle
//   fails with 6). Each handle owns one open file description, so its locks
//   are open-file-description (OFD) locks: they belong to the handle,
//   conflict with the locks of every other handle (of this process or
//   another), survive the closing of other descriptors of the same file, and
//   vanish when the handle is closed or the process dies. Classic fcntl locks
//   and flock are never used. Descriptors are opened with O_CLOEXEC.
// - Share modes are emulated with OFD locks on sentinel bytes at and above
//   2^62 (kLockLimit), far above any data offset, set and then checked under a
//   short exclusive guard lock, so that the check works across processes and
//   across handles of one process.
// - Mandatory locking is emulated: before a read, write or truncation the
//   range is probed (F_OFD_GETLK) for a conflicting lock of another handle.
//   A write into a range that the same handle holds only shared fails too, as
//   on Windows.
//
// Paths are UTF-8 text in Windows form ("C:\DORNAKE\BLDAT\BLINIT.INI",
// backslashes or slashes) or native form ("/srv/x"). They are resolved by
// ResolvePath (platform/path.h): drive letters through the drive table, and a
// path that does not exist exactly is matched component by component without
// regard to case. New files are created in the spelling given.
//
// Every function that fails sets the thread's last error (platform/win/win_error.h)
// to a non-zero Windows number and answers the failure value named below.
// Nothing here raises an exception. All functions may be called from several
// threads; one handle should be used by one thread at a time (calls on one
// handle are serialised, but its file position is shared, as on Windows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using FileHandle = int32_t;
constexpr FileHandle kInvalidFileHandle = -1;

// Access rights (dwDesiredAccess). GENERIC_ALL means read, write and delete;
// FILE_READ_DATA / FILE_WRITE_DATA / FILE_APPEND_DATA count as read / write.
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kGenericAll = 0x10000000u;
constexpr uint32_t kDeleteAccess = 0x00010000u;
constexpr uint32_t kFileReadData = 0x1;
constexpr uint32_t kFileWriteData = 0x2;
constexpr uint32_t kFileAppendData = 0x4;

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
  kTruncateExisting = 5,  // opens and truncates; needs write access (else 87)
};

// Flags and attributes.
constexpr uint32_t kFileAttributeNormal = 0x80;
constexpr uint32_t kFileFlagDeleteOnClose = 0x04000000u;
constexpr uint32_t kFileFlagRandomAccess = 0x10000000u;
// Opens (or creates) a regular file only, as a file that someone else may
// have put there is opened: a symbolic link as the last part of the path is
// not followed (nor created through), and a FIFO, device, socket or folder
// is neither waited for nor kept open; each fails with 1920. (The value of Windows's
// FILE_FLAG_OPEN_REPARSE_POINT, the nearest of its flags.)
constexpr uint32_t kFileFlagRegularFileOnly = 0x00200000u;

// Move methods of SetFilePointer.
enum MoveMethod : uint32_t { kFileBegin = 0, kFileCurrent = 1, kFileEnd = 2 };

// Byte-range locks must lie below this offset (the share-mode sentinels live
// above it); a range that reaches it is refused with 87.
constexpr uint64_t kLockLimit = uint64_t{1} << 62;

// CreateFileW/CreateFileA. Opens or creates the file with the access, share
// mode and disposition given. Fails with 32 when the share modes of handles
// already open (in any process, this one included) do not allow the access,
// or this share mode does not allow theirs; such a failure never truncates
// the file. Truncation (kCreateAlways on an existing file, kTruncateExisting)
// happens only after the share check and fails with 33 when another handle
// holds a byte-range lock on the file. A folder fails with 5. On success the
// last error is 183 when kCreateAlways or kOpenAlways found the file
// existing, else 0. kFileFlagDeleteOnClose asks for delete access as well and
// removes the file when this handle is closed. kFileFlagRegularFileOnly
// (with kOpenExisting only, else 87) fails with 1920 for anything but a
// regular file. Answers kInvalidFileHandle on failure.
FileHandle CreateFile(const std::string& path, uint32_t access, uint32_t share_mode, uint32_t disposition,
                      uint32_t flags_and_attributes);

// Creates a new, uniquely named file "<folder>/<prefix>XXXXXX.tmp" exclusively
// (O_EXCL; never by name first and then opened) and answers a handle with read
// and write access and no sharing, and the native path in *path. Flags as for
// CreateFile (kFileFlagDeleteOnClose removes it when the handle closes).
FileHandle CreateTempFile(const std::string& folder, const std::string& prefix, uint32_t flags_and_attributes,
                          std::string* path);

// CloseHandle. Releases the handle's byte-range locks and its share entry.
// A delete-on-close file is removed now (when its name still names it). The
// handle is invalid afterwards in every case.
bool CloseHandle(FileHandle handle);

// ReadFile/WriteFile at the handle's position, which advances by the count.
// A short read at the end of the file is success. A range that another handle
// has locked exclusively fails a read with 33; a range that another handle
// has locked in any way, or that this handle holds only shared, fails a write
// with 33; neither transfers anything. Writing past the end extends the file.
// A handle without read (write) access fails with 5.
bool ReadFile(FileHandle handle, void* buffer, uint32_t count, uint32_t* read);
bool WriteFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t* written);

// Whether ReadFile, WriteFile and SetEndOfFile of this handle ask first
// whether another handle holds a conflicting byte-range lock (the emulation
// of mandatory locks, one system call per transfer; on by default). A caller
// whose own protocol keeps every other handle's locks off the bytes it moves
// (the record engine inside its transaction lock) may switch it off; the
// handle's own shared locks still block its writes. False (6) for a bad handle.
bool SetMandatoryLockCheck(FileHandle handle, bool on);
// Test seam: while on, every handle probes as if its check were on (tests
// that make a transfer fail through another handle's region lock).
void ForceMandatoryLockCheckForTests(bool on);

// Test seam for full disks where no small file system can be mounted: from
// now on the files of this process may grow by at most `bytes` more in all,
// taken in blocks of 4096 bytes as a file system does (a write that stays in
// a file's last block takes nothing). A WriteFile that would need more
// writes the bytes that still fit and fails with 112 (the disk is full), as
// on a full disk; writes inside a file's size always succeed. -1 (the
// default) lifts the limit. Nothing else of the layer changes.
void SetFileGrowthLimitForTests(int64_t bytes);

// SetFilePointerEx: moves the position; answers the new position in
// *new_position when given. A negative result fails with 131.
bool SetFilePointer(FileHandle handle, int64_t distance, MoveMethod method, int64_t* new_position);

// GetFileSizeEx.
bool GetFileSize(FileHandle handle, int64_t* size);
// The number of names the file the handle has open has now (0: removed
// from its folder while open). One fstat, nothing more.
bool GetFileLinkCount(FileHandle handle, uint64_t* links);

// SetEndOfFile: truncates or extends the file at the handle's position.
// Fails with 33 when the bytes between the old and the new end are locked by
// another handle (or only shared by this one), with 5 without write access.
bool SetEndOfFile(FileHandle handle);

// FlushFileBuffers.
bool FlushFileBuffers(FileHandle handle);

// LockFileEx with LOCKFILE_FAIL_IMMEDIATELY: never waits. An exclusive lock
// conflicts with every lock of another handle and with any lock of the same
// handle that overlaps it; a shared lock conflicts with exclusive locks of
// other handles only (a handle may hold shared locks over its own exclusive
// or shared ones). Ranges beyond the end of the file are allowed. A zero
// length, or a range reaching kLockLimit, is refused with 87. A conflict
// fails with 33 and changes nothing. A handle opened without read and write
// access fails with 5.
bool LockFile(FileHandle handle, uint64_t offset, uint64_t length, bool exclusive);

// UnlockFile: releases exactly one lock of this handle with this offset and
// length (an exclusive one first when both kinds are held there); any other
// range fails with 158 and changes nothing. Locks of the same handle that
// overlap or touch the released one stay in force.
bool UnlockFile(FileHandle handle, uint64_t offset, uint64_t length);

// DeleteFileW: fails with 2 when missing (3 when its folder is missing), with
// 32 when a handle that does not share delete access holds the file open, with
// 5 for a folder. A symbolic link is removed itself.
bool DeleteFile(const std::string& path);

// DeleteFile and RemoveDirectory for clean-ups that must stay inside the
// folder they clean: `path` names an entry below the folder `base` (both as
// ResolvePath takes them; `base` itself is reached by the folder toolkit's
// walk, platform/shared_folder.h: a link on the way is followed only when
// it is root's or its folder owner's, else 681). No symbolic link below
// `base` is followed: a link at `path`
// itself is removed (never what it points to; RemoveDirectoryBelow removes
// it in place of a folder), and a link on the way to `path` fails with 681
// (stopped on a symbolic link) without touching anything. A `path` that is
// not below `base` or has a "." or ".." component there fails with 161.
// Otherwise as DeleteFile (2 when missing, 5 for a folder, 32 while a handle
// without delete sharing holds the file) and RemoveDirectory (2 when
// missing, 145 when not empty, 267 for a file). A program running as root
// removes in a folder others may write with the installation user's rights
// (FolderStep).
bool DeleteFileBelow(const std::string& base, const std::string& path);
bool RemoveDirectoryBelow(const std::string& base, const std::string& path);

// CopyFile (never failing because the target exists) for a target in a
// folder that others may write, such as an installation a setup running as
// root fills: `to` names a file below the folder `base` (as above: no link
// below `base` is followed, 681 for one on the way, 161 for a `to` not
// below it). Nothing is written through the target's name: the content goes
// into a new temporary file ".<name>.XXXXXX" in the target's folder (made
// exclusively, never through a link), which gets the source's permission
// bits (0777: no set-id bits) and last-write time through its descriptor
// and is then renamed over the target inside the folder opened on the way.
// A link at the target is replaced itself, never followed. An existing
// target that is a folder or read-only (no write permission bit) fails with
// 5, also for root, one that another handle holds with 32, a temporary that
// someone else swapped before the rename with 1920. Every failure leaves
// the target as it was. The source is read as CopyFile reads it, opened
// through its folder (platform/shared_folder.h: a link that is not root's
// or the folder owner's fails with 681, anything but a regular file with
// 1920, without being opened). A program running as root takes the steps
// in a target folder that others may write with the installation user's
// rights (platform/shared_folder.h, FolderStep).
bool CopyFileBelow(const std::string& from, const std::string& base, const std::string& to);
// The same from a source the caller opened (for reading).
bool CopyOpenFileBelow(FileHandle from, const std::string& base, const std::string& to);

// ForceDirectories below `base`: each missing folder between `base` and
// `path` is made inside the folder before it (with that folder's rights for
// root, as above), and no link below `base` is followed (681; `base` is
// reached as above); 161 for a `path` not below `base` (`base` itself is
// fine), 267 when a part is a file.
bool ForceDirectoriesBelow(const std::string& base, const std::string& path);

// MoveFileW: renames without ever replacing (183 when the target exists, also
// when it exists in another case), across file systems by copy and delete
// (a folder across file systems fails with 17); fails with 32 when the source
// is held open without delete sharing, with 2 when it is missing.
bool MoveFile(const std::string& from, const std::string& to);

// CopyFileW: copies contents, permissions and last-write time. With
// fail_if_exists an existing target fails with 80; otherwise it is replaced
// (opened with write access and no sharing, so 32 while another holds it),
// unless it is read-only (no write permission bit): that fails with 5, also
// for a process running as root.
// The source is read through a handle that shares reading and writing, so a
// file that another handle holds open for writing (with read sharing) is
// copied as it stands.
bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists);

// Attributes, as far as the system uses them.
struct FileAttributes {
  bool is_directory = false;
  bool read_only = false;  // no write permission bit set
  int64_t size = 0;
  double last_write_time = 0;  // local time, days since 30 Dec 1899
};

// GetFileAttributesExW, links followed: false (2 or 3) when the path does not
// exist. Share modes do not apply.
bool GetFileAttributes(const std::string& path, FileAttributes* attributes);

// Sets the last-write time (SetFileTime); local time as above.
bool SetFileLastWriteTime(const std::string& path, double last_write_time);

// FindFirstFileW/FindNextFileW: the entries of the folder named by the
// pattern's leading part whose names match its last component ("*" and "?"
// as wildcards, compared without regard to case; "*.*" matches every name),
// sorted by name; "." and ".." are never listed. false with 2 when nothing
// matches, 3 when the folder is missing.
struct FindData {
  std::string name;  // as on disk
  FileAttributes attributes;
};
bool FindFiles(const std::string& pattern, std::vector<FindData>* found);

// The native path that the handle was opened with.
std::string HandlePath(FileHandle handle);

// A path that names the very file the handle has open ("/proc/self/fd/<n>"),
// for readers that take a name: they read the file opened, whatever its
// name names by now (a FIFO put there is never met). Valid while the
// handle is open; empty (6) for a bad handle.
std::string OpenFilePath(FileHandle handle);

// What the path names itself, a link in its last component not followed:
// nothing (kMissing, the last error set), a regular file, or anything else
// (a link, folder, FIFO, device or socket).
enum class PathKind { kMissing, kRegularFile, kOther };
PathKind GetPathKind(const std::string& path);

// Whether the path (its last component not followed) still names the file
// open on the handle: it was neither renamed away nor replaced since.
bool IsFileOfHandle(const std::string& path, FileHandle handle);

// Whether two paths name the same existing file or folder (links followed,
// as an open follows them).
bool SameFile(const std::string& a, const std::string& b);

// Gives the regular file `path` (its last component not followed) the
// owner and group of `model`, as far as this user may (else the group
// alone): a copy that is to take the model's place keeps who may use it.
bool KeepOwnerAndGroupOf(const std::string& path, const std::string& model);

// Makes the file open on the handle a file of its owner and of the group of
// `model` (a file or folder) only: the group as far as this user may give
// it, the rights 0660 whatever the umask. Only a file that this user owns is
// changed (root changes any), and never one with a second name elsewhere (a
// hard link: false with 1920). Answers whether others now have no right to
// the file (else false with 5).
bool RestrictToGroupOf(FileHandle handle, const std::string& model);

// The number of names (hard links) of the file open on the handle; false
// (6) for a bad handle.
bool GetFileLinkCount(FileHandle handle, uint32_t* links);

// GetTempPathW: the temporary folder ($TMPDIR or /tmp) with a trailing "/".
std::string GetTempPath();

// GetTempFileNameW with number 0: creates a new, empty, uniquely named file
// "<folder>/<prefix>XXXXXX.tmp" exclusively and answers its native path; empty
// on failure. The file is not held open.
std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix);

// The same for a file that is to be renamed into place as a shared file of
// the installation: created exclusively with the permissions of any new file
// (0666 less the umask), not the private 0600 of a temporary file, so that the
// other users of a shared data folder can open it.
std::string CreateUniqueSharedFile(const std::string& folder, const std::string& prefix);

// CreateDirectoryW (183 when it exists, 3 when the parent is missing) and
// RemoveDirectoryW (145 when not empty, 267 for a file).
bool CreateDirectory(const std::string& path);
bool RemoveDirectory(const std::string& path);

// ForceDirectories: creates the folder and every missing parent folder. True
// when the folder exists afterwards (also when it existed before); false with
// the last error of the step that failed (267 when a part of the path is a
// file).
bool ForceDirectories(const std::string& path);

}  // namespace platform
