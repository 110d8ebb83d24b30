// A small file written by appending records, each on disk before the step
// it announces (the update journal): made anew, appended to and synced
// through a plain descriptor.
#pragma once

#include <string>

namespace platform {

// Makes the new file `path` (never an existing one: fails when a name is
// there) for appending, mode 0644 less the umask. Answers its descriptor
// or -1.
int CreateNewAppendFile(const std::string& path);
// Appends the text whole and syncs the file's data; false when either fails.
bool AppendAndSync(int fd, const std::string& text);
// Closes the descriptor (-1 ignored).
void CloseAppendFile(int fd);

// Renames the path `from` to `to` (replacing `to`) and removes a path
// itself (a link, never what it names): plain steps on names, no share
// modes.
bool RenamePath(const std::string& from, const std::string& to);
bool RemovePath(const std::string& path);

// Random bytes from the system's source, or (where it fails) bytes of the
// process id: names that need not be secret, only unlikely to collide.
std::string NameRandomBytes(size_t count);

}  // namespace platform
