// The Windows private-profile functions (GetPrivateProfileString and kin)
// over 8-bit ini files, and win.ini.
//
// Ini files are Windows-1252 text, lines ended by CR LF (a LF alone also ends
// a line). These functions read and edit them the way Windows does:
//
// - A line whose first non-blank character is "[" and that holds a "]" is a
//   section header; the name is the text between them, trimmed. A line that
//   is empty or starts with ";" is a comment. Any other line inside a section
//   is an entry: the key is the text before the first "=", the value the text
//   after it, both trimmed of blanks and tabs (a line without "=" is a key
//   with an empty value). Lines before the first header belong to no section.
// - Section and key names compare without regard to case (the Windows-1252
//   case pairs); the first section of a name wins, and within it the first
//   entry of a key.
// - A value enclosed in one pair of matching single or double quotes is read
//   without them.
// - Results are cut to the buffer size less one (the terminating zero).
// - A write edits the file in place: the changed line is rewritten, every
//   other line (comments, blank lines, unknown lines, line ends) is kept
//   byte for byte. A new key goes after the last entry of its section, a new
//   section at the end of the file, and a missing file is created (its folder
//   must exist). A null value deletes the key, a null key the section.
//
// Departures from Windows, for safety:
// - Every write is a read-modify-write under the file's update lock, and the
//   new content replaces the file atomically (platform/win/profile_file.h). Two
//   processes that write different keys at the same time both keep them; a
//   reader never sees half a file.
// - An existing file that cannot be read is never taken for an empty one: a
//   write to it fails and leaves it as it is. (A read answers the default, as
//   on Windows, with the last error set.)
// - Text that would break the file is refused with error 87 and nothing is
//   written: CR or LF anywhere, "=" in a key, "]" in a section name, and a
//   key that begins with "[" or ";".
//
// A file name without a folder lies in the platform root (as Windows keeps
// such files in its own folder); win.ini is "<root>/win.ini". Paths are UTF-8,
// Windows or native form, resolved by platform/path.h; section names, keys and
// values are Windows-1252 bytes. A file that another handle of the file layer
// holds without read sharing cannot be read (32), one held without write
// sharing cannot be written (32).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// An ini file name as the profile functions take it: a bare name is placed in
// the machine folder (platform/root.h); ResolveProfilePath then resolves it to
// the native path (drive table, case-insensitive match; platform/path.h), and
// fails with 5 for a file directly in a machine folder that is refused.
std::string ProfileFilePath(const std::string& file);
bool ResolveProfilePath(const std::string& file, std::string* native);
// "<machine folder>/win.ini".
std::string WinIniPath();

// GetPrivateProfileStringA. With a null section: the section names, each
// ended by a zero, and a final zero; with a null key: the key names of the
// section, likewise (a list that does not fit is cut and ended by two zeros,
// and size - 2 is answered). Otherwise the value, else the default (null
// counts as "", trailing blanks removed), cut to size - 1 characters.
// Answers the number of characters copied, without the terminating zero.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* default_value, char* buffer,
                                 uint32_t size, const std::string& file);

// WritePrivateProfileStringA; see above. A null section does nothing and
// succeeds. Deleting what does not exist succeeds without a write.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& file);

// WritePrivateProfileSectionA for C++ callers: every line of the section is
// replaced by the entries, in order, in one write (a reader sees the old
// section or the new one, never a part; other lines of the file stay byte
// for byte). The first section of that name keeps its place and header line,
// later ones of the name are removed, a missing one is added at the end; a
// key given twice (without regard to case) is written once, with the later
// value. Text that would break the file (see above) refuses the whole
// section with 87 and nothing is written.
bool WritePrivateProfileSection(const std::string& file, const std::string& section,
                                const std::vector<std::pair<std::string, std::string>>& entries);

// GetPrivateProfileIntA: the default when the key is missing or its value is
// empty; otherwise the leading decimal number of the value (optional sign;
// 0 when the value does not begin with one).
int32_t GetPrivateProfileInt(const char* section, const char* key, int32_t default_value, const std::string& file);

// The same on win.ini (GetProfileStringA, WriteProfileStringA, GetProfileIntA).
uint32_t GetProfileString(const char* section, const char* key, const char* default_value, char* buffer,
                          uint32_t size);
bool WriteProfileString(const char* section, const char* key, const char* value);
int32_t GetProfileInt(const char* section, const char* key, int32_t default_value);

// Conveniences over the functions above for C++ callers: the value read with a
// buffer of `buffer_size` characters, and the section and key lists without
// a size limit. The lists answer false (last error set) when an existing
// file cannot be read.
std::string ReadPrivateProfileString(const std::string& file, const std::string& section, const std::string& key,
                                     const std::string& default_value, uint32_t buffer_size);
bool ReadPrivateProfileSections(const std::string& file, std::vector<std::string>* sections);
bool ReadPrivateProfileKeys(const std::string& file, const std::string& section, std::vector<std::string>* keys);

// Whole-file access for the system's own ini reader and writer, which keep an
// ini file in memory: ReadIniFile answers false (last error set) when the
// file exists but cannot be read, and reports a missing file through
// *exists; ReplaceIniFile writes the whole file atomically under the same
// update lock that the profile writes take.
bool ReadIniFile(const std::string& file, std::string* bytes, bool* exists);
bool ReplaceIniFile(const std::string& file, const std::string& bytes);

// Whether the text may be written as a section name, key or value (see
// above); the writers answer 87 for text that may not.
bool IsValidProfileSection(const std::string& section);
bool IsValidProfileKey(const std::string& key);
bool IsValidProfileValue(const std::string& value);

}  // namespace platform
