// Small file and system helpers: rename with a retry period, file dates,
// sizes and existence, known folders, network drives.
#pragma once

#include <cstdint>

#include "core/base/DateUtils.h"
#include "core/base/Exception.h"
#include "core/files/cWin32File.h"
#include "core/text/text.h"

// Raised by the checked file routines; carries the Windows error number.
// Messages: 2 "File not found", 3 "Invalid filename", 4 "Too many open
// files", 5 "File access denied", 112 "Disk full", else "I/O error <n>".
class EInOutError : public Exception {
 public:
  explicit EInOutError(uint32_t ErrorCode);
  uint32_t ErrorCode() const { return FErrorCode; }
  const char* ClassName() const override { return "EInOutError"; }

 private:
  uint32_t FErrorCode;
};

// Renames without replacing; while the rename fails with a sharing violation
// (32) it is tried again for up to 2500 ms. Any other failure, or the end of
// that time, raises Exception "Error on rename <old>=><new> Err=<n>".
void RenameFileRetry(const String& oldName, const String& newName);

// Deletes the file; a failure raises EInOutError.
void EraseFileChecked(const String& name);

// The last-write date-time (local) of the first file matching the name
// (wildcards allowed); none: QEL_Exception "File <name> not found".
TDateTime GetFileDateTime(const String& name);

// True when the name (wildcards allowed) finds a directory.
bool IsDirectory(const String& name);

// cWin32File::GetFileSize.
uint32_t GetFileSizeOf(const String& name);

// The name (cut at a first zero character; links followed) exists as a file
// or a directory.
bool FileOrDirExists(const String& name);

// Reconnects the lost network drive of the path's drive letter. Drive
// letters here are folders of the drive table (mounted file systems, see
// docs/ADMIN.md), with no connection of their own to restore: always false.
bool ReconnectNetworkDrive(const String& path);

// The existence tests, repeated once when ReconnectNetworkDrive succeeds.
bool DirectoryExistsReconnect(const String& dir);
bool FileExistsReconnect(const String& file);

// The known folders the system asks for (SHGetKnownFolderPath), mapped to the
// XDG folders of the user (platform/win/user_info.h).
enum TKnownFolderId {
  FOLDERID_LocalAppData,
  FOLDERID_LocalAppDataLow,
  FOLDERID_RoamingAppData,
  FOLDERID_Documents,
  FOLDERID_Desktop,
  FOLDERID_Profile,
};
// The folder's path without a trailing separator; empty when it cannot be
// determined. Never raises.
String GetKnownFolderPath(TKnownFolderId folderId);

// Opens the file for writing, created or emptied (no sharing), in f; answers
// whether that succeeded, never raises.
bool TryRewriteTextFile(cWin32File& f, const String& name);

// a with the bits of b cleared; the smaller of two numbers.
inline int32_t AndNot(int32_t a, int32_t b) { return a & ~b; }
inline int32_t MinInt(int32_t a, int32_t b) { return a < b ? a : b; }
