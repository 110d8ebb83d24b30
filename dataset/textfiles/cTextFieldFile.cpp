/*
 * Holds a text file as a list of lines (FDaten), one of them the current record (FRecNo), parsed
 * into FFields. Edits made to the fields reach their line only through Post, which runs before any
 * move, reparse, insert, sort, search, size calculation or save. Loading runs a parser over the
 * decoded text and passes each line through the AcceptLine and AddLine hooks. Saving first checks
 * every line so that it will read back as one whole record, then writes each line through
 * WriteLine, encodes the result and replaces the file. Sorting and key searches parse lines into
 * the scratch field sets FFirstFields and FSecFields, so the current record is left untouched.
 */
#include "dataset/textfiles/cTextFieldFile.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "core/files/Win32Exceptions.h"
#include "core/streams/cPersistentStreamer.h"
#include "core/strings/Conversions.h"
#include "core/strings/TextEdit.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "core/textfiles/cUniCodeDeEncoder.h"
#include "dataset/textfiles/ECSVException.h"
#include "dataset/textfiles/cCSVFile.h"
#include "dataset/textfiles/cTabStopFile.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/win/profile_file.h"
#include "platform/win/win_error.h"

namespace {

constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';

// Runs f, appending " >" + file name + "<" to the message of any error.
template <typename F>
void WithFileName(const String& fileName, F&& f) {
  try {
    f();
  } catch (Exception& e) {
    e.SetMessage(e.Message() + u" >" + fileName + u"<");
    throw;
  }
}

}  // namespace

// The line-end set holds NUL, CR and LF.
cTextFieldFile::cTextFieldFile()
    : FTextFileEncoding(std::make_unique<cTextFileEncoding>()),
      FDaten(std::make_unique<cDataList>(this)),
      FFields(std::make_unique<cCSVFields>()),
      FKeys(std::make_unique<cTextFieldFileKeys>(this)),
      FFirstFields(std::make_unique<cCSVFields>()),
      FSecFields(std::make_unique<cCSVFields>()),
      FLineEndChars(MakeCharSet({0, kCr, kLf})) {}

cTextFieldFile::cTextFieldFile(bool CreateFile) : cTextFieldFile() { FCreating = CreateFile; }

cTextFieldFile::~cTextFieldFile() {
  // The keys would sort the lines when cleared; nothing is left to sort.
  FDaten->Clear();
}

// Only text after the last dot counts, and only if no path separator follows it: "a.csv" gives a
// CSV file, and so does "A.CSV" because the case is ignored, while "dir.csv\x" gives a tab-stop
// file.
std::unique_ptr<cTextFieldFile> cTextFieldFile::GetInstance(const String& FileName) {
  const size_t dot = FileName.rfind(u'.');
  const size_t slash = FileName.find_last_of(u"\\/");
  const bool hasExt = dot != String::npos && (slash == String::npos || dot > slash);
  if (hasExt && LowerCase(FileName.substr(dot)) == u".csv") return std::make_unique<cCSVFile>();
  return std::make_unique<cTabStopFile>();
}

// ---------------------------------------------------------------- copies

void cTextFieldFile::Assign(const cTextFieldFile* Source) {
  // Copying onto itself would clear the very lines it is about to copy.
  if (Source == this) return;
  Clear();
  FTextFileEncoding->assign(Source->FTextFileEncoding.get());
  FTextKennung = Source->FTextKennung;
  FSeperator = Source->FSeperator;
  FLineEndChars = Source->FLineEndChars;
  FLineEndChar1 = Source->FLineEndChar1;
  FLineEndChar2 = Source->FLineEndChar2;
  FHas2LineEndChars = Source->FHas2LineEndChars;
  FFileName = Source->FFileName;
  // The keys before the lines: choosing the key sorts the (still empty)
  // lines, so the copy keeps the source's order.
  FKeys->Assign(Source->FKeys.get());
  AppendLinesOf(Source);
  FFields->Assign(Source->FFields.get());
  FRecNo = Source->FRecNo;
  FCreating = Source->FCreating;
  FUseEveryLine = Source->FUseEveryLine;
  FShouldClearFields = Source->FShouldClearFields;
  FOnReadLine = Source->FOnReadLine;
  FFirstFields->Assign(Source->FFirstFields.get());
  FSecFields->Assign(Source->FSecFields.get());
  FFileIsChanged = Source->FFileIsChanged;
  FEraseAnfuehrungsChar = Source->FEraseAnfuehrungsChar;
  FEraseLastBlank = Source->FEraseLastBlank;
  // The current record is parsed again so the fields show the copied line and are marked
  // unchanged.
  if (HasCurrentRecord()) ParseRecord(FRecNo);
}

