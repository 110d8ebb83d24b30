/*
 * Mostly pure helpers over Windows-1252 text; only ExpandFileNameP and TempFileName touch the
 * system, reading the working folder and the temporary folder. The path helpers treat both slash
 * kinds as separators and share the private scanners below, and none keeps state between calls.
 */
#include "engine/base/EngineText.h"

#include <filesystem>
#include <vector>

#include "core/text/codec.h"
#include "platform/file.h"

namespace engine_text {

namespace {

// Scans from the end and answers the index of the last "\" or "/", or npos when the name has none.
size_t LastSeparator(AnsiStringView name) {
  for (size_t i = name.size(); i > 0; --i)
    if (IsPathSeparator(name[i - 1])) return i - 1;
  return AnsiStringView::npos;
}

// Only an ASCII letter followed by a colon counts as a drive: "c:" does, "1:" does not.
bool HasDrive(AnsiStringView name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Splits the components after `root` and resolves "." and "..".
std::vector<AnsiString> NormalComponents(AnsiStringView rest) {
  std::vector<AnsiString> parts;
  size_t i = 0;
  // The bound is <= so the text after the last separator is taken too. A trailing or repeated
  // separator yields an empty part, which is skipped. Example: "a//b/./../c" gives "a", "c". A
  // ".." with nothing before it is dropped.
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsPathSeparator(rest[j])) ++j;
    AnsiString part(rest.substr(i, j - i));
    if (part.empty() || part == ".") {
      // skip
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  return parts;
}

// The root is copied as given. A trailing sep is added only when there is at least one part, so a
// root alone never doubles its separator.
AnsiString Join(const AnsiString& root, const std::vector<AnsiString>& parts, char sep, bool trailing) {
  AnsiString out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  if (trailing && !parts.empty()) out += sep;
  return out;
}

}  // namespace

int32_t MaxAvailStub() { return 65535; }

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

void SplitFileName(AnsiStringView name, AnsiString* dir, AnsiString* base, AnsiString* ext) {
  size_t sep = LastSeparator(name);
  AnsiStringView folder = sep == AnsiStringView::npos ? AnsiStringView() : name.substr(0, sep + 1);
  // A name like "C:ADR.DAT" has no separator but keeps its drive as folder, giving dir "C:\", base
  // "ADR" and ext ".DAT".
  if (sep == AnsiStringView::npos && HasDrive(name)) folder = name.substr(0, 2);
  AnsiStringView file = name.substr(folder.size());
  // Only the last dot splits: "ADR.OLD.DAT" gives base "ADR.OLD" and ext ".DAT"; "ADR" gives an
  // empty ext.
  size_t dot = file.rfind('.');
  if (dir != nullptr) {
    *dir = AnsiString(folder);
    if (!dir->empty() && !IsPathSeparator(dir->back())) *dir += '\\';
  }
  if (base != nullptr) *base = AnsiString(dot == AnsiStringView::npos ? file : file.substr(0, dot));
  if (ext != nullptr) *ext = dot == AnsiStringView::npos ? AnsiString() : AnsiString(file.substr(dot));
}

AnsiString ExpandFileNameP(AnsiStringView name) {
  bool trailing = !name.empty() && IsPathSeparator(name.back());
  // Example: "\\srv\data\..\x\" gives "\\srv\x\".
  if (name.size() >= 2 && name[0] == '\\' && name[1] == '\\') {
    // UNC: "\\server\share" stays the root.
    return Join("\\\\", NormalComponents(name.substr(2)), '\\', trailing);
  }
  if (HasDrive(name)) {
    AnsiString root(name.substr(0, 2));
    root += '\\';
    // Example: "c:\DATA\.\ADR.DAT" gives "c:\DATA\ADR.DAT"; "C:" alone gives "C:\".
    return Join(root, NormalComponents(name.substr(2)), '\\', trailing);
  }
  if (!name.empty() && name[0] == '/') return Join("/", NormalComponents(name), '/', trailing);
  if (!name.empty() && name[0] == '\\') return Join("\\", NormalComponents(name), '\\', trailing);
  // Relative: from the working folder (a native path).
  std::error_code ec;
  // The working folder arrives as UTF-8 and is converted to engine text. When it cannot be read,
  // the name is taken from "/". Relative names always come out with "/".
  std::string cwd = std::filesystem::current_path(ec).string();
  AnsiString base = ec ? AnsiString("/") : Utf8ToAnsi(cwd);
  AnsiString whole = base + "/" + AnsiString(name);
  return Join("/", NormalComponents(whole), '/', trailing);
}

int32_t LastCharPos(char c, AnsiStringView text) {
  size_t pos = text.rfind(c);
  return pos == AnsiStringView::npos ? 0 : static_cast<int32_t>(pos + 1);
}

AnsiString ChangeExt(AnsiStringView name, AnsiStringView ext) {
  size_t sep = LastSeparator(name);
  size_t start = sep == AnsiStringView::npos ? 0 : sep + 1;
  size_t dot = name.rfind('.');
  // The dot must lie in the last component: "V1.2\ADR" with "BAK" gives "V1.2\ADR.BAK". An empty
  // ext leaves a bare dot, so "ADR.DAT" becomes "ADR.".
  AnsiString out(dot != AnsiStringView::npos && dot >= start ? name.substr(0, dot) : name);
  if (ext.empty() || ext[0] != '.') out += '.';
  out += ext;
  return out;
}

AnsiString AppendExt(AnsiStringView name, AnsiStringView ext) {
  AnsiString out(name);
  out += '.';
  out += ext;
  return out;
}

AnsiString TrimLeftChar(AnsiStringView text, char c) {
  size_t i = 0;
  while (i < text.size() && text[i] == c) ++i;
  return AnsiString(text.substr(i));
}

AnsiString TrimRightChar(AnsiStringView text, char c) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == c) --n;
  return AnsiString(text.substr(0, n));
}

