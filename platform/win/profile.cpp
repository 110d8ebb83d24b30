/*
 * Reads and edits ini files through a line model. Split breaks the whole file into Line records
 * (header, entry or other) that hold views into IniText::bytes. Lookups walk these records, and
 * each write is expressed as sorted per-line replacements that Apply stitches back together,
 * copying untouched lines byte for byte. Reads go through LoadForRead. Writes go through
 * RewriteProfile, which locks the file, rereads it, lets a change function build the new bytes and
 * replaces the file only when something changed. The views stay valid only while the bytes they
 * point into are unchanged.
 */
#include "platform/win/profile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/ansi_case.h"
#include "platform/path.h"
#include "platform/win/profile_file.h"
#include "platform/root.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

// ---- Windows-1252 text ---------------------------------------------------

bool SameName(std::string_view a, std::string_view b) {
  // Both names pass through kAnsiUpper byte by byte, so "Key" matches "KEY", but names of
  // different byte lengths never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (kAnsiUpper[static_cast<unsigned char>(a[i])] != kAnsiUpper[static_cast<unsigned char>(b[i])]) return false;
  return true;
}

// CR counts as a blank, so a CR left at the end of a last line that has no LF is trimmed from the
// name or value.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// ---- the file as lines ---------------------------------------------------

enum class LineKind { kOther, kHeader, kEntry };

// start, length and end_length together cover exactly the bytes of one line, so joining every line
// in order reproduces the file.
struct Line {
  size_t start = 0;  // offset of the line in the file
  size_t length = 0;  // without the line end
  size_t end_length = 0;  // bytes of the line end: 0 (last line), 1 (LF) or 2 (CR LF)
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section name or key
  std::string_view value;  // entry value, trimmed
};

// The views in lines point into bytes, so Split must run again whenever bytes change.
struct IniText {
  std::string bytes;
  std::vector<Line> lines;
};

void Split(IniText* text) {
  text->lines.clear();
  const std::string& b = text->bytes;
  size_t pos = 0;
  while (pos < b.size()) {
    Line line;
    line.start = pos;
    size_t lf = b.find('\n', pos);
    size_t stop = lf == std::string::npos ? b.size() : lf;
    line.length = stop - pos;
    line.end_length = lf == std::string::npos ? 0 : 1;
    // Only a CR directly before the LF belongs to the line end; a CR elsewhere stays in the
    // content.
    if (line.end_length == 1 && line.length > 0 && b[stop - 1] == '\r') {
      line.length -= 1;
      line.end_length = 2;
    }
    pos = lf == std::string::npos ? b.size() : lf + 1;

    std::string_view content = Trim(std::string_view(b).substr(line.start, line.length));
    // Leading blanks are trimmed first, so "  ;x" is still a comment.
    if (content.empty() || content[0] == ';') {
      line.kind = LineKind::kOther;
    } else if (content[0] == '[') {
      size_t close = content.find(']');
      // "[abc" without "]" stays kOther. Since SectionEnd stops only at headers, such a line
      // neither opens a section nor ends the current one.
      if (close != std::string_view::npos) {
        line.kind = LineKind::kHeader;
        // Text after the first "]" is ignored: "[ Main ]x" names the section "Main".
        line.name = Trim(content.substr(1, close - 1));
      }
    } else {
      line.kind = LineKind::kEntry;
      size_t eq = content.find('=');
      // With no "=", substr(0, npos) takes the whole line, so "flag" is key "flag" with an empty
      // value. "=x" gives an empty key.
      line.name = Trim(content.substr(0, eq));
      line.value = eq == std::string_view::npos ? std::string_view() : Trim(content.substr(eq + 1));
    }
    text->lines.push_back(line);
  }
}

// Index of the header of the first section of that name, or -1.
std::ptrdiff_t FindSection(const IniText& text, std::string_view section) {
  for (size_t i = 0; i < text.lines.size(); ++i)
    if (text.lines[i].kind == LineKind::kHeader && SameName(text.lines[i].name, section))
      return static_cast<std::ptrdiff_t>(i);
  return -1;
}