// Assign leaves out the first work line and the qualifier mode, and these are added here.
void cTextFieldFile::CopyFrom(const cTextFieldFile* Source) {
  Assign(Source);
  FFirstWorkLineNo = Source->FFirstWorkLineNo;
  FAddTextKennung = Source->FAddTextKennung;
}

// Only the lines and the record number are taken; the settings, fields and keys of this file stay
// as they are.
void cTextFieldFile::AssignData(const cTextFieldFile* Source) {
  if (Source == this) return;
  Clear();
  AppendLinesOf(Source);
  FRecNo = Source->FRecNo;
  if (HasCurrentRecord()) ParseRecord(FRecNo);
}

// Lines always go; the fields, keys and record number are reset only when FShouldClearFields is
// set.
void cTextFieldFile::Clear() {
  FDaten->Clear();
  FFileIsChanged = false;
  if (FShouldClearFields) {
    FFields->Clear();
    FKeys->Clear();
    FRecNo = -1;
  }
}

// ---------------------------------------------------------------- streaming

void cTextFieldFile::saveToStream(cPersistentStreamer& streamer) const {
  // loadFromStream reads these values back in exactly this order, so the two must change together.
  streamer.write(FFileName);
  FTextFileEncoding->saveToStream(streamer);
  FFields->saveToStream(streamer);
  streamer.write(FFirstWorkLineNo);
  streamer.write(FRecNo);
  streamer.write(FCreating);
  streamer.write(FUseEveryLine);
  FFirstFields->saveToStream(streamer);
  FSecFields->saveToStream(streamer);
  streamer.write(FEraseAnfuehrungsChar);
  streamer.write(FEraseLastBlank);
  streamer.write(static_cast<int32_t>(FAddTextKennung));
  streamer.write(FShouldClearFields);
  streamer.write(FLineEndChars);
  streamer.write(FLineEndChar1);
  streamer.write(FLineEndChar2);
  streamer.write(FHas2LineEndChars);
  streamer.write(FTextKennung);
  streamer.write(FSeperator);
  FKeys->saveToStream(streamer);
  FDaten->saveToStream(streamer);
}

void cTextFieldFile::loadFromStream(cPersistentStreamer& streamer) {
  FFileName = streamer.readString();
  // The encoding object is replaced by a new one built from the stream, not filled in.
  FTextFileEncoding = std::make_unique<cTextFileEncoding>(streamer);
  FFields->loadFromStream(streamer);
  FFirstWorkLineNo = streamer.readInt();
  FRecNo = streamer.readInt();
  FCreating = streamer.readBool();
  FUseEveryLine = streamer.readBool();
  FFirstFields->loadFromStream(streamer);
  FSecFields->loadFromStream(streamer);
  FEraseAnfuehrungsChar = streamer.readBool();
  FEraseLastBlank = streamer.readBool();
  const int32_t atk = streamer.readInt();
  // Any stored value other than the two known ones reads back as atkNo.
  FAddTextKennung = atk == atkIfNeeded ? atkIfNeeded : atk == atkAlways ? atkAlways : atkNo;
  FShouldClearFields = streamer.readBool();
  FLineEndChars = streamer.readCharSet();
  FLineEndChar1 = streamer.readChar();
  FLineEndChar2 = streamer.readChar();
  FHas2LineEndChars = streamer.readBool();
  FTextKennung = streamer.readChar();
  FSeperator = streamer.readChar();
  FKeys->loadFromStream(streamer);
  FDaten->loadFromStream(streamer);
}

// ---------------------------------------------------------------- settings

void cTextFieldFile::SetFileName(const String& value) {
  // Setting the same name again does not reload; reloadFile forces it.
  if (value == FFileName) return;
  FFileName = value;
  LoadFile();
}

void cTextFieldFile::reloadFile() { LoadFile(); }

void cTextFieldFile::SetSeperator(char16_t value) {
  if (value == FSeperator) return;
  // A pending edit is built with the old separator before the change, and record 0 is then parsed
  // under the new one.
  Post();
  FSeperator = value;
  // Choosing a tab switches unquoting on, and any other separator switches it off.
  FEraseAnfuehrungsChar = value == u'\t';
  ReparseFirst();
}

