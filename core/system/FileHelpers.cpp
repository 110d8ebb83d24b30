/*
 * File and system helpers over the platform layer. Every name is converted to UTF-8 before a
 * platform call, and failures read the platform's last error right after the failing call. The
 * raised error then becomes Exception, EInOutError or QEL_Exception text. The existence tests
 * share one attribute query and retry once after ReconnectNetworkDrive.
 */
#include "core/system/FileHelpers.h"

#include <string>
#include <vector>

#include "core/strings/Conversions.h"
#include "core/text/codec.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/win/user_info.h"
#include "platform/win/win_error.h"

namespace {

std::string Native(const String& name) { return UnicodeToUtf8(name); }

String InOutMessage(uint32_t code) {
  switch (code) {
    case 2: return u"File not found";
    case 3: return u"Invalid filename";
    case 4: return u"Too many open files";
    case 5: return u"File access denied";
    case 112: return u"Disk full";
    default: return u"I/O error " + IntToString(static_cast<int32_t>(code));
  }
}

bool Attributes(const String& name, platform::FileAttributes* attributes) {
  return platform::GetFileAttributes(Native(name), attributes);
}

}  // namespace

EInOutError::EInOutError(uint32_t ErrorCode) : Exception(InOutMessage(ErrorCode)), FErrorCode(ErrorCode) {}

void RenameFileRetry(const String& oldName, const String& newName) {
  // The clock starts before the first attempt, so the 2500 ms include the time spent in MoveFile
  // itself.
  const uint64_t start = platform::TickCount64();
  for (;;) {
    if (platform::MoveFile(Native(oldName), Native(newName))) return;
    uint32_t error = platform::GetLastError();
    // The error is read straight after the failed move, before any other platform call can change
    // it. Only a sharing violation leads to another attempt.
    if (error != platform::kErrorSharingViolation || platform::TickCount64() - start > 2500)
      throw Exception(u"Error on rename " + oldName + u"=>" + newName + u" Err=" +
                      AsciiToUnicode(std::to_string(error)));
    platform::PauseBetweenAttempts();
  }
}

void EraseFileChecked(const String& name) {
  if (!platform::DeleteFile(Native(name))) throw EInOutError(platform::GetLastError());
}

TDateTime GetFileDateTime(const String& name) {
  std::vector<platform::FindData> found;
  if (!platform::FindFiles(Native(name), &found)) throw QEL_Exception(u"File " + name + u" not found");
  return found.front().attributes.last_write_time;
}

bool IsDirectory(const String& name) {
  std::vector<platform::FindData> found;
  if (!platform::FindFiles(Native(name), &found)) return false;
  // Any directory among the matches is enough, so a wildcard matching files and one directory
  // gives true.
  for (const platform::FindData& entry : found)
    if (entry.attributes.is_directory) return true;
  return false;
}

uint32_t GetFileSizeOf(const String& name) { return cWin32File::GetFileSize(name); }

bool FileOrDirExists(const String& name) {
  // find returns npos when there is no zero character, and substr(0, npos) then keeps the whole
  // name.
  String cut = name.substr(0, name.find(u'\0'));
  // An empty name answers false without asking the platform.
  if (cut.empty()) return false;
  platform::FileAttributes attributes;
  return Attributes(cut, &attributes);
}

bool ReconnectNetworkDrive(const String&) { return false; }

bool DirectoryExistsReconnect(const String& dir) {
  platform::FileAttributes attributes;
  auto exists = [&] { return Attributes(dir, &attributes) && attributes.is_directory; };
  // The second test runs only when reconnecting reports success; the || stops at a first
  // successful test.
  return exists() || (ReconnectNetworkDrive(dir) && exists());
}

bool FileExistsReconnect(const String& file) {
  platform::FileAttributes attributes;
  auto exists = [&] { return Attributes(file, &attributes) && !attributes.is_directory; };
  return exists() || (ReconnectNetworkDrive(file) && exists());
}

String GetKnownFolderPath(TKnownFolderId folderId) {
  platform::KnownFolder folder;
  switch (folderId) {
    case FOLDERID_LocalAppData: folder = platform::KnownFolder::kLocalAppData; break;
    case FOLDERID_LocalAppDataLow: folder = platform::KnownFolder::kLocalAppDataLow; break;
    case FOLDERID_RoamingAppData: folder = platform::KnownFolder::kRoamingAppData; break;
    case FOLDERID_Documents: folder = platform::KnownFolder::kDocuments; break;
    case FOLDERID_Desktop: folder = platform::KnownFolder::kDesktop; break;
    case FOLDERID_Profile: folder = platform::KnownFolder::kProfile; break;
    // An id outside the listed cases gives the empty text rather than raising.
    default: return String();
  }
  return Utf8ToUnicode(platform::GetKnownFolderPath(folder));
}

bool TryRewriteTextFile(cWin32File& f, const String& name) {
  try {
    // An open file is closed first so f can be reused; catch (...) turns any exception from Close
    // or CreateFile into false.
    if (f.IsOpen()) f.Close();
    f.CreateFile(name);
    return true;
  } catch (...) {
    return false;
  }
}
