/*
 * Wraps the platform's ini-file functions for the system's text type: section, key and value texts
 * go to the platform as ANSI, file names as UTF-8, and results come back through AnsiToUnicode.
 * The list readers replace the caller's vector rather than append to it.
 */
#include "core/config/ProfileText.h"

#include <string>

#include "core/text/codec.h"
#include "platform/win/profile.h"

namespace {

std::string Path(const String& file) { return UnicodeToUtf8(file); }

}  // namespace

String ProfileReadString(const String& file, const String& section, const String& key, const String& def,
                         uint32_t bufferSize) {
  return AnsiToUnicode(platform::ReadPrivateProfileString(Path(file), UnicodeToAnsi(section), UnicodeToAnsi(key),
                                                          UnicodeToAnsi(def), bufferSize));
}

int32_t ProfileReadInteger(const String& file, const String& section, const String& key, int32_t def) {
  return platform::GetPrivateProfileInt(UnicodeToAnsi(section).c_str(), UnicodeToAnsi(key).c_str(), def, Path(file));
}

bool ProfileWriteString(const String& file, const String& section, const String* key, const String* value) {
  // Converted texts are held in named locals so the c_str pointers stay valid through the write;
  // only a null key or value reaches the platform as nullptr, while an empty String is passed as
  // an empty text.
  const AnsiString s = UnicodeToAnsi(section);
  const AnsiString k = key != nullptr ? UnicodeToAnsi(*key) : AnsiString();
  const AnsiString v = value != nullptr ? UnicodeToAnsi(*value) : AnsiString();
  return platform::WritePrivateProfileString(s.c_str(), key != nullptr ? k.c_str() : nullptr,
                                             value != nullptr ? v.c_str() : nullptr, Path(file));
}

bool ProfileWriteSection(const String& file, const String& section,
                         const std::vector<std::pair<String, String>>& entries) {
  std::vector<std::pair<std::string, std::string>> ansi;
  ansi.reserve(entries.size());
  // Every entry is converted before the single write, so the platform gets the whole section at
  // once.
  for (const auto& [key, value] : entries) ansi.emplace_back(UnicodeToAnsi(key), UnicodeToAnsi(value));
  return platform::WritePrivateProfileSection(Path(file), UnicodeToAnsi(section), ansi);
}

bool ProfileReadSections(const String& file, std::vector<String>* sections) {
  std::vector<std::string> names;
  bool ok = platform::ReadPrivateProfileSections(Path(file), &names);
  // Cleared even when reading failed; whatever names the platform gave are still passed on with
  // its result.
  sections->clear();
  for (const std::string& n : names) sections->push_back(AnsiToUnicode(n));
  return ok;
}

bool ProfileReadKeys(const String& file, const String& section, std::vector<String>* keys) {
  std::vector<std::string> names;
  bool ok = platform::ReadPrivateProfileKeys(Path(file), UnicodeToAnsi(section), &names);
  keys->clear();
  for (const std::string& n : names) keys->push_back(AnsiToUnicode(n));
  return ok;
}

String WinIniReadString(const String& section, const String& key, const String& def, uint32_t bufferSize) {
  return ProfileReadString(Utf8ToUnicode(platform::WinIniPath()), section, key, def, bufferSize);
}