void cTextFieldFile::setLineEndChars(char16_t ch1, char16_t ch2) {
  FLineEndChars = MakeCharSet({0, ch1, ch2});
  FLineEndChar1 = ch1;
  FLineEndChar2 = ch2;
  FHas2LineEndChars = true;
}

void cTextFieldFile::setLineEndChars(char16_t ch1) {
  FLineEndChars = MakeCharSet({0, ch1});
  FLineEndChar1 = ch1;
  FLineEndChar2 = 0;
  FHas2LineEndChars = false;
}

void cTextFieldFile::SetReplaceCrLfWithLf(bool value) {
  // The same pattern: post under the old setting, then reparse record 0 under the new one.
  if (value == FFields->ReplaceCrLfWithLf()) return;
  Post();
  FFields->SetReplaceCrLfWithLf(value);
  ReparseFirst();
}

// ---------------------------------------------------------------- loading

void cTextFieldFile::LoadFile() {
  // In creating mode a new name does not read the file.
  if (FCreating) return;
  WithFileName(FFileName, [&] {
    Clear();
    FFileIsChanged = false;
    cParser parser;
    SetupParser(parser);
    parser.AssignUniCodeString(
        cUniCodeDeEncoder::loadStringFromFile(FFileName, *FTextFileEncoding, nullptr, platform::kFileShareRead));
    for (int32_t lineNo = 1; !parser.IsEof(); ++lineNo) {
      String line = parser.ReadUntilCrLf();
      if (lineNo < FFirstWorkLineNo || !AcceptLine(line)) continue;
      // For example "a;;" is kept as "a", while ";;" becomes empty and is dropped unless every
      // line is used.
      if (!FUseEveryLine) line = TrimCharRight(line, FSeperator);
      if (!line.empty() || FUseEveryLine) AddLine(line);
    }
    // The lines are new: record 0 is parsed without posting anything.
    if (RecordCount() > 0) ParseRecord(0);
  });
}

// FOnReadLine may change the line in place and may reject it by clearing canIntegrate.
bool cTextFieldFile::AcceptLine(String& line) {
  bool canIntegrate = true;
  if (FOnReadLine) FOnReadLine(this, line, canIntegrate);
  return canIntegrate;
}

void cTextFieldFile::AddLine(const String& line) { FDaten->Add(line); }

void cTextFieldFile::SetupParser(cParser& parser) const {
  parser.SetTextSeperators(FTextKennung, false);
  parser.SetSepChar(FSeperator);
}

// ---------------------------------------------------------------- parsing and building lines

void cTextFieldFile::BeforeParse(cCSVFields*, String&) {}

void cTextFieldFile::PrepareFieldIndex(cCSVFields*, const String&, int32_t&, int32_t) {}

// pos is 1-based and ReadField advances it past the field it reads. Reading stops when the text is
// used up or the fields run out, so text beyond the last field is ignored, and an empty line
// leaves all field data cleared.
void cTextFieldFile::ParseInto(cCSVFields* fields, String text) {
  BeforeParse(fields, text);
  fields->ClearFieldData();
  int32_t pos = 1;
  for (int32_t idx = 0; pos <= static_cast<int32_t>(text.size()); ++idx) {
    PrepareFieldIndex(fields, text, pos, idx);
    // PrepareFieldIndex runs before this bound check, so a subclass can add fields here.
    if (idx >= fields->Count()) break;
    ReadField(text, pos, fields->GetField(idx));
  }
  AfterParse();
}

void cTextFieldFile::SetFieldsWithData(const String& Data) { ParseInto(FFields.get(), Data); }

// For example "a\nb\r\nc" becomes "a\r\nb\r\nc"; a token without LF is returned after the blank
// trim alone.
String cTextFieldFile::PrepareToken(String token) const {
  if (FEraseLastBlank) token = TrimBlanksRight(token);
  if (token.find(kLf) == String::npos) return token;
  String out;
  out.reserve(token.size() + 8);
  for (size_t i = 0; i < token.size(); ++i) {
    if (token[i] == kLf && (i == 0 || token[i - 1] != kCr)) out += kCr;
    out += token[i];
  }
  return out;
}

// A blank qualifier means no quoting at all. In IfNeeded mode only the qualifier, the separator,
// CR or LF call for it.
bool cTextFieldFile::NeedsQualifier(const String& text) const {
  if (FAddTextKennung == atkNo || FTextKennung == u' ') return false;
  if (FAddTextKennung == atkAlways) return true;
  for (char16_t c : text)
    if (c == FTextKennung || c == FSeperator || c == kCr || c == kLf) return true;
  return false;
}

