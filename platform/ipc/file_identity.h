// The identity of a file: its device and inode. Two names (two spellings,
// links, long paths with a common beginning) name the same file exactly when
// their identities are equal.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
  auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file a Windows-form or native UTF-8 path names (links
// followed); false (2 or 3) when it does not exist.
bool GetFileIdentity(const std::string& path, FileIdentity* identity);
// The same, and the file's group (from the same look-up).
bool GetFileIdentityAndGroup(const std::string& path, FileIdentity* identity, int64_t* group);

}  // namespace platform
