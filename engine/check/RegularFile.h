// How IdxCheck reads a file: whole, and only a regular file, so that what
// stands at a record file's name in a folder others may write cannot make
// the check hang or read without end. The name is opened without following
// a symbolic link as its last part and without blocking (a FIFO or device
// opens at once, a terminal does not become the controlling one), then
// judged by what was opened: only a regular file is read, and no more than
// the size it had when opened.
#pragma once

#include <string>

namespace idxcheck {

struct FileRead {
  bool ok = false;       // *bytes holds the file
  bool missing = false;  // nothing at the name
  std::string why;       // else, in German: what stands there or what failed
};

// Reads the regular file at the native path into *bytes.
FileRead ReadRegularFile(const std::string& path, std::string* bytes);

}  // namespace idxcheck