void cTextFieldFile::AddQualifiedText(String& line, const String& text) const {
  if (!NeedsQualifier(text)) {
    line += text;
    return;
  }
  // A value with no qualifier in it is just enclosed, so a;b becomes "a;b".
  const String quote(1, FTextKennung);
  if (text.find(FTextKennung) != String::npos)
    line += QuoteString(text, quote);
  else
    line += quote + text + quote;
}

// Throws before anything is written if the reader would not get this value back: a CR that is
// unquoted, first on the line, or a CR LF the parser treats as a line end; a separator that is
// unquoted, or quoted first on the line yet not read back; or an unquoted value that starts with
// the qualifier.
void cTextFieldFile::CheckFieldText(const String& line, const String& text, const String& fieldName) const {
  const bool qualified = NeedsQualifier(text);
  // The reader takes a qualifier as the start of a quoted part only behind
  // a separator, so nothing protects the first field of a line.
  const bool atLineStart = line.empty();
  const char16_t* problem = nullptr;
  if (text.find(kCr) != String::npos &&
      (!qualified || atLineStart || (QualifiedCrLfEndsLine() && text.find(u"\r\n") != String::npos)))
    problem = u"Zeilenumbruch";
  else if (!qualified && text.find(FSeperator) != String::npos)
    problem = u"Trennzeichen";
  else if (atLineStart && qualified && text.find(FSeperator) != String::npos && !ReadsBackAtLineStart(text))
    problem = u"Trennzeichen";
  else if (!qualified && !text.empty() && text.front() == FTextKennung)
    problem = u"Textkennung am Anfang";
  if (problem != nullptr)
    throw ECSVFieldNotWritable(u"Feld " + fieldName + u" kann nicht gespeichert werden: " + problem + u" im Wert");
}

// The value is written alone as a line and read back once; it passes only if exactly the written
// text returns as one line and nothing is left.
bool cTextFieldFile::ReadsBackAtLineStart(const String& text) const {
  String written;
  AddQualifiedText(written, text);
  cParser parser;
  SetupParser(parser);
  parser.AssignUniCodeString(written + u"\r\n");
  return parser.ReadUntilCrLf() == written && parser.IsEof();
}

// The separator is added before the check, so only the first field sees an empty line and counts
// as being at the line start.
void cTextFieldFile::AddField(String& line, int32_t Idx, const cCSVField* field) const {
  if (Idx > 0) line += FSeperator;
  String text = field->AsString();
  // The reader turns each CR LF into LF: a CR LF the value holds goes in as
  // CR CR LF and comes back as CR LF.
  if (ReplaceCrLfWithLf() && text.find(u"\r\n") != String::npos) text = ReplaceAllStr(text, u"\r\n", u"\r\r\n");
  CheckFieldText(line, text, field->Name());
  AddQualifiedText(line, text);
}

// The values are joined as they are, without qualifiers or checks, so one that contains the
// separator splits when the line is parsed.
String cTextFieldFile::LineOfValues(const TVarRecArray& values) const {
  String line;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += FSeperator;
    line += VarRecToString(values[i]);
  }
  return line;
}

String cTextFieldFile::LineOfList(const TStringList& strings) const {
  String line;
  for (int32_t i = 0; i < strings.Count(); ++i) {
    if (i > 0) line += FSeperator;
    line += strings.Strings(i);
  }
  return line;
}

// Each field is checked and quoted through AddField; the first exception stops the whole line.
String cTextFieldFile::BuildLine(const cCSVFields* fields) const {
  String line;
  for (int32_t i = 0; i < fields->Count(); ++i) AddField(line, i, fields->GetField(i));
  return line;
}

// ---------------------------------------------------------------- current record

bool cTextFieldFile::LostOnLoad(const String& line) const {
  // With field definitions and not every line in use, a line made only of separators, such as
  // ";;", is trimmed to empty by LoadFile and dropped.
  return FFields->Count() > 0 && !FUseEveryLine && TrimCharRight(line, FSeperator).empty();
}

// An empty result means the line cannot be protected. Otherwise a qualifier pair goes in front, so
// ";;" is written as "";; and after trimming still reads as "".
String cTextFieldFile::WrittenEmptyLine(const String& line) const {
  const char16_t q = FTextKennung;
  if (!UnquotesFields() || q == u' ' || q == FSeperator || q == kCr || q == kLf) return String();
  return String(2, q) + line;
}

