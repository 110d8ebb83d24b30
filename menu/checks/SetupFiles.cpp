/*
 * Answers the file-system questions of the check kinds through the platform file layer, converting
 * each name to UTF-8 before the call. The existence and write-time tests share one attribute
 * lookup that fails at once on an empty name. The two write tests open the file instead: one needs
 * an existing file, the other creates a new one and removes it.
 */
#include "menu/checks/SetupFiles.h"

#include "core/text/codec.h"
#include "platform/file.h"
#include "platform/win/win_error.h"

namespace {

constexpr uint32_t kErrorFileExists = 80;
constexpr uint32_t kErrorAlreadyExists = 183;

// False for an empty name or unreadable attributes, so all three callers treat an empty name as
// absent.
bool Attributes(const String& name, platform::FileAttributes& attributes) {
  return !name.empty() && platform::GetFileAttributes(UnicodeToUtf8(name), &attributes);
}

}  // namespace

bool SetupFileExists(const String& fileName) {
  platform::FileAttributes attributes;
  return Attributes(fileName, attributes) && !attributes.is_directory;
}

bool SetupDirectoryExists(const String& folder) {
  platform::FileAttributes attributes;
  return Attributes(folder, attributes) && attributes.is_directory;
}

bool SetupFileWriteTime(const String& fileName, TDateTime& written) {
  platform::FileAttributes attributes;
  if (!Attributes(fileName, attributes)) return false;
  // Written only on success; on false the caller's value stays as it was.
  written = attributes.last_write_time;
  return true;
}

bool SetupFileCanBeModified(const String& fileName) {
  // kOpenExisting makes a missing file fail as well, so false covers absence as well as refused
  // access.
  const platform::FileHandle handle =
      platform::CreateFile(UnicodeToUtf8(fileName), platform::kGenericRead | platform::kGenericWrite,
                           platform::kFileShareWrite, platform::kOpenExisting, platform::kFileAttributeNormal);
  if (handle == platform::kInvalidFileHandle) return false;
  platform::CloseHandle(handle);
  return true;
}

TSetupCreateResult SetupCreateAndDeleteFile(const String& fileName) {
  const std::string name = UnicodeToUtf8(fileName);
  const platform::FileHandle handle =
      platform::CreateFile(name, platform::kGenericRead | platform::kGenericWrite, 0, platform::kCreateNew,
                           platform::kFileAttributeNormal);
  if (handle == platform::kInvalidFileHandle) {
    const uint32_t error = platform::GetLastError();
    // Only these two codes count as a taken name; every other failure is kFailed.
    return error == kErrorFileExists || error == kErrorAlreadyExists ? TSetupCreateResult::kExists
                                                                      : TSetupCreateResult::kFailed;
  }
  platform::CloseHandle(handle);
  // The deletion's result is ignored, so kCreated can leave the empty file behind.
  platform::DeleteFile(name);
  return TSetupCreateResult::kCreated;
}
