#include "dataset/deffile/cQELDBDefFile.h"

#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/strings/TextEdit.h"
#include "core/strings/Tokens.h"
#include "core/text/case_map.h"
#include "core/textfiles/cQELTurboTextFile.h"

namespace {

// The default comments of the value lines 60..64.
const char16_t* const kValueComments[] = {
    u"Recordlänge", u"Anz. verwendete Keys", u"Filenummer", u"Dateityp", u"Fileversion",
};

// The kind letters in the order of TQELDefFileTypes.
const char16_t kFileTypeLetters[] = u"IVJW";

// The key letters of the engine's key kinds 0, 1, 2.
const char16_t kKeyKindLetters[] = u"NAG";

// The text of a line from `pos` up to the next "," or ";" (pos moves behind
// that separator).
String FieldUpToCommaOrSemicolon(const String& line, size_t& pos) {
  // After an earlier call pos may lie past the line's end (end + 1 behind the last field); it is
  // clamped, which gives an empty field.
  const size_t start = pos < line.size() ? pos : line.size();
  size_t end = line.find_first_of(u",;", start);
  if (end == String::npos) end = line.size();
  // Example: "7,Filenummer" read from 0 gives "7" and pos 2; a second call gives "Filenummer" and
  // pos 13.
  pos = end + 1;
  return line.substr(start, end - start);
}

// The kind of a letter; another letter raises EDefFileInvalidType.
TQELDefFileTypes FileTypeOfLetter(char16_t letter) {
  // The enumeration's values index the letter table, so "J" finds kind 2.
  for (int32_t kind = dftNormal; kind <= dftVarLenNoBlankTyp; ++kind)
    if (kFileTypeLetters[kind] == letter) return static_cast<TQELDefFileTypes>(kind);
  throw EDefFileInvalidType();
}

}  // namespace

EDefFileNameInvalid::EDefFileNameInvalid() : EDefFileExcept(u"Ungültiger Def-File-Dateiname") {}

EDefFileKeyIdxInvalid::EDefFileKeyIdxInvalid(int32_t index)
    : EDefFileExcept(u"Ungültiger Keyindex " + IntToString(index)) {}

EDefFileInvalidType::EDefFileInvalidType() : EDefFileExcept(u"Ungültiger Dateityp") {}

cQELDBDefFile::cQELDBDefFile() { Clear(); }

cQELDBDefFile::cQELDBDefFile(const String& fileName, TQELDefFileTypes fileType, int32_t version,
                             int32_t fileNumber, int32_t recordLength)
    : cQELDBDefFile() {
  SetFileName(fileName);
  SetRecordLength(recordLength);
  SetFileNummer(fileNumber);
  SetVersion(version);
  SetFileType(fileType);
}

void cQELDBDefFile::Clear() {
  FLines.Clear();
  for (int32_t i = 0; i < kLineCount; ++i) FLines.Add(String());
  for (int32_t i = 0; i < kMaxKeys; ++i) SetKey(i, 0, 0, String(), u'A');
  // Each value setter finds an empty line here and so writes that line's default comment.
  SetRecordLength(0);
  SetUsedKeys(0);
  SetFileNummer(0);
  SetFileType(dftNormal);
  SetVersion(1);
}

void cQELDBDefFile::SetFileName(const String& name) {
  // A name of only blanks becomes an empty name, which Save and Load refuse.
  FFileName = Trim(name).empty() ? String() : UpperCase(SetFileExt(name, u"DEF"));
}

void cQELDBDefFile::Save() {
  if (FFileName.empty()) throw EDefFileNameInvalid();
  cQELTurboTextFile::writeAnsiString(FFileName, FLines.Text());
}

void cQELDBDefFile::Load() {
  if (FFileName.empty()) throw EDefFileNameInvalid();
  FLines.LoadFromFile(FFileName);
  while (FLines.Count() < kLineCount) FLines.Add(String());
}

void cQELDBDefFile::SaveAs(const String& name) {
  const String oldName = FFileName;
  SetFileName(name);
  try {
    Save();
  } catch (...) {
    FFileName = oldName;
    throw;
  }
}

String cQELDBDefFile::IntToText(int32_t v) { return IntToString(v); }

void cQELDBDefFile::CheckKeyIndex(int32_t index) {
  if (index < 0 || index >= kMaxKeys) throw EDefFileKeyIdxInvalid(index);
}

void cQELDBDefFile::AddKey(int32_t pos, int32_t len, const String& comment, char16_t keyType) {
  const int32_t index = GetUsedKeys();
  // The index is checked before the count is raised, so a full file is left unchanged.
  CheckKeyIndex(index);
  SetUsedKeys(index + 1);
  SetKey(index, pos, len, comment, keyType);
}

void cQELDBDefFile::SetKey(int32_t index, int32_t pos, int32_t len, const String& comment, char16_t keyType) {
  CheckKeyIndex(index);
  FLines.SetStrings(index, IntToText(pos) + u',' + IntToText(len) + u',' + String(1, keyType) + u',' + comment);
  // Example: writing key 4 with length 10 while 2 keys are used raises the count to 5. A length of
  // 0 never lowers the count.
  if (len != 0 && GetUsedKeys() < index + 1) SetUsedKeys(index + 1);
}