// Throws only when the line would be dropped on load and no enclosed form can keep it.
void cTextFieldFile::CheckLineKept(int32_t idx, const String& line) const {
  if (!LostOnLoad(line) || !WrittenEmptyLine(line).empty()) return;
  throw ECSVFieldNotWritable(u"Satz " + IntToString(idx) + u" kann nicht gespeichert werden: alle Werte leer");
}

// The check runs before the line is stored, so on failure the old line and the changed flag on the
// fields both remain.
void cTextFieldFile::Post() {
  if (!HasCurrentRecord() || !FFields->IsChanged()) return;
  const String line = BuildLine(FFields.get());
  CheckLineKept(FRecNo, line);
  FDaten->SetString(FRecNo, line);
  FFields->SetChanged(false);
  FFileIsChanged = true;
}

void cTextFieldFile::ParseRecord(int32_t idx) {
  const String line = FDaten->GetString(idx);  // raises for an index outside the lines
  FRecNo = idx;
  ParseInto(FFields.get(), line);
  FFields->SetChanged(false);
}

// Moving to -1 posts first and then leaves no current record.
void cTextFieldFile::SetRecNo(int32_t value) {
  if (value == FRecNo) return;
  Post();
  if (value == -1) {
    FRecNo = -1;
    return;
  }
  ParseRecord(value);
}

// For the current record this posts and then reads the stored line back, so the fields show the
// line as stored.
void cTextFieldFile::Reparse(int32_t idx) {
  if (idx != FRecNo) {
    SetRecNo(idx);
    return;
  }
  Post();
  ParseRecord(idx);
}

void cTextFieldFile::ReparseFirst() {
  if (RecordCount() > 0)
    Reparse(0);
  else
    FRecNo = -1;
}

// One empty value gives an empty line, which then parses into empty fields.
void cTextFieldFile::Insert(int32_t InsPos) { InsertRecord(InsPos, {String()}); }

void cTextFieldFile::InsertRecord(int32_t InsPos, const TVarRecArray& Value) {
  Post();
  FDaten->Insert(InsPos, LineOfValues(Value));
  ParseRecord(InsPos);
  FFileIsChanged = true;
}

void cTextFieldFile::Append() { AppendRecord(TVarRecArray{String()}); }

void cTextFieldFile::AppendRecord(const TStringList& Value) {
  Post();
  FDaten->Add(LineOfList(Value));
  ParseRecord(RecordCount() - 1);
  FFileIsChanged = true;
}

void cTextFieldFile::AppendRecord(const TVarRecArray& Values) {
  Post();
  FDaten->Add(LineOfValues(Values));
  ParseRecord(RecordCount() - 1);
  FFileIsChanged = true;
}

// Deleting the last line adds an empty one, so a current record always remains; otherwise the same
// index stays current, or the new last line if the deleted line was the last.
void cTextFieldFile::Delete() {
  FDaten->Delete(FRecNo);
  FFileIsChanged = true;
  if (RecordCount() == 0) {
    FDaten->Add(String());
    ParseRecord(0);
    return;
  }
  ParseRecord(std::min(FRecNo, RecordCount() - 1));
}

void cTextFieldFile::SetFields(const TVarRecArray& Value) { FFields->SetFields(Value); }

// ---------------------------------------------------------------- sizes

int64_t cTextFieldFile::calcFileSize() {
  // Posting first lets the size include an edit not yet stored.
  Post();
  return FDaten->calcDataSize(2);
}

int32_t cTextFieldFile::calcCurrentLineSize() {
  Post();
  return static_cast<int32_t>(FDaten->GetString(FRecNo).size());
}

// ---------------------------------------------------------------- saving

void cTextFieldFile::WriteText(TStream& stream, const String& text) {
  if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size() * sizeof(char16_t)));
}

// The base ignores idx; a line that load would drop is replaced by its enclosed form, and every
// line ends with CR LF.
void cTextFieldFile::WriteLine(TStream& stream, int32_t, const String& line) {
  WriteText(stream, LostOnLoad(line) ? WrittenEmptyLine(line) : line);
  WriteText(stream, u"\r\n");
}

