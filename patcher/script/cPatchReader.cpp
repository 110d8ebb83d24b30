/*
 * Loads a patch script into an index of upper-cased section names, each holding its upper-cased
 * keys and their values, and answers lookups against one current section. The constructor reads
 * the file once and passes its bytes to parse. setSection then points FCurrent at a section, which
 * readString and hasDataInSection consult. FCurrent points into FSections, which only parse fills,
 * so the pointer stays valid for the reader's life.
 */
#include "patcher/script/cPatchReader.h"

#include <string_view>

#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "patcher/script/EQELPatch.h"
#include "platform/win/profile.h"
#include "platform/win/win_error.h"

namespace {

// Newline is not listed because parse splits at LF first; CR is listed so that the CR of a CRLF
// ending is dropped.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view StripQuotes(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// The comparison form of a section name or key (Windows-1252 bytes).
std::string NameKey(std::string_view name) { return AnsiUpperCase(Trim(name)); }

}  // namespace

cPatchReader::cPatchReader(const String& fileName) : FFileName(fileName) {
  std::string bytes;
  bool exists = false;
  // A failed read of a missing file is not an error: exists stays false, and the script has no
  // sections.
  if (!platform::ReadIniFile(UnicodeToUtf8(fileName), &bytes, &exists) && exists)
    throw EQELPatch(u"Patchdatei kann nicht gelesen werden: " + fileName + u" Lasterror " +
                    AsciiToUnicode(std::to_string(platform::GetLastError())));
  if (exists) parse(bytes);
}

void cPatchReader::parse(const std::string& bytes) {
  Section* current = nullptr;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    const std::string_view line = Trim(std::string_view(bytes).substr(pos, end - pos));
    // Without a final LF, end is the size and pos passes it, which ends the loop.
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // current is left as it was, so the lines after such a header still go to the previous
      // section.
      if (close == std::string_view::npos) continue;
      // The first section of a name wins; a later one is read past.
      const auto [entry, added] = FSections.try_emplace(NameKey(line.substr(1, close - 1)));
      current = added ? &entry->second : nullptr;
      continue;
    }
    if (current == nullptr) continue;
    const size_t equals = line.find('=');
    // Without "=", substr(0, npos) makes the whole line the key, with an empty value.
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
    current->hasEntries = true;
    current->values.try_emplace(NameKey(line.substr(0, equals)), StripQuotes(Trim(value)));
  }
}

void cPatchReader::setSection(const String& section) {
  FSection = section;
  const auto found = FSections.find(NameKey(UnicodeToAnsi(section)));
  FCurrent = found != FSections.end() ? &found->second : nullptr;
}

String cPatchReader::readString(const String& key) const {
  if (FCurrent == nullptr) return String();
  const auto found = FCurrent->values.find(NameKey(UnicodeToAnsi(key)));
  return found != FCurrent->values.end() ? AnsiToUnicode(found->second) : String();
}

bool cPatchReader::hasDataInSection() const { return FCurrent != nullptr && FCurrent->hasEntries; }
