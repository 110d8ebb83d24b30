/*
 * Builds the typed ini operations of TCustomIniFile on its virtual ReadString, WriteString and
 * ReadSection. TIniFile's operations are direct calls to the profile functions on its file name.
 * Helpers parse integers and "name=value" lines. Every failed profile write ends in
 * RaiseWriteError.
 */
#include "core/config/TCustomIniFile.h"

#include <string>
#include <vector>

#include "core/config/ProfileText.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "platform/win/win_error.h"

namespace {

// Buffer size handed to ProfileReadString on each TIniFile read.
constexpr uint32_t kReadBuffer = 2048;

}  // namespace

bool IniTextToInt(const String& text, int32_t* value) {
  size_t i = 0;
  bool negative = false;
  // The sign comes before any "$" or "0x": "-$10" gives -16, while "$-10" fails on the "-".
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int base = 10;
  if (i < text.size() && text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // Empty text, or a sign or prefix with nothing after it ("", "-", "0x"), is not a number; "0"
  // alone parses as decimal 0.
  if (i >= text.size()) return false;
  int64_t n = 0;
  for (; i < text.size(); ++i) {
    char16_t c = text[i];
    int d = c >= u'0' && c <= u'9' ? c - u'0'
            : base == 16 && c >= u'a' && c <= u'f' ? c - u'a' + 10
            : base == 16 && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                     : -1;
    if (d < 0) return false;
    n = n * base + d;
    // Stops once the magnitude passes 32 bits, which also keeps n * base within int64.
    if (n > 0xFFFFFFFFll) return false;
  }
  // Decimal stays within int32: "-2147483648" passes and "2147483648" fails; hexadecimal may use
  // all 32 bits.
  if (base == 10 && n > (negative ? 2147483648ll : 2147483647ll)) return false;
  uint32_t bits = static_cast<uint32_t>(n);  // hexadecimal may give the sign bit
  *value = static_cast<int32_t>(negative ? 0u - bits : bits);
  return true;
}

int32_t TCustomIniFile::ReadInteger(const String& Section, const String& Ident, int32_t Default) {
  int32_t value = Default;
  // A missing key reads as "", which fails to parse, so Default comes back; so does any other text
  // such as "abc" or " 5" with its blank.
  return IniTextToInt(ReadString(Section, Ident, u""), &value) ? value : Default;
}

void TCustomIniFile::WriteInteger(const String& Section, const String& Ident, int32_t Value) {
  WriteString(Section, Ident, AsciiToUnicode(std::to_string(Value)));
}

bool TCustomIniFile::ReadBool(const String& Section, const String& Ident, bool Default) {
  // Any nonzero integer is true ("2", "$10", "-1"); unparsable text gives Default.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
  WriteString(Section, Ident, Value ? u"1" : u"0");
}

bool TCustomIniFile::SectionExists(const String& Section) {
  TStringList keys;
  ReadSection(Section, keys);
  // A section that exists but has no keys counts as not existing.
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const String& Section, const String& Ident) {
  TStringList keys;
  ReadSection(Section, keys);
  return keys.IndexOf(Ident) >= 0;
}

String IniLineName(const String& line) {
  size_t eq = line.find(u'=');
  // Without "=", the whole line is the name.
  return eq == String::npos ? line : line.substr(0, eq);
}

String IniLineValue(const String& line) {
  size_t eq = line.find(u'=');
  // Without "=", the value is empty; "a=b=c" gives "b=c".
  return eq == String::npos ? String() : line.substr(eq + 1);
}

void SetIniListValue(TStringList& Strings, const String& Name, const String& Value) {
  const String upper = UpperCase(Name);
  int32_t found = -1;
  for (int32_t i = 0; i < Strings.Count() && found < 0; ++i)
    if (UpperCase(IniLineName(Strings.Strings(i))) == upper) found = i;
  if (Value.empty()) {
    if (found >= 0) Strings.Delete(found);
    return;
  }
  // A new line goes to the end of the list and is filled below.
  if (found < 0) found = Strings.Add(String());
  Strings.SetStrings(found, Name + u"=" + Value);
}

void TIniFile::RaiseWriteError() const {
  throw EIniFileException(u"Unable to write to " + FFileName + u" Lasterror " +
                          AsciiToUnicode(std::to_string(platform::GetLastError())));
}

String TIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
  return ProfileReadString(FFileName, Section, Ident, Default, kReadBuffer);
}

void TIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  // Null Ident and Value pointers are what EraseSection and DeleteKey pass to remove a section or
  // key.
  if (!ProfileWriteString(FFileName, Section, &Ident, &Value)) RaiseWriteError();
}

void TIniFile::ReadSection(const String& Section, TStringList& Strings) {
  std::vector<String> keys;
  ProfileReadKeys(FFileName, Section, &keys);
  Strings.BeginUpdate();
  Strings.Clear();
  for (const String& k : keys) Strings.Add(k);
  Strings.EndUpdate();
}

void TIniFile::ReadSections(TStringList& Strings) {
  std::vector<String> sections;
  ProfileReadSections(FFileName, &sections);
  Strings.BeginUpdate();
  Strings.Clear();
  for (const String& s : sections) Strings.Add(s);
  Strings.EndUpdate();
}

void TIniFile::ReadSectionValues(const String& Section, TStringList& Strings) {
  TStringList keys;
  ReadSection(Section, keys);
  Strings.BeginUpdate();
  Strings.Clear();
  for (int32_t i = 0; i < keys.Count(); ++i)
    Strings.Add(keys.Strings(i) + u"=" + ReadString(Section, keys.Strings(i), u""));
  Strings.EndUpdate();
}

void TIniFile::EraseSection(const String& Section) {
  if (!ProfileWriteString(FFileName, Section, nullptr, nullptr)) RaiseWriteError();
}

void TIniFile::DeleteKey(const String& Section, const String& Ident) {
  if (!ProfileWriteString(FFileName, Section, &Ident, nullptr)) RaiseWriteError();
}