// A line without CR always passes. Otherwise the parser must return the whole line as one line and
// reach the end; if not, the line is parsed into a copy of the fields to name the field holding
// the CR, falling back to "Satz <n>".
void cTextFieldFile::CheckLineReadsWhole(int32_t idx, const String& line) {
  if (line.find(kCr) == String::npos) return;
  cParser parser;
  SetupParser(parser);
  parser.AssignUniCodeString(line);
  if (parser.ReadUntilCrLf().size() == line.size() && parser.IsEof()) return;
  // Name the field that holds the line break.
  cCSVFields fields;
  fields.Assign(FFields.get());
  ParseInto(&fields, line);
  String name = u"Satz " + IntToString(idx);
  for (int32_t i = 0; i < fields.Count(); ++i) {
    if (fields.GetField(i)->AsString().find(kCr) == String::npos) continue;
    name = fields.GetField(i)->Name();
    break;
  }
  throw ECSVFieldNotWritable(u"Feld " + name + u" kann nicht gespeichert werden: Zeilenumbruch im Wert");
}

// Every line is checked before any is written, so a failing check leaves outStream untouched.
void cTextFieldFile::SaveAsEncodedStream(TStream& outStream, const TEncoding* Encoding, bool saveAlways) {
  Post();
  if (!saveAlways && !FFileIsChanged) return;
  for (int32_t i = 0; i < FDaten->Count(); ++i) {
    CheckLineReadsWhole(i, FDaten->GetString(i));
    CheckLineKept(i, FDaten->GetString(i));
  }
  TMemoryStream text;
  for (int32_t i = 0; i < FDaten->Count(); ++i) WriteLine(text, i, FDaten->GetString(i));
  // The memory stream holds UTF-16 text, so half its byte size is the character count passed to
  // encode.
  const TEncoding* encoding = Encoding != nullptr ? Encoding : FTextFileEncoding->DefaultEncoding();
  FTextFileEncoding->encode(reinterpret_cast<const char16_t*>(text.Memory()), text.Size() / 2, encoding, outStream);
}

void cTextFieldFile::Save() { SaveAs(FFileName, false); }

void cTextFieldFile::SaveAs(const String& fileName, bool saveAlways) { SaveAs(fileName, nullptr, saveAlways); }

// The inner call is told to save always because the change check has already passed; the change
// flag is cleared only after the file was replaced without error.
void cTextFieldFile::SaveAs(const String& fileName, const TEncoding* Encoding, bool saveAlways) {
  Post();
  if (!saveAlways && !FFileIsChanged) return;
  if (fileName.empty()) throw QEL_Exception(u"TextFieldFile Filename not set");
  TMemoryStream bytes;
  SaveAsEncodedStream(bytes, Encoding, true);
  SaveBytes(fileName, std::string(bytes.Bytes().begin(), bytes.Bytes().end()));
  FFileIsChanged = false;
}

// A sharing violation and access denied get their own exception types; any other failure,
// including a path that cannot be resolved, raises a general write error with the last error code.
void cTextFieldFile::SaveBytes(const String& fileName, const std::string& bytes) {
  std::string native;
  if (platform::ResolvePath(UnicodeToUtf8(fileName), &native) && platform::ReplaceFileAtomically(native, bytes))
    return;
  const uint32_t error = platform::GetLastError();
  const String message = u"Datei kann nicht gespeichert werden";
  if (error == platform::kErrorSharingViolation) throw EWin32FileIsLocked(message, fileName, error);
  if (error == platform::kErrorAccessDenied) throw EWin32FileAccessDenied(message, fileName, error);
  throw EWin32FileWrite(message, fileName, error);
}

// ---------------------------------------------------------------- records from other files

void cTextFieldFile::AppendLinesOf(const cTextFieldFile* Source) {
  const int32_t n = Source->RecordCount();  // once: Source may be this file
  for (int32_t i = 0; i < n; ++i) FDaten->Add(Source->FDaten->GetString(i));
}

// The last appended line becomes current, so its fields are parsed and unchanged.
void cTextFieldFile::AddRecordsFromFile(const cTextFieldFile* SourceFile) {
  Post();
  AppendLinesOf(SourceFile);
  if (RecordCount() > 0) ParseRecord(RecordCount() - 1);
  FFileIsChanged = true;
}

void cTextFieldFile::InsertRecordsFromFile(int32_t Pos, const cTextFieldFile* SourceFile) {
  Post();
  std::vector<String> lines;  // taken first: SourceFile may be this file
  for (int32_t i = 0; i < SourceFile->RecordCount(); ++i) lines.push_back(SourceFile->FDaten->GetString(i));
  // Line i of the source goes to Pos + i, so the block keeps its order; the last line of the file
  // becomes current, not the inserted block.
  for (size_t i = 0; i < lines.size(); ++i) FDaten->Insert(Pos + static_cast<int32_t>(i), lines[i]);
  if (RecordCount() > 0) ParseRecord(RecordCount() - 1);
  FFileIsChanged = true;
}

