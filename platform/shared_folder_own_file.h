// Whether a file in a shared folder (platform/shared_folder.h) is one this
// run made: a file that another program made in the run's stead (the
// record engine, by name) is known as the run's own only while it is a
// regular file of a single name that belongs to the user whose files the
// run makes there. A member of the folder's group may put his own file
// under the name before the engine makes it, but cannot give it to
// another user.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ipc/file_identity.h"

namespace platform {

class SharedFolder;

// True (its identity in *identity) when `path` in the folder is a regular
// file, not a link, with a single name, owned by `owner`; false otherwise
// (1920, or the error of the look).
bool LookAtOwnFile(const SharedFolder& folder, const std::string& path, uint32_t owner, FileIdentity* identity);

}  // namespace platform
