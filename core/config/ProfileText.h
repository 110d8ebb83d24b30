// The platform's profile functions in the system's text type.
//
// Ini files are 8-bit Windows-1252: names, keys and values are converted with
// the system's codec (a character outside the code page becomes "?"), file
// names go to the platform as UTF-8. Reads cut the result to the buffer size
// less one, as the Windows functions do.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/text/text.h"

String ProfileReadString(const String& file, const String& section, const String& key, const String& def,
                         uint32_t bufferSize);
int32_t ProfileReadInteger(const String& file, const String& section, const String& key, int32_t def);
// Writes; a null value deletes the key, a null key the section. Answers
// false (the platform's last error set) when the write failed or was refused.
bool ProfileWriteString(const String& file, const String& section, const String* key, const String* value);
// Replaces every line of the section by these key/value entries in one
// write (platform/win/profile.h); false (last error set, nothing written) when
// the write failed or a text was refused.
bool ProfileWriteSection(const String& file, const String& section,
                         const std::vector<std::pair<String, String>>& entries);
// Section names / the keys of a section, each once, as written; false when an
// existing file cannot be read.
bool ProfileReadSections(const String& file, std::vector<String>* sections);
bool ProfileReadKeys(const String& file, const String& section, std::vector<String>* keys);

// The same on win.ini.
String WinIniReadString(const String& section, const String& key, const String& def, uint32_t bufferSize);
