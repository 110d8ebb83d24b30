// A small file written by appending records, each on disk before the step
// it announces (the update journal): made anew, appended to and synced
// through a plain descriptor.
#pragma once

#include <string>

#include "platform/shared_folder.h"

namespace platform {

// Makes the new file `path` directly in the folder (never an existing one:
// fails when a name is there, a link too) for appending, mode 0644 less the
// umask. Answers its descriptor or -1 (last error set).
int CreateNewAppendFile(SharedFolder& folder, const std::string& path);
// Appends the text whole and syncs the file's data; false when either fails.
bool AppendAndSync(int fd, const std::string& text);
// Closes the descriptor (-1 ignored).
void CloseAppendFile(int fd);

// Random bytes from the system's source, or (where it fails) bytes of the
// process id: names that need not be secret, only unlikely to collide.
std::string NameRandomBytes(size_t count);

}  // namespace platform
