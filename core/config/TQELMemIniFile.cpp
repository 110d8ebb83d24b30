/*
 * Implements the memory ini. EnsureLoaded builds a cIniSections model lazily from the file's
 * bytes, and LoadFromStream can replace it. Every read and write works on that model, and
 * UpdateFile hands it to cIniWriter. Each change sets FModified; loading or writing back clears
 * it. The writability checks run before text enters the model through WriteString or writeValues.
 */
#include "core/config/TQELMemIniFile.h"

#include <string>

#include "core/config/cIniReader.h"
#include "core/files/Win32Exceptions.h"
#include "core/text/codec.h"
#include "platform/clock.h"
#include "platform/win/profile.h"
#include "platform/win/win_error.h"

namespace {

bool HasLineBreak(StringView s) { return s.find_first_of(u"\r\n") != StringView::npos; }

StringView TrimBlanks(StringView s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return s;
}

void CheckWritable(const String& fileName, StringView section, StringView key, StringView value) {
  if (IsWritableIniSection(section) && IsWritableIniKey(key) && IsWritableIniValue(value)) return;
  throw EIniFileException(u"Unable to write to " + fileName + u": line break, \"=\" in a key or \"]\" in a section");
}

}  // namespace

bool IsWritableIniSection(StringView section) {
  return !HasLineBreak(section) && section.find(u']') == StringView::npos;
}

bool IsWritableIniKey(StringView key) {
  // The first-character test uses the trimmed key, since WriteString stores new keys trimmed: "
  // [x" is refused like "[x".
  StringView k = TrimBlanks(key);
  return !HasLineBreak(key) && key.find(u'=') == StringView::npos &&
         (k.empty() || (k.front() != u'[' && k.front() != u';'));
}

bool IsWritableIniValue(StringView value) { return !HasLineBreak(value); }

TQELMemIniFile::TQELMemIniFile(String fileName) : TCustomIniFile(std::move(fileName)) {}

TQELMemIniFile::~TQELMemIniFile() = default;

void TQELMemIniFile::EnsureLoaded() {
  // A loaded model is replaced only by LoadFromStream.
  if (FSections) return;
  const std::string path = UnicodeToUtf8(FFileName);
  std::string bytes;
  bool exists = false;
  // Attempts 1 to 4 sleep 100 ms after a failure, and the fifth failure raises by its error code,
  // so a locked file is retried for about 400 ms.
  for (int attempt = 1;; ++attempt) {
    if (platform::ReadIniFile(path, &bytes, &exists)) break;
    const uint32_t error = platform::GetLastError();
    if (attempt == 5) {
      if (error == platform::kErrorSharingViolation)
        throw EWin32FileIsLocked(u"Datei kann nicht geöffnet werden", FFileName, error);
      if (error == platform::kErrorAccessDenied)
        throw EWin32FileAccessDenied(u"Datei kann nicht geöffnet werden", FFileName, error);
      throw EWin32FileOpen(u"Datei kann nicht geöffnet werden", FFileName, error);
    }
    platform::Sleep(100);
  }
  // The model is built in a local and moved in only after decoding succeeds, so a decoding
  // exception leaves the object unloaded.
  auto sections = std::make_unique<cIniSections>();
  if (exists) cIniReader::Load(cIniReader::DecodeIniBytes(bytes), *sections);
  FSections = std::move(sections);
  FModified = false;
}

cIniSections& TQELMemIniFile::Sections() {
  EnsureLoaded();
  return *FSections;
}

String TQELMemIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
  EnsureLoaded();
  const cIniSection* section = FSections->FindSection(Section);
  const cIniEntry* entry = section != nullptr ? section->Entries.FindKey(Ident) : nullptr;
  return entry != nullptr ? entry->Value : Default;
}

void TQELMemIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  // The check comes before loading, so a refused write neither loads the file nor marks it
  // modified.
  CheckWritable(FFileName, Section, Ident, Value);
  EnsureLoaded();
  cIniSection* section = FSections->FindOrAddSection(Section);
  // The value and any new key are stored without leading or trailing blanks; an existing key keeps
  // its spelling.
  const String value(TrimBlanks(Value));
  if (cIniEntry* entry = section->Entries.FindKey(Ident)) entry->Value = value;
  else section->Entries.AddEntry(String(TrimBlanks(Ident)), value);
  // Marked modified even when the value is unchanged.
  FModified = true;
}

