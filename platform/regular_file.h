// Reads a file whole, and only when it is a regular file: the name is opened
// without following a symbolic link as its last part and without blocking
// (a FIFO or device opens at once, a terminal does not become the
// controlling one), then judged by what was opened. Only a regular file is
// read, and no more than the size it had when opened, so that what stands
// at a name in a folder others may write can neither hold the reader nor
// make it read without end. The folder is reached and the file opened as
// the folder toolkit does (platform/shared_folder.h), with the rights of the
// folder's users; a link at the file's name is never followed.
#pragma once

#include <string>

namespace platform {

enum class OpenedKind { kRegular, kMissing, kLink, kFolder, kFifo, kDevice, kSocket, kOther, kFailed };

struct RegularFileRead {
  OpenedKind kind = OpenedKind::kFailed;  // kRegular: *bytes holds the file
  int error = 0;                          // kFailed: the system's error number
  bool denied = false;                    // kFailed: for want of the right to read
};

// Reads the file at the native path into *bytes (cleared unless kRegular).
RegularFileRead ReadRegularFile(const std::string& path, std::string* bytes);

// The system's text of an error number.
std::string ErrorNumberText(int error);

}  // namespace platform
