// The file-system tests of the check kinds, through the platform's file
// layer (share modes hold; Windows or native paths).
#pragma once

#include "core/base/DateUtils.h"
#include "core/text/text.h"

// The name exists as a file (links followed; a folder is no file).
bool SetupFileExists(const String& fileName);
// The name exists as a folder (links followed).
bool SetupDirectoryExists(const String& folder);
// The last write time in local time; false when it cannot be read.
bool SetupFileWriteTime(const String& fileName, TDateTime& written);

// The existing file opens for reading and writing while others may only
// write (denying them the right to read); it is closed at once. False when
// that fails (no permission, another holds it without write sharing).
bool SetupFileCanBeModified(const String& fileName);

enum class TSetupCreateResult {
  kCreated,  // created empty, closed and deleted (a failed deletion is not reported)
  kExists,   // the name was taken: nothing created
  kFailed,   // the creation failed
};
// Creates the file new (never opening an existing one), closes and deletes
// it.
TSetupCreateResult SetupCreateAndDeleteFile(const String& fileName);
