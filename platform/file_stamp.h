// What tells the file a handle has open from any other, and from itself
// changed (platform/file.h handles; implemented in platform/file.cpp).
#pragma once

#include <cstdint>

#include "platform/file.h"
#include "platform/ipc/file_identity.h"

namespace platform {

// The file's device and inode, its group, and the time of its last change
// of content or attributes (nanoseconds). A file made anew under a name, or
// changed, has another stamp (unless it all happens within one tick of the
// file system's clock).
struct FileStamp {
  FileIdentity identity;
  int64_t group = -1;
  int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

bool GetFileStamp(FileHandle handle, FileStamp* stamp);

}  // namespace platform