AnsiString TrimBlanks(AnsiStringView text) { return TrimRightChar(TrimLeftChar(text, ' '), ' '); }

AnsiString JoinPath(AnsiStringView a, AnsiStringView b, char sep) {
  size_t an = a.size();
  while (an > 0 && a[an - 1] == sep) --an;
  size_t bs = 0;
  while (bs < b.size() && b[bs] == sep) ++bs;
  // Only a truly empty a answers b untouched, its leading separators included. An a made only of
  // separators gives sep plus b: a = "\" and b = "\x" give "\x".
  if (an == 0 && a.empty()) return AnsiString(b);
  AnsiString out(a.substr(0, an));
  out += sep;
  out += b.substr(bs);
  return out;
}

AnsiString RemoveChar(AnsiStringView text, char c) {
  AnsiString out;
  for (char x : text)
    if (x != c) out += x;
  return out;
}

AnsiString PadRight(AnsiStringView text, size_t length, char c, bool cut) {
  AnsiString out(text);
  if (out.size() < length) out.append(length - out.size(), c);
  else if (cut) out.resize(length);
  return out;
}

AnsiString IntToBase(int32_t value, int32_t base, int32_t width) {
  AnsiString digits;
  bool negative = false;
  if (base == 2 || base == 8 || base == 16 || base == 10) {
    uint32_t v = static_cast<uint32_t>(value);
    if (base == 10 && value < 0) {
      negative = true;
      // Negated in 64 bits, so the lowest int32 value, -2147483648, still gives its ten digits.
      v = static_cast<uint32_t>(-(static_cast<int64_t>(value)));
    }
    do {
      digits.insert(digits.begin(), "0123456789ABCDEF"[v % static_cast<uint32_t>(base)]);
      v /= static_cast<uint32_t>(base);
    } while (v != 0);
  }
  while (static_cast<int32_t>(digits.size()) < width) digits.insert(digits.begin(), '0');
  if (negative) digits.insert(digits.begin(), '-');
  return digits;
}

int CompareBytes(const void* a, const void* b, size_t n) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

AnsiString SanitizeName(AnsiStringView text) {
  AnsiString out(text);
  for (char& c : out)
    if (c == ':' || c == '\\') c = '_';
  return out;
}

AnsiString Int64ToStr(int64_t value) { return std::to_string(value); }
AnsiString LongIntToStr(int32_t value) { return std::to_string(value); }

AnsiString KeyDump(AnsiStringView text) {
  AnsiString out;
  auto shown = [&out](unsigned char c) {
    if (c < 32) {
      out += '#';
      out += std::to_string(c);
    } else {
      out += static_cast<char>(c);
    }
  };
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] == text[i]) ++j;
    auto c = static_cast<unsigned char>(text[i]);
    if (j - i >= 2) {
      out += "${";
      shown(c);
      out += '*';
      out += std::to_string(j - i);
      out += '}';
    } else {
      shown(c);
    }
    i = j;
  }
  return out;
}

AnsiString TempFileName(AnsiStringView prefix, uint32_t unique) {
  std::string folder = platform::GetTempPath();
  // Only the name is formed and no file is made: prefix "QEL" with unique 26 gives the temporary
  // folder plus "QEL001A.TMP".
  if (unique != 0) return Utf8ToAnsi(folder) + AnsiString(prefix) + IntToBase(static_cast<int32_t>(unique), 16, 4) + ".TMP";
  std::string made = platform::CreateUniqueTempFile(folder, AnsiToUtf8(prefix));
  // The platform call both creates the file and names it; an empty answer means it failed.
  return made.empty() ? AnsiString() : Utf8ToAnsi(made);
}

DefName SplitDefName(AnsiStringView name) {
  DefName out;
  SplitFileName(name, &out.dir, &out.base, &out.ext);
  // Cut after splitting, so ext keeps its dot within the 4 characters: ".DATA" becomes ".DAT".
  if (out.base.size() > 8) out.base.resize(8);
  if (out.ext.size() > 4) out.ext.resize(4);
  return out;
}

}  // namespace engine_text