// One past the last line of the section whose header is at `header`.
size_t SectionEnd(const IniText& text, size_t header) {
  size_t i = header + 1;
  while (i < text.lines.size() && text.lines[i].kind != LineKind::kHeader) ++i;
  return i;
}

std::ptrdiff_t FindEntry(const IniText& text, size_t header, std::string_view key) {
  // Only the section starting at this header is searched; later sections of the same name are
  // never consulted.
  size_t end = SectionEnd(text, header);
  for (size_t i = header + 1; i < end; ++i)
    if (text.lines[i].kind == LineKind::kEntry && SameName(text.lines[i].name, key)) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

std::string_view StripQuotes(std::string_view v) {
  // Quotes are stripped only when both ends hold the same quote: "\"a'" stays as it is, and "\"\""
  // becomes empty.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Reads the file for a lookup: false when it is missing or unreadable (the
// caller answers defaults), with the last error set.
bool LoadForRead(const std::string& file, IniText* text) {
  std::string path;
  // A path that cannot be resolved answers false without setting an error here.
  if (!ResolveProfilePath(file, &path)) return false;
  switch (ReadWholeFile(path, &text->bytes)) {
    case WholeFileRead::kOk:
      Split(text);
      return true;
    case WholeFileRead::kMissing:
      SetLastError(kErrorFileNotFound);
      return false;
    case WholeFileRead::kFailed:
      return false;
  }
  return false;
}

uint32_t CopyOut(std::string_view value, char* buffer, uint32_t size) {
  // size must be at least 1, which the callers check. For example, size 4 and "hello" give "hel"
  // plus a zero, answering 3.
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(value.size(), size - 1));
  if (n > 0) std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return n;
}

// A zero-separated list ended by an extra zero; cut lists end in two zeros
// and answer size - 2.
uint32_t CopyList(const std::vector<std::string_view>& names, char* buffer, uint32_t size) {
  // For example, names {"a","bc"} form the 5 bytes "a\0bc\0". Size 6 fits them plus the final zero
  // and answers 5. Size 5 copies "a\0b", adds two zeros and answers 3. An empty list writes one
  // zero and answers 0.
  std::string list;
  for (std::string_view n : names) {
    list.append(n);
    list += '\0';
  }
  if (list.size() + 1 <= size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return static_cast<uint32_t>(list.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

// A name repeated without regard to case appears once, spelled as at its first header.
std::vector<std::string_view> SectionNames(const IniText& text) {
  std::vector<std::string_view> names;
  for (const Line& l : text.lines) {
    if (l.kind != LineKind::kHeader) continue;
    bool seen = false;
    for (std::string_view n : names) seen = seen || SameName(n, l.name);
    if (!seen) names.push_back(l.name);
  }
  return names;
}

// Only the first section of that name is listed, matching what lookups see.
std::vector<std::string_view> KeyNames(const IniText& text, std::string_view section) {
  std::vector<std::string_view> names;
  std::ptrdiff_t header = FindSection(text, section);
  if (header < 0) return names;
  size_t end = SectionEnd(text, static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (text.lines[i].kind != LineKind::kEntry) continue;
    bool seen = false;
    for (std::string_view n : names) seen = seen || SameName(n, text.lines[i].name);
    if (!seen) names.push_back(text.lines[i].name);
  }
  return names;
}

// ---- edits ---------------------------------------------------------------

const char kNewLine[] = "\r\n";

// The result includes the line's original end, so an edited file keeps its mix of CR LF and LF.
std::string LineBytes(const IniText& text, const Line& l) {
  return text.bytes.substr(l.start, l.length + l.end_length);
}

// A replacement for one line of the file (edits are sorted by line).
struct Edit {
  size_t line;
  std::string bytes;  // the whole new line including its end; "" removes it
};

// Rebuilds the file from its lines with the edits applied and `append` added
// at the end (on a line of its own).
std::string Apply(const IniText& text, const std::vector<Edit>& edits, const std::string& append) {
  std::string out;
  out.reserve(text.bytes.size() + append.size() + 64);
  size_t e = 0;
  for (size_t i = 0; i < text.lines.size(); ++i) {
    if (e < edits.size() && edits[e].line == i) {
      out += edits[e].bytes;
      ++e;
    } else {
      out += LineBytes(text, text.lines[i]);
    }
  }
  if (!append.empty()) {
    // When the last line has no end, CR LF is added so that appended text starts on its own line.
    // An empty file gets no leading line break.
    if (!out.empty() && out.back() != '\n') out += kNewLine;
    out += append;
  }
  return out;
}

// The bytes of a line with a line end, adding CR LF when it had none.
std::string WithEnd(const IniText& text, const Line& l) {
  std::string bytes = LineBytes(text, l);
  if (l.end_length == 0) bytes += kNewLine;
  return bytes;
}

// There are three cases: a missing section is appended, an existing key has its line rewritten,
// and otherwise a new line is inserted into the section. For example, "[s]\r\na=1" with b=2
// becomes "[s]\r\na=1\r\nb=2\r\n".
std::string SetValue(const IniText& text, std::string_view section, std::string_view key, std::string_view value) {
  std::string entry = std::string(key) + "=" + std::string(value);
  std::ptrdiff_t header = FindSection(text, section);
  if (header < 0) return Apply(text, {}, "[" + std::string(section) + "]" + kNewLine + entry + kNewLine);
  std::ptrdiff_t found = FindEntry(text, static_cast<size_t>(header), key);
  if (found >= 0) {
    const Line& l = text.lines[static_cast<size_t>(found)];
    // Keep the key as it is written in the file, and the line's own end.
    std::string end = l.end_length == 2 ? "\r\n" : l.end_length == 1 ? "\n" : "";
    // The key is taken trimmed from the line, so blanks before the key and around "=" are dropped
    // from the rewritten line.
    return Apply(text, {{static_cast<size_t>(found), std::string(l.name) + "=" + std::string(value) + end}}, "");
  }
  // After the last entry of the section, else right after its header.
  size_t after = static_cast<size_t>(header);
  size_t end = SectionEnd(text, after);
  for (size_t i = after + 1; i < end; ++i)
    if (text.lines[i].kind == LineKind::kEntry) after = i;
  // With no entries in the section, after stays on the header. The new entry then goes directly
  // below it, ahead of any comments, while comments after the last entry stay after the new one.
  const Line& l = text.lines[after];
  return Apply(text, {{after, WithEnd(text, l) + entry + kNewLine}}, "");
}

// Removes every entry of the key in the first section of that name.
std::string DeleteKey(const IniText& text, std::string_view section, std::string_view key, bool* changed) {
  std::vector<Edit> edits;
  std::ptrdiff_t header = FindSection(text, section);
  if (header >= 0) {
    size_t end = SectionEnd(text, static_cast<size_t>(header));
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
      if (text.lines[i].kind == LineKind::kEntry && SameName(text.lines[i].name, key)) edits.push_back({i, ""});
  }
  *changed = !edits.empty();
  return Apply(text, edits, "");
}

// Removes every section of that name with all its lines.
std::string DeleteSection(const IniText& text, std::string_view section, bool* changed) {
  std::vector<Edit> edits;
  for (size_t i = 0; i < text.lines.size(); ++i) {
    if (text.lines[i].kind != LineKind::kHeader || !SameName(text.lines[i].name, section)) continue;
    size_t end = SectionEnd(text, i);
    for (size_t k = i; k < end; ++k) edits.push_back({k, ""});
    // Setting i to end - 1 lets the loop's increment land on the next header.
    i = end - 1;
  }
  *changed = !edits.empty();
  return Apply(text, edits, "");
}

// Replaces the lines of the first section of that name by the entries (its
// header line stays as written), removes every later section of that name,
// and appends the section when there is none. A key given again sets the
// value of its first entry, as successive writes of the key would.
std::string ReplaceSection(const IniText& text, std::string_view section,
                           const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<std::pair<std::string_view, std::string_view>> lines;
  std::unordered_map<std::string, size_t> line_of_key;  // upper-cased key -> its line
  for (const auto& [key, value] : entries) {
    // Keys are trimmed but values are written as given; reads trim values anyway.
    std::string_view k = Trim(key);
    std::string upper(k);
    for (char& c : upper) c = static_cast<char>(kAnsiUpper[static_cast<unsigned char>(c)]);
    // Duplicate keys are detected by their upper-cased form. For example, {A=1, b=2, a=3} gives
    // the lines A=3 and b=2, keeping the first spelling and position with the last value.
    auto [found, added] = line_of_key.emplace(std::move(upper), lines.size());
    if (added) lines.emplace_back(k, value);
    else lines[found->second].second = value;
  }
  std::string body;
  for (const auto& [key, value] : lines) body.append(key).append("=").append(value).append(kNewLine);

  std::vector<Edit> edits;
  bool first = true;
  for (size_t i = 0; i < text.lines.size(); ++i) {
    if (text.lines[i].kind != LineKind::kHeader || !SameName(text.lines[i].name, section)) continue;
    size_t end = SectionEnd(text, i);
    // The first matching section keeps its header (ended with CR LF if it had no end) followed by
    // the new body. Later matching sections become empty edits and vanish.
    edits.push_back({i, first ? WithEnd(text, text.lines[i]) + body : std::string()});
    for (size_t k = i + 1; k < end; ++k) edits.push_back({k, ""});
    first = false;
    i = end - 1;
  }
  // first is still true only when no header matched, so the whole section is appended. Empty
  // entries then give a bare header.
  if (first) return Apply(text, {}, "[" + std::string(section) + "]" + kNewLine + body);
  return Apply(text, edits, "");
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

bool IsValidProfileSection(const std::string& section) {
  // "[" is allowed in a section name; only "]" is refused, since Split ends the name at the first
  // "]".
  return !HasLineBreak(section) && section.find(']') == std::string::npos;
}

bool IsValidProfileKey(const std::string& key) {
  std::string_view k = Trim(key);
  // The first character is checked after trimming because Split classifies lines after trimming.
  // An empty key passes.
  return !HasLineBreak(key) && key.find('=') == std::string::npos && (k.empty() || (k[0] != '[' && k[0] != ';'));
}

bool IsValidProfileValue(const std::string& value) { return !HasLineBreak(value); }

std::string ProfileFilePath(const std::string& file) {
  // A name with no "/" or "\\", such as "app.ini", becomes "<root>/app.ini"; any other name is
  // used as given.
  if (file.find('/') == std::string::npos && file.find('\\') == std::string::npos) return PlatformRoot() + "/" + file;
  return file;
}

bool ResolveProfilePath(const std::string& file, std::string* native) {
  const std::string path = ProfileFilePath(file);
  const std::string root = PlatformRoot();
  // in_root holds only for a non-empty name exactly one level below the root. For example,
  // "<root>/win.ini" qualifies but "<root>/sub/x.ini" does not, so only the former goes through
  // CheckRootFolder.
  const bool in_root = path.size() > root.size() + 1 && path.compare(0, root.size() + 1, root + "/") == 0 &&
                       path.find('/', root.size() + 1) == std::string::npos;
  if (in_root && !CheckRootFolder(root)) return false;
  return ResolvePath(path, native);
}

std::string WinIniPath() { return PlatformRoot() + "/win.ini"; }

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* default_value, char* buffer,
                                 uint32_t size, const std::string& file) {
  if (buffer == nullptr || size == 0) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  IniText text;
  // The file is loaded before the null checks, so the list forms also see a missing file as empty:
  // one zero, answering 0.
  bool loaded = LoadForRead(file, &text);
  if (section == nullptr) return CopyList(loaded ? SectionNames(text) : std::vector<std::string_view>{}, buffer, size);
  if (key == nullptr)
    return CopyList(loaded ? KeyNames(text, Trim(section)) : std::vector<std::string_view>{}, buffer, size);
  if (loaded) {
    std::ptrdiff_t header = FindSection(text, Trim(section));
    std::ptrdiff_t entry = header < 0 ? -1 : FindEntry(text, static_cast<size_t>(header), Trim(key));
    if (entry >= 0) return CopyOut(StripQuotes(text.lines[static_cast<size_t>(entry)].value), buffer, size);
    // A missing section or key also sets file-not-found before the default is answered, even when
    // the file exists.
    SetLastError(kErrorFileNotFound);
  }
  std::string_view def = default_value == nullptr ? std::string_view() : std::string_view(default_value);
  while (!def.empty() && def.back() == ' ') def.remove_suffix(1);
  return CopyOut(def, buffer, size);
}

namespace {

// Rewrites the ini file under its update lock: `change` gets the file's text
// (empty, `existed` false, when there is no file) and answers its new bytes,
// or nothing when nothing is to be written.
bool RewriteProfile(const std::string& file,
                    const std::function<std::optional<std::string>(const IniText&, bool existed)>& change) {
  std::string path;
  // The order matters. The lock is taken before reading and held through the replace, so a
  // concurrent writer's change is read back and kept instead of being overwritten with stale
  // bytes.
  if (!ResolveProfilePath(file, &path)) return false;
  FileUpdateLock lock;
  if (!lock.Acquire(path, kUpdateLockTimeoutMs)) return false;
  RemoveLeftTemporaryFiles(path);  // a writer that was killed left them
  IniText text;
  bool existed = false;
  switch (ReadWholeFileToChange(path, &text.bytes)) {
    case WholeFileRead::kOk: existed = true; break;
    case WholeFileRead::kMissing: break;
    case WholeFileRead::kFailed: return false;  // never overwrite what could not be read
  }
  Split(&text);
  const std::optional<std::string> updated = change(text, existed);
  // A change that answers nothing succeeds without touching the file.
  return !updated || ReplaceFileAtomically(path, *updated);
}

}  // namespace

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& file) {
  if (section == nullptr) return true;  // Windows: flush the cache; there is none
  if (!IsValidProfileSection(section) || (key != nullptr && !IsValidProfileKey(key)) ||
      (value != nullptr && !IsValidProfileValue(value))) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  return RewriteProfile(file, [&](const IniText& text, bool existed) -> std::optional<std::string> {
    // A delete that finds nothing answers nothing, so deleting from a missing file does not create
    // it.
    if (key == nullptr || value == nullptr) {
      bool changed = false;
      std::string updated = key == nullptr ? DeleteSection(text, Trim(section), &changed)
                                           : DeleteKey(text, Trim(section), Trim(key), &changed);
      if (!changed) return std::nullopt;
      return updated;
    }
    // The section and key are trimmed but the value is not: " x " is stored as "k= x " and read
    // back as "x".
    std::string updated = SetValue(text, std::string(Trim(section)), std::string(Trim(key)), value);
    // A missing file never takes this shortcut, so setting a value always creates it.
    if (existed && updated == text.bytes) return std::nullopt;
    return updated;
  });
}

bool WritePrivateProfileSection(const std::string& file, const std::string& section,
                                const std::vector<std::pair<std::string, std::string>>& entries) {
  bool valid = IsValidProfileSection(section);
  // Validation covers every entry before any write, so one bad key or value refuses the whole
  // section.
  for (const auto& [key, value] : entries) valid = valid && IsValidProfileKey(key) && IsValidProfileValue(value);
  if (!valid) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  return RewriteProfile(file, [&](const IniText& text, bool existed) -> std::optional<std::string> {
    std::string updated = ReplaceSection(text, Trim(section), entries);
    if (existed && updated == text.bytes) return std::nullopt;
    return updated;
  });
}

int32_t GetPrivateProfileInt(const char* section, const char* key, int32_t default_value, const std::string& file) {
  char buffer[256];
  // The 256-byte buffer cuts the value to 255 characters before parsing.
  uint32_t n = GetPrivateProfileString(section, key, "", buffer, sizeof buffer, file);
  // n is 0 for a missing key or an empty value. "abc" gives n > 0 but no digits, so it answers 0,
  // not the default.
  if (n == 0) return default_value;
  const char* p = buffer;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  int64_t number = 0;
  // Parsing stops at the first non-digit: "12abc" gives 12. A run of digits past 0xFFFFFFFF, such
  // as "4294967296", stays at 0xFFFFFFFF and answers -1.
  while (*p >= '0' && *p <= '9') {
    number = number * 10 + (*p++ - '0');
    if (number > 0xFFFFFFFFll) number = 0xFFFFFFFFll;  // wraps like the 32-bit result
  }
  uint32_t bits = static_cast<uint32_t>(number);
  // Negating in unsigned arithmetic is modular: "-5" gives 0xFFFFFFFB, which is -5 as int32_t, and
  // "-2147483648" gives 0x80000000.
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

uint32_t GetProfileString(const char* section, const char* key, const char* default_value, char* buffer,
                          uint32_t size) {
  return GetPrivateProfileString(section, key, default_value, buffer, size, WinIniPath());
}

bool WriteProfileString(const char* section, const char* key, const char* value) {
  return WritePrivateProfileString(section, key, value, WinIniPath());
}

int32_t GetProfileInt(const char* section, const char* key, int32_t default_value) {
  return GetPrivateProfileInt(section, key, default_value, WinIniPath());
}

std::string ReadPrivateProfileString(const std::string& file, const std::string& section, const std::string& key,
                                     const std::string& default_value, uint32_t buffer_size) {
  // A zero size answers empty without a call, which would otherwise fail with invalid parameter.
  if (buffer_size == 0) return std::string();
  std::string buffer(buffer_size, '\0');
  uint32_t n = GetPrivateProfileString(section.c_str(), key.c_str(), default_value.c_str(), buffer.data(),
                                       buffer_size, file);
  // section and key are never null here, so the result is always a single value, cut to the
  // characters copied.
  buffer.resize(n);
  return buffer;
}

bool ReadPrivateProfileSections(const std::string& file, std::vector<std::string>* sections) {
  sections->clear();
  IniText text;
  // A missing file counts as success with an empty list; any other load failure answers false.
  if (!LoadForRead(file, &text)) return GetLastError() == kErrorFileNotFound;
  for (std::string_view n : SectionNames(text)) sections->emplace_back(n);
  return true;
}

bool ReadPrivateProfileKeys(const std::string& file, const std::string& section, std::vector<std::string>* keys) {
  keys->clear();
  IniText text;
  if (!LoadForRead(file, &text)) return GetLastError() == kErrorFileNotFound;
  // The section is matched as given, without the trimming that GetPrivateProfileString applies.
  for (std::string_view n : KeyNames(text, section)) keys->emplace_back(n);
  return true;
}

bool ReadIniFile(const std::string& file, std::string* bytes, bool* exists) {
  std::string path;
  *exists = true;
  if (!ResolveProfilePath(file, &path)) return false;
  // No lock is taken for this read. *exists is false only for kMissing.
  switch (ReadWholeFile(path, bytes)) {
    case WholeFileRead::kOk:
      *exists = true;
      return true;
    case WholeFileRead::kMissing:
      *exists = false;
      return true;
    case WholeFileRead::kFailed:
      *exists = true;
      return false;
  }
  return false;
}

bool ReplaceIniFile(const std::string& file, const std::string& bytes) {
  std::string path;
  if (!ResolveProfilePath(file, &path)) return false;
  FileUpdateLock lock;
  if (!lock.Acquire(path, kUpdateLockTimeoutMs)) return false;
  // This takes the same lock and cleanup as RewriteProfile but reads nothing, so the given bytes
  // replace whatever the file holds.
  RemoveLeftTemporaryFiles(path);  // a writer that was killed left them
  return ReplaceFileAtomically(path, bytes);
}

}  // namespace platform
