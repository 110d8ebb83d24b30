// A move of a file from one shared folder (platform/shared_folder.h) into
// another on the same file system, relative to both folders' descriptors
// (each step with the rights the folders allow): the file must be the
// regular file `expected` with a single name before and after the rename,
// else nothing is moved (or what was moved in its place is moved back) and
// the move fails with 1920. Never replaces (183 when `to` exists); 2 when
// `from` is missing; 17 across file systems.
#pragma once

#include <string>

#include "platform/ipc/file_identity.h"

namespace platform {

class SharedFolder;

bool MoveBetweenFolders(SharedFolder& from_folder, const std::string& from, SharedFolder& to_folder,
                        const std::string& to, const FileIdentity& expected);

}  // namespace platform