void cTextFieldFile::insertColumn(int32_t col, const String& title, const String& value) {
  // The current record goes back into its line under the old definitions;
  // every record is then parsed afresh under the new ones (also the one
  // that was current, whose values the insertion has already moved).
  Post();
  FFields->Insert(col, title, csvdtString, -1, false, -1);
  for (int32_t i = 0; i < RecordCount(); ++i) {
    Post();
    ParseRecord(i);
    // For example the old line "a;b" with col 1 parses as a, b, "" under the new fields; shifting
    // right from the end gives a, b, b and then a, value, b.
    for (int32_t f = FFields->Count() - 1; f > col; --f)
      FFields->GetField(f)->SetAsString(FFields->GetField(f - 1)->Data());
    FFields->GetField(col)->SetAsString(value);
  }
  // The last record's values are still only in the fields; this writes them back.
  Post();
}

// ---------------------------------------------------------------- sorting and key search

int cTextFieldFile::CompareLines(const String& First, const String& Sec) {
  // Without a current key whole lines are compared; with one, both lines are parsed into the
  // scratch sets and the key columns are compared in key order until one differs.
  const cTextFieldFileKey* key = FKeys->AktKey();
  if (key == nullptr) return CompareStrings(First, Sec);
  ParseInto(FFirstFields.get(), First);
  ParseInto(FSecFields.get(), Sec);
  for (int32_t i = 0; i < key->FieldCount(); ++i) {
    const int32_t col = key->GetSpalte(i);
    const int c = FFirstFields->GetField(col)->FieldCompare(FSecFields->GetField(col));
    if (c != 0) return c;
  }
  return 0;
}

void cTextFieldFile::SortByKey(const cTextFieldFileKey* key) {
  // Each line is parsed once and its key values read once; the lines are
  // then ordered by those values (FieldCompare's rules, the kinds of the
  // field definitions).
  const int32_t n = RecordCount();
  const int32_t columns = key->FieldCount();
  // With no lines there is nothing to sort, and the loop below never runs.
  if (n == 0) return;
  // Each column compares by the kind of its field definition (the first
  // line's parse creates the fields a tab-stop file has not defined yet).
  std::vector<TCSVDataType> kinds;
  std::vector<std::vector<TCSVCompareValue>> values(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    ParseInto(FFirstFields.get(), FDaten->GetString(i));
    if (i == 0)
      for (int32_t c = 0; c < columns; ++c) kinds.push_back(FFirstFields->GetField(key->GetSpalte(c))->DataType());
    values[i].reserve(static_cast<size_t>(columns));
    for (int32_t c = 0; c < columns; ++c)
      values[i].push_back(FFirstFields->GetField(key->GetSpalte(c))->CompareValueAs(kinds[c]));
  }
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    for (int32_t c = 0; c < columns; ++c) {
      const int r = cCSVField::CompareValues(kinds[c], values[a][c], values[b][c]);
      if (r != 0) return r < 0;
    }
    return false;
  });
  // The list elements themselves are moved into the new order, and BeforeChange and AfterChange
  // bracket the change.
  std::vector<cUrLstElement*> lines(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) lines[i] = FDaten->GetItem(order[i]);
  FDaten->BeforeChange();
  for (int32_t i = 0; i < n; ++i) FDaten->SetItem(i, lines[i]);
  FDaten->AfterChange();
}

// The scratch sets take the current definitions so that lines parse the same way there; afterwards
// record 0 is current.
void cTextFieldFile::Sortiere() {
  Post();
  FFirstFields->Assign(FFields.get());
  FSecFields->Assign(FFields.get());
  const cTextFieldFileKey* key = FKeys->AktKey();
  if (key != nullptr)
    SortByKey(key);
  else
    FDaten->SortiereExt(nullptr);  // whole lines
  if (RecordCount() > 0) Reparse(0);
}

// Builds a search line from a copy of the current fields, with the key's values put into the key
// columns. It relies on the lines being sorted by the current key.
bool cTextFieldFile::KeySearch(bool exact) {
  Post();
  FFirstFields->Assign(FFields.get());
  if (const cTextFieldFileKey* key = FKeys->AktKey()) {
    for (int32_t i = 0; i < key->FieldCount(); ++i)
      FFirstFields->GetField(key->GetSpalte(i))->SetAsString(key->Fields()->GetField(i)->AsString());
  }
  const String searcher = BuildLine(FFirstFields.get());
  const TCompFunction compare = [this](const cUrLstElement* a, const cUrLstElement* b) {
    return CompareLines(static_cast<const cStringEle*>(a)->FData, static_cast<const cStringEle*>(b)->FData);
  };
  int32_t found = -1;
  if (exact) {
    found = FDaten->IndexOfExt(compare, new cStringEle(searcher), true);
  } else {
    int32_t right = 0;
    found = FDaten->doBinFindExt(compare, new cStringEle(searcher), true, right);
    // A nearest search that finds no match takes the insertion point, unless that lies past the
    // last line.
    if (found < 0 && right < RecordCount()) found = right;
  }
  if (found < 0) return false;
  Reparse(found);
  return true;
}

