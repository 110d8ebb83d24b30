// A file a program made and hands to another module of the same process
// to open by its name (the in-place copy of the database patcher, opened
// by the record engine, a library loaded beside the program with a
// platform layer of its own).
//
// The name lies in a folder others may write: between the maker's check
// of the name and the other module's open, anyone who may write the folder
// can put a file of his own there and take it away again afterwards, so
// that every look at the name finds the file made while the open got his.
// So the maker tells, for the time of the open, which file the name must
// be: while an ExpectedFile lives, every open of that name through the
// folder toolkit (platform/shared_folder.h: SharedFolder::OpenFile,
// OpenDescriptor, OpenFileInFolder) in this process, in whatever module,
// checks the descriptor it opened, after the open, against the identity
// told and fails with 1920 when it is another file.
//
// The expectations are kept where every module of the process sees the
// same: in the process's environment, variable "QEL_EXPECTED_FILES", one
// line per file: "<device>:<inode>:<native path>" (the path as the
// toolkit names the entry: the folder as opened and the name as spelled
// on disk). The variable is removed with the last expectation. Made and
// ended on the thread that opens (the environment is not changed while
// another thread reads it).
#pragma once

#include <string>

#include "platform/ipc/file_identity.h"

namespace platform {

class ExpectedFile {
 public:
  // `native`: the file's native path as the toolkit names it.
  ExpectedFile(const std::string& native, const FileIdentity& identity);
  ~ExpectedFile();
  ExpectedFile(const ExpectedFile&) = delete;
  ExpectedFile& operator=(const ExpectedFile&) = delete;

 private:
  std::string line_;
};

// Whether the file open on `fd` may be used as the file `native`: nothing
// is expected of that name, or it is the file of the identity expected.
bool MeetsExpectation(const std::string& native, int fd);

}  // namespace platform
