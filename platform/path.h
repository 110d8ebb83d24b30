// Windows paths on a POSIX file system.
//
// The system's own path functions keep the backslash ("C:\DORNAKE\BLDAT")
// and the ini files hold such paths. At the file-system boundary this layer
// turns them into native paths:
// - "\" becomes "/";
// - a drive letter ("C:") maps through the drive table, a file "drives" in
//   the platform root with lines "C=/srv/dornake"; an unmapped drive fails
//   with error 15 (invalid drive); UNC paths ("\\server\share\...") map
//   through entries of the form "\\server\share=/mnt/share";
// - a relative path is taken from the working folder;
// - when the path does not exist exactly, each component is matched without
//   regard to case (simple Unicode case mapping, as Windows does); two
//   candidates that differ only by case fail with error 123 (ambiguous).
//   Components that do not exist keep the spelling given, so new files are
//   created as named.
#pragma once

#include <string>

namespace platform {

// Resolves a Windows-form or native UTF-8 path to the native path to use.
// Answers false (and sets the last error) when a drive is unmapped or a
// component is ambiguous; a missing file is not an error here.
bool ResolvePath(const std::string& path, std::string* native);

// The drive table of the current platform root (re-read when the file changes).
// SetDriveMapping writes an entry into it (used by tests and the demo).
bool SetDriveMapping(const std::string& drive, const std::string& native_folder);

// The program's own file (/proc/self/exe) and the file of the module that
// contains the given address (the library itself for code in a library).
std::string ProgramFilePath();
std::string ModuleFilePath(const void* address_in_module);

}  // namespace platform