void cQELDBDefFile::GetKey(int32_t index, int32_t& pos, String& comment, char16_t& keyType, int32_t& len) const {
  CheckKeyIndex(index);
  const String& line = FLines.Strings(index);
  // GetToken works with a 1-based position that it moves past each field. at - 1 turns that
  // position into the 0-based index where the comment starts.
  int32_t at = 1;
  pos = StrToInt(Trim(GetToken(line, at, u',')));
  len = StrToInt(Trim(GetToken(line, at, u',')));
  const String letter = Trim(GetToken(line, at, u','));
  keyType = letter.empty() ? u'A' : letter.front();
  size_t rest = at < 1 ? 0 : static_cast<size_t>(at - 1);
  comment = FieldUpToCommaOrSemicolon(line, rest);
}

cQELDBDefFile::KeyLine cQELDBDefFile::ReadKey(int32_t index) const {
  KeyLine key;
  GetKey(index, key.pos, key.comment, key.keyType, key.len);
  return key;
}

void cQELDBDefFile::WriteKey(int32_t index, const KeyLine& key) {
  SetKey(index, key.pos, key.len, key.comment, key.keyType);
}

int32_t cQELDBDefFile::GetKeyPos(int32_t index) const { return ReadKey(index).pos; }

int32_t cQELDBDefFile::GetKeyLen(int32_t index) const { return ReadKey(index).len; }

char16_t cQELDBDefFile::GetKeyType(int32_t index) const { return ReadKey(index).keyType; }

void cQELDBDefFile::SetKeyPos(int32_t index, int32_t pos) {
  // Each single-field setter reads the whole key, changes one field and rewrites the line, so the
  // comment and the other fields survive. A field that is no number raises before anything is
  // written.
  KeyLine key = ReadKey(index);
  key.pos = pos;
  WriteKey(index, key);
}

void cQELDBDefFile::SetKeyLen(int32_t index, int32_t len) {
  KeyLine key = ReadKey(index);
  key.len = len;
  WriteKey(index, key);
}

void cQELDBDefFile::SetKeyType(int32_t index, char16_t keyType) {
  KeyLine key = ReadKey(index);
  key.keyType = keyType;
  WriteKey(index, key);
}

String cQELDBDefFile::ValueText(int32_t line) const {
  size_t pos = 0;
  return Trim(FieldUpToCommaOrSemicolon(FLines.Strings(line), pos));
}

int32_t cQELDBDefFile::GetValue(int32_t line) const { return StrToInt(ValueText(line)); }

void cQELDBDefFile::SetValue(int32_t line, const String& value) {
  const String& old = FLines.Strings(line);
  size_t pos = 0;
  // This first call only skips the old value.
  FieldUpToCommaOrSemicolon(old, pos);
  const String comment = Trim(FieldUpToCommaOrSemicolon(old, pos));
  FLines.SetStrings(line, value + u',' + (comment.empty() ? String(kValueComments[line - kRecordLengthLine]) : comment));
}

TQELDefFileTypes cQELDBDefFile::GetFileType() const {
  const String letter = ValueText(kFileTypeLine);
  // An empty field, or a longer one such as "IV", is no kind.
  if (letter.size() != 1) throw EDefFileInvalidType();
  return FileTypeOfLetter(letter.front());
}

void cQELDBDefFile::SetFileType(TQELDefFileTypes v) {
  if (v < dftNormal || v > dftVarLenNoBlankTyp) throw EDefFileInvalidType();
  SetValue(kFileTypeLine, String(1, kFileTypeLetters[v]));
}

int32_t cQELDBDefFile::GetVersion() const {
  int32_t version = 1;
  return TryStrToInt(ValueText(kVersionLine), version) ? version : 1;
}

void cQELDBDefFile::UseHeaderRecord(const GetIdxDataRec& header) {
  Clear();
  // The loop runs up to MaxKeys; an index past 59 raises through CheckKeyIndex.
  for (int32_t i = 0; i < header.MaxKeys; ++i) {
    CheckKeyIndex(i);
    const GetKeyRec& key = header.KeyData[i];
    // art indexes the three-letter table "NAG", so only 0..2 are accepted.
    if (key.art > 2) throw EDefFileExcept(u"Ungültiger Keytyp " + IntToText(key.art));
    SetKey(i, key.offset, key.laenge, String(), kKeyKindLetters[key.art]);
  }
  SetRecordLength(header.RecLaenge);
  // This runs after the keys, because SetKey counts only keys with a length; here the count
  // becomes MaxKeys even when some keys have length 0.
  SetUsedKeys(header.MaxKeys);
  SetFileNummer(header.FileNo);
  // The byte is read as unsigned, so a letter above 127 does not turn negative before the lookup.
  SetFileType(FileTypeOfLetter(static_cast<char16_t>(static_cast<unsigned char>(header.FileType))));
  SetVersion(header.FileVers);
}
