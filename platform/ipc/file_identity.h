// The identity of a file: its device and inode. Two names (two spellings,
// links, long paths with a common beginning) name the same file exactly when
// their identities are equal.
#pragma once

#include <cstdint>
#include <string>

struct stat;

namespace platform {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  // When the file was made (nanoseconds since the epoch; 0 when the file
  // system does not tell). Not part of the identity: it tells a file from
  // an earlier one that had its device and inode.
  int64_t birth_ns = 0;
  bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
  auto operator<=>(const FileIdentity& other) const {
    return device != other.device ? device <=> other.device : inode <=> other.inode;
  }
};

// The identity of the file a stat result describes (without its birth).
FileIdentity FileIdentityOf(const struct stat& st);

// The identity of the file a Windows-form or native UTF-8 path names (links
// followed); false (2 or 3) when it does not exist.
bool GetFileIdentity(const std::string& path, FileIdentity* identity);
// The same, and the file's group (from the same look-up).
bool GetFileIdentityAndGroup(const std::string& path, FileIdentity* identity, int64_t* group);
// When the file open as fd was made (as birth_ns above); 0 when that cannot
// be told.
int64_t FileBirthNs(int fd);

}  // namespace platform