void TQELMemIniFile::ReadSection(const String& Section, TStringList& Strings) {
  EnsureLoaded();
  Strings.BeginUpdate();
  Strings.Clear();
  if (const cIniSection* section = FSections->FindSection(Section))
    for (int32_t i = 0; i < section->Entries.Count(); ++i) Strings.Add(section->Entries.Entry(i)->OrgKey);
  Strings.EndUpdate();
}

void TQELMemIniFile::ReadSections(TStringList& Strings) {
  EnsureLoaded();
  Strings.BeginUpdate();
  Strings.Clear();
  for (int32_t i = 0; i < FSections->Count(); ++i) Strings.Add(FSections->SectionAt(i)->OrgSection);
  Strings.EndUpdate();
}

void TQELMemIniFile::ReadSectionValues(const String& Section, TStringList& Strings) {
  EnsureLoaded();
  const cIniSection* section = FSections->FindSection(Section);
  // A missing section leaves the list untouched, not cleared.
  if (section == nullptr) return;
  Strings.BeginUpdate();
  // Tested once, before the loop. Into an empty list, duplicate keys each get a line; where lines
  // exist, later duplicates overwrite earlier ones by name, and an empty value deletes the line.
  const bool empty = Strings.Count() == 0;
  for (int32_t i = 0; i < section->Entries.Count(); ++i) {
    const cIniEntry* entry = section->Entries.Entry(i);
    if (empty) Strings.Add(entry->OrgKey + u"=" + entry->Value);
    else SetIniListValue(Strings, entry->OrgKey, entry->Value);
  }
  Strings.EndUpdate();
}

void TQELMemIniFile::EraseSection(const String& Section) {
  EnsureLoaded();
  int32_t i = FSections->IndexOfSection(Section);
  if (i >= 0) FSections->Delete(i);
  // Marked modified even when the section was absent.
  FModified = true;
}

void TQELMemIniFile::DeleteKey(const String& Section, const String& Ident) {
  EnsureLoaded();
  if (cIniSection* section = FSections->FindSection(Section)) {
    int32_t i = section->Entries.IndexOfKey(Ident);
    if (i >= 0) section->Entries.Delete(i);
  }
  // Marked modified even when nothing was deleted.
  FModified = true;
}

void TQELMemIniFile::UpdateFile() {
  // An unloaded object writes nothing; FModified is cleared in both cases.
  if (FSections) cIniWriter::Write(FFileName, *FSections);
  FModified = false;
}

void TQELMemIniFile::LoadFromStream(TStream& stream) {
  std::string bytes;
  char buffer[16384];
  for (;;) {
    int64_t n = stream.Read(buffer, sizeof buffer);
    // A result of 0 or less ends the read, a negative one included.
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  auto sections = std::make_unique<cIniSections>();
  // If decoding throws, the earlier model and its Modified state stay.
  cIniReader::Load(cIniReader::DecodeIniBytes(bytes), *sections);
  FSections = std::move(sections);
  FModified = false;
}

void TQELMemIniFile::writeValues(const String& Section, const TStringList& Strings) {
  // Every value is checked with key "0", which passes the key checks, before the erase, so a
  // refused value leaves the section as it was instead of half rewritten.
  for (int32_t i = 0; i < Strings.Count(); ++i) CheckWritable(FFileName, Section, u"0", Strings.Strings(i));
  EraseSection(Section);
  for (int32_t i = 0; i < Strings.Count(); ++i)
    WriteString(Section, AsciiToUnicode(std::to_string(i)), Strings.Strings(i));
}

void TQELMemIniFile::readValues(const String& Section, TStringList& Strings) {
  EnsureLoaded();
  Strings.BeginUpdate();
  Strings.Clear();
  if (const cIniSection* section = FSections->FindSection(Section))
    for (int32_t i = 0; i < section->Entries.Count(); ++i) Strings.Add(section->Entries.Entry(i)->Value);
  Strings.EndUpdate();
}
