// A file of this run put in place of another file of the same shared
// folder (platform/shared_folder.h): the new version of a note that
// replaces the version before it, in one step that a reader never sees
// half done.
//
// The two names are exchanged (renameat2 with RENAME_EXCHANGE, relative to
// the folder's descriptor, in a folder step): afterwards `to` must be the
// regular file `expected` with a single name; when someone had put another
// file under `from` meanwhile, the names are exchanged back and nothing is
// replaced (1920). Else what now lies under `from` (the old version) is
// removed. When nothing is under `to`, `from` is moved there without ever
// replacing (SharedFolder::Move with `expected`). On a file system without
// exchanges, a rename over `to` right after `from` was looked at.
#pragma once

#include <string>

#include "platform/ipc/file_identity.h"

namespace platform {

class SharedFolder;

// Whether `entry` of the folder open at `dir` is, a link not followed, the
// regular file of that identity with a single name.
bool EntryIsOnly(int dir, const std::string& entry, const FileIdentity& identity);

bool ReplaceInFolder(SharedFolder& folder, const std::string& from, const std::string& to,
                     const FileIdentity& expected);

}  // namespace platform
