// Windows paths on a POSIX file system.
//
// The system's own path functions keep the backslash ("C:\DORNAKE\BLDAT")
// and the ini files hold such paths. At the file-system boundary this layer
// turns them into native paths:
// - "\" becomes "/" (both separators are accepted everywhere);
// - a drive letter ("C:") maps through the drive table; an unmapped drive
//   fails with error 15 (invalid drive); UNC paths ("\\server\share\...")
//   map through entries of the form "\\server\share=/mnt/share" and fail
//   with 53 (network path not found) when unmapped;
// - a relative path is taken from the working folder;
// - when the path does not exist exactly, each component is matched without
//   regard to case (simple Unicode case mapping, as Windows does); two
//   candidates that differ only by case fail with error 123 (ambiguous); an
//   exact match always wins. Components that do not exist keep the spelling
//   given, so new files are created as named.
//
// The drive table is the file "drives" in the platform root
// (platform/root.h), UTF-8, one entry a line:
//
//   # comment (also ";")
//   C=/srv/dornake          drive C: (the letter in either case, "C:" too)
//   \\fileserver\daten=/mnt/daten   UNC prefix (server and share, any case)
//
// Blank lines are ignored; the value is a native folder (a trailing "/" is
// dropped). The file is re-read when it changes.
#pragma once

#include <string>

namespace platform {

// Resolves a Windows-form or native UTF-8 path to the native path to use.
// Answers false (and sets the last error) when the path is empty (3), a drive
// is unmapped (15, 53) or a component is ambiguous (123); a missing file is
// not an error here.
bool ResolvePath(const std::string& path, std::string* native);

// Writes an entry of the drive table of the current platform root ("C" or
// "C:", or "\\server\share"), replacing an entry of the same key; an empty
// folder removes the entry. Used by tests and the demo.
bool SetDriveMapping(const std::string& drive, const std::string& native_folder);

// The program's own file (/proc/self/exe) and the file of the module that
// contains the given address (the library itself for code in a library).
std::string ProgramFilePath();
std::string ModuleFilePath(const void* address_in_module);
// The file a loaded module's name stands for: a library loaded through its
// open descriptor ("/proc/self/fd/N", platform/module.h) is named by the
// file that descriptor has open; any other name as it is.
std::string LoadedModuleFilePath(const std::string& loaded_name);

// Case-insensitive equality of two UTF-8 names by the simple Unicode case
// mapping (the rule ResolvePath applies to each component).
bool NamesEqualIgnoreCase(const std::string& a, const std::string& b);

}  // namespace platform