bool cTextFieldFile::GotoKey() { return KeySearch(true); }

bool cTextFieldFile::GotoNearestKey() { return KeySearch(false); }

bool cTextFieldFile::FindKey(const TStringList& KeyFields, bool fieldsAreRecord) {
  if (cTextFieldFileKey* key = FKeys->AktKey()) key->setKeyFields(KeyFields, fieldsAreRecord);
  return GotoKey();
}

bool cTextFieldFile::FindNearestKey(const TStringList& KeyFields, bool fieldsAreRecord) {
  if (cTextFieldFileKey* key = FKeys->AktKey()) key->setKeyFields(KeyFields, fieldsAreRecord);
  return GotoNearestKey();
}

void cTextFieldFile::SetSearchValues(const TVarRecArray& KeyFields) {
  if (cTextFieldFileKey* key = FKeys->AktKey()) key->Fields()->SetFields(KeyFields);
}

bool cTextFieldFile::FindKey(const TVarRecArray& KeyFields) {
  SetSearchValues(KeyFields);
  return GotoKey();
}

bool cTextFieldFile::FindNearestKey(const TVarRecArray& KeyFields) {
  SetSearchValues(KeyFields);
  return GotoNearestKey();
}

// ---------------------------------------------------------------- display

void cTextFieldFile::View(IListViewAdapter& ListView) { ViewExt(ListView, 0, RecordCount() - 1); }

// AnzLns is clamped so that the loop, which includes both ends, stops at the last line: with 10
// records, StartLn 8 and AnzLns -1, AnzLns becomes 10 and then 1, and records 8 and 9 are shown.
// The former record is restored, and EndUpdate runs on success and on error.
void cTextFieldFile::ViewExt(IListViewAdapter& ListView, int32_t StartLn, int32_t AnzLns) {
  ListView.BeginUpdate();
  const int32_t former = FRecNo;
  try {
    ListView.ClearColumns();
    ListView.ClearItems();
    if (StartLn < 0) StartLn = 0;
    if (AnzLns < 0) AnzLns = RecordCount();
    if (StartLn + AnzLns >= RecordCount()) AnzLns = RecordCount() - StartLn - 1;
    for (int32_t i = StartLn; i <= StartLn + AnzLns; ++i) {
      SetRecNo(i);
      FFields->ShowLineInListView(ListView);
    }
    SetRecNo(former);
  } catch (...) {
    ListView.EndUpdate();
    throw;
  }
  ListView.EndUpdate();
}

void cTextFieldFile::ShowLineInListView(IListViewAdapter& ListView) { FFields->ShowLineInListView(ListView); }

// Moving to the record posts any pending edit; the former record is then made current again.
void cTextFieldFile::ShowLineInListViewExt(IListViewAdapter& ListView, int32_t ShowRecNo) {
  const int32_t former = FRecNo;
  SetRecNo(ShowRecNo);
  FFields->ShowLineInListView(ListView);
  SetRecNo(former);
}

// Each column becomes a string field and each item a record: the caption goes into field 0 and the
// sub-items into the fields after it, and sub-items beyond the fields are ignored. Each Append
// posts the item before it, but the last item's values stay in the fields until the next Post.
void cTextFieldFile::Load(IListViewAdapter& ListView) {
  Clear();
  for (int32_t c = 0; c < ListView.ColumnCount(); ++c)
    FFields->Add(ListView.ColumnCaption(c), csvdtString, -1, false, -1);
  for (int32_t i = 0; i < ListView.ItemCount(); ++i) {
    const TListViewItem item = ListView.Item(i);
    Append();
    if (FFields->Count() > 0) FFields->GetField(0)->SetAsString(item.Caption);
    for (size_t s = 0; s < item.SubItems.size() && static_cast<int32_t>(s) + 1 < FFields->Count(); ++s)
      FFields->GetField(static_cast<int32_t>(s) + 1)->SetAsString(item.SubItems[s]);
  }
}
