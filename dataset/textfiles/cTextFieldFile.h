// Text files of records with separated fields (the unit csvfile): the base
// class of CSV files (cCSVFile, with a title line) and tab-separated files
// (cTabStopFile, without one).
//
// The file's lines stay in memory, one text per record (cDataList). One
// record at a time is current: its line is parsed into typed fields
// (cCSVFields); changed fields are written back into the line ("posted")
// before every navigation, insert, delete, sort, size calculation and save.
//
// File format:
//   - Text in any encoding with a byte-order mark (UTF-8, UTF-16LE/BE), else
//     Windows-1252. Saved with CR LF after every line, in the encoding passed
//     or else Windows-1252 (not the encoding found on load: characters
//     outside Windows-1252 then become "?"); a byte-order mark is written
//     when the encoding has one and WriteBOM is on.
//   - A line ends at CR; an LF directly after it belongs to the line end, a
//     lone LF does not end a line (fields keep their line breaks as LF).
//   - Fields are separated by the separator (";" for CSV, TAB for tab-stop
//     files). A field that begins with the text qualifier (double quote)
//     directly behind a separator is read whole, separators and CRs
//     included; a doubled qualifier inside stands for one.
//   - Writing qualifies by AddTextKennung: atkNo writes texts as they are,
//     atkIfNeeded encloses a field that contains the separator, a CR or an
//     LF, atkAlways every field; a field that contains the qualifier is
//     enclosed and its qualifiers doubled whenever the mode is not atkNo
//     (and the qualifier is not the blank).
//   - A value that the file cannot hold as it would be written is refused
//     (ECSVFieldNotWritable, naming the field) when its record is posted,
//     so a save never writes a file that reads back different: a CR in a
//     field that is not enclosed, or in the first field of a line (the
//     reader does not take a qualifier that opens a line as one), or, in a
//     tab-stop file, a CR LF even in an enclosed field; the separator in a
//     field that is not enclosed; such a field that begins with the
//     qualifier; and, in the first field of a CSV line, a value that ends
//     with the separator and nothing but qualifiers behind it (enclosed,
//     that separator and the qualifier behind it open a quoted part, which
//     would take the line end and the next lines in). A save refuses, the
//     same way, a line of any source (values appended as a line, lines of
//     another file) whose line break would split it.
//   - CSV files: the first line read is the title line (one string field per
//     title); trailing separators are removed from each line and empty lines
//     are dropped. Tab-stop files keep every line as it is; surplus columns
//     create fields "Spalte-<n>".
//   - A record whose values are all empty is a line of nothing but
//     separators, which a reader that drops empty lines (CSV files, and
//     tab-stop files without UseEveryLine) would lose. Such a line is
//     written with an enclosed empty first field ("";; for three fields;
//     ""; for one field of a CSV file that is not ExcelCompatible, whose
//     reader unquotes a line enclosed whole), which reads back as that
//     record. Where the reader does not unquote the first field
//     (EraseAnfuehrungsChar off in a CSV file) or the qualifier is the
//     blank, the separator, CR or LF, the record cannot be written: it is
//     refused when posted and by a save (ECSVFieldNotWritable "Satz <n> kann
//     nicht gespeichert werden: alle Werte leer", n counting from 0). A CSV
//     file whose titles are all empty writes each title enclosed; where its
//     title reader does not unquote (not ExcelCompatible) the save is
//     refused ("Titelzeile kann nicht gespeichert werden: alle Titel leer").
//   - With ReplaceCrLfWithLf (the reader turns each CR LF of a value into
//     LF), a CR LF that a value holds (a CR directly before a line break) is
//     written as CR CR LF, so that it reads back as CR LF.
//
// Saving replaces the file atomically (a temporary file in the same folder
// renamed over it, platform::ReplaceFileAtomically): a save that fails
// leaves the old file byte for byte and the lines marked changed, and raises
// with the file name; a file that another handle holds without write sharing
// is refused (EWin32FileIsLocked, 32).
//
// Streamed form (cPersistentStreamer), the base part: FileName (text), the
// encoding object, the fields, FirstWorkLineNo, RecNo (integers), Creating,
// UseEveryLine (booleans), both comparison field sets, EraseAnfuehrungsChar,
// EraseLastBlank (booleans), AddTextKennung (integer), ShouldClearFields
// (boolean), the line-end set (character set), LineEndChar1, LineEndChar2
// (characters), Has2LineEndChars (boolean), TextKennung, Seperator
// (characters), the keys, the lines (cStrList block).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/base/CharSet.h"
#include "core/base/StringList.h"
#include "core/streams/TStream.h"
#include "core/textfiles/TEncoding.h"
#include "core/textfiles/cParser.h"
#include "core/textfiles/cTextFileEncoding.h"
#include "dataset/textfiles/TextFieldView.h"
#include "dataset/textfiles/VarRecTool.h"
#include "dataset/textfiles/cCSVFields.h"
#include "dataset/textfiles/cDataList.h"
#include "dataset/textfiles/cTextFieldFileKey.h"

enum TAddTextKennung { atkNo = 0, atkIfNeeded = 1, atkAlways = 2 };

class cTextFieldFile;

// A filter of loaded lines: the handler may change the line (Data) or refuse
// it (CanIntegrate, true on entry).
using TOnReadLine = std::function<void(cTextFieldFile* Sender, String& Data, bool& CanIntegrate)>;

class cTextFieldFile {
 public:
  virtual ~cTextFieldFile();
  cTextFieldFile(const cTextFieldFile&) = delete;
  cTextFieldFile& operator=(const cTextFieldFile&) = delete;

  // A cCSVFile when the name's extension is ".csv" (any case), else a
  // cTabStopFile; nothing is loaded.
  static std::unique_ptr<cTextFieldFile> GetInstance(const String& FileName);

  // A copy of the object of the same class (slot 0).
  virtual std::unique_ptr<cTextFieldFile> clone() const = 0;
  virtual void saveToStream(cPersistentStreamer& streamer) const;

  // A different name is stored and the file loaded (unless creating).
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& value);
  void reloadFile();

  // Store the character only.
  void setFieldSeparator(char16_t ch) { FSeperator = ch; }
  void setTextKennung(char16_t ch) { FTextKennung = ch; }
  char16_t Seperator() const { return FSeperator; }
  // A different separator: the current record is posted, the separator
  // stored, EraseAnfuehrungsChar set to whether it is TAB, and record 0 is
  // parsed anew (none for an empty file).
  void SetSeperator(char16_t value);
  void setLineEndChars(char16_t ch1, char16_t ch2);
  void setLineEndChars(char16_t ch1);
  bool ReplaceCrLfWithLf() const { return FFields->ReplaceCrLfWithLf(); }
  // A different value: post, store, record 0 parsed anew (or none).
  void SetReplaceCrLfWithLf(bool value);

  int32_t RecordCount() const { return FDaten->Count(); }
  // -1 while no record is current.
  int32_t RecNo() const { return FRecNo; }
  // The same number: nothing. Else the current record is posted and record
  // value parsed into the fields (their change flag cleared); -1 leaves no
  // record current. A number outside the records raises EListError and
  // changes nothing.
  void SetRecNo(int32_t value);
  cCSVFields* Fields() const { return FFields.get(); }
  cTextFieldFileKeys* Keys() const { return FKeys.get(); }
  cDataList* Daten() const { return FDaten.get(); }
  // That of the lines; switching it on sorts by the current key.
  bool Sorted() const { return FDaten->Sorted(); }
  void SetSorted(bool value) { FDaten->SetSorted(value); }
  const TOnReadLine& OnReadLine() const { return FOnReadLine; }
  void SetOnReadLine(TOnReadLine handler) { FOnReadLine = std::move(handler); }
  bool ChkAnfuehrChar() const { return FAddTextKennung == atkIfNeeded; }
  void SetChkAnfuehrChar(bool value) { FAddTextKennung = value ? atkIfNeeded : atkNo; }
  TAddTextKennung AddTextKennung() const { return FAddTextKennung; }
  void SetAddTextKennung(TAddTextKennung value) { FAddTextKennung = value; }
  int32_t FirstWorkLineNo() const { return FFirstWorkLineNo; }
  void SetFirstWorkLineNo(int32_t value) { FFirstWorkLineNo = value; }
  bool UseEveryLine() const { return FUseEveryLine; }
  void SetUseEveryLine(bool value) { FUseEveryLine = value; }
  bool EraseAnfuehrungsChar() const { return FEraseAnfuehrungsChar; }
  void SetEraseAnfuehrungsChar(bool value) { FEraseAnfuehrungsChar = value; }
  bool EraseLastBlank() const { return FEraseLastBlank; }
  void SetEraseLastBlank(bool value) { FEraseLastBlank = value; }
  bool ShouldClearFields() const { return FShouldClearFields; }
  void SetShouldClearFields(bool value) { FShouldClearFields = value; }
  char16_t TextKennung() const { return FTextKennung; }
  bool FileIsChanged() const { return FFileIsChanged; }
  bool Creating() const { return FCreating; }
  void SetCreating(bool value) { FCreating = value; }
  cTextFileEncoding* TextFileEncoding() const { return FTextFileEncoding.get(); }
  const TCharSet& LineEndChars() const { return FLineEndChars; }
  char16_t LineEndChar1() const { return FLineEndChar1; }
  char16_t LineEndChar2() const { return FLineEndChar2; }
  bool Has2LineEndChars() const { return FHas2LineEndChars; }

  // Post the current record, if any changed field asks for it. A value
  // the file cannot hold (see above) raises ECSVFieldNotWritable naming its
  // field, a record of empty values the file cannot hold naming the record;
  // the line and the fields stay as they were.
  void Post();

  // InsertRecord(InsPos, [empty text]).
  void Insert(int32_t InsPos);
  // Post; the line LineOfValues(Value) is inserted at InsPos and becomes the
  // current record; the file is changed.
  void InsertRecord(int32_t InsPos, const TVarRecArray& Value);
  // AppendRecord([empty text]).
  void Append();
  // The line is appended and becomes the current record; changed.
  void AppendRecord(const TStringList& Value);
  void AppendRecord(const TVarRecArray& Values);
  // The current line is deleted (changes not yet posted go with it);
  // changed. The next record (or the last) becomes current; when none is
  // left an empty record is appended, so a file keeps at least one record.
  // Without current record: EListError.
  void Delete();
  // Field i takes value i for every value that has a field.
  void SetFields(const TVarRecArray& Value);
  // Parses a line into the fields (their values; the change flag is set
  // when a value differs).
  void SetFieldsWithData(const String& Data);
  cCSVField* FieldByName(const String& Name, bool throwIfNil) const { return FFields->FieldByName(Name, throwIfNil); }

  // Lines and current record of Source (not itself): Clear, the lines
  // copied, its RecNo taken and that record parsed.
  void AssignData(const cTextFieldFile* Source);
  // Everything but FirstWorkLineNo and AddTextKennung (not itself).
  void Assign(const cTextFieldFile* Source);
  // The lines freed, FileIsChanged false; with ShouldClearFields also the
  // field definitions and keys cleared and no record current.
  virtual void Clear();

  // Post; the sum of the lines' lengths (code units) plus 2 each.
  int64_t calcFileSize();
  // Post; the current line's length.
  int32_t calcCurrentLineSize();

  // SaveAs(FileName, false).
  void Save();
  void SaveAs(const String& fileName, bool saveAlways);
  // Post; nothing more unless saveAlways or the file changed. An empty name
  // raises QEL_Exception "TextFieldFile Filename not set"; a line or value
  // the file cannot hold raises ECSVFieldNotWritable. The lines are
  // encoded (Encoding, else Windows-1252) and replace the file atomically;
  // FileIsChanged is cleared only after success. A failure raises
  // EWin32FileIsLocked (32), EWin32FileAccessDenied (5) or EWin32FileWrite
  // with the file name and leaves the old file and the lines as they were.
  void SaveAs(const String& fileName, const TEncoding* Encoding, bool saveAlways);
  // Post; unless saveAlways or changed, nothing. Every line (with CR LF, and
  // for CSV the title line first) encoded into outStream at its position.
  void SaveAsEncodedStream(TStream& outStream, const TEncoding* Encoding, bool saveAlways);
  void SaveAsEncodedStream(TStream& outStream, bool saveAlways) { SaveAsEncodedStream(outStream, nullptr, saveAlways); }

  // The source's lines appended; the last record becomes current; changed.
  void AddRecordsFromFile(const cTextFieldFile* SourceFile);
  // Post; the source's lines inserted at Pos in their order; the last record
  // of the file becomes current; changed.
  void InsertRecordsFromFile(int32_t Pos, const cTextFieldFile* SourceFile);
  // A string field titled title is inserted at col; in every record the
  // values from col on move one field to the right and field col takes value.
  void insertColumn(int32_t col, const String& title, const String& value);

  // Post; the lines sorted by the current key (whole lines without one),
  // then record 0 becomes current. Each line is parsed once; the order of
  // records with equal keys is unspecified.
  void Sortiere();
  // Searches the record whose key columns hold the current key's search
  // values (the other columns those of the current record). Exact: the first
  // match when the lines are not Sorted, a bisection when they are. Nearest:
  // the match or the record where it would stand, assuming the lines are
  // sorted by the current key; none beyond the last. A found record becomes
  // current; answers whether one was found.
  bool GotoKey();
  bool GotoNearestKey();
  // The search values set from a list (setKeyFields), then the search.
  bool FindKey(const TStringList& KeyFields, bool fieldsAreRecord);
  bool FindNearestKey(const TStringList& KeyFields, bool fieldsAreRecord);
  // The search values set from an array of values.
  bool FindKey(const TVarRecArray& KeyFields);
  bool FindNearestKey(const TVarRecArray& KeyFields);
  // The key comparison of two lines (both parsed; the current key's columns
  // compared in order with FieldCompare), or CompareStrings without key.
  int CompareLines(const String& First, const String& Sec);

  // Display in a list view: ViewExt(ListView, 0, RecordCount - 1).
  void View(IListViewAdapter& ListView);
  // Inside the update bracket: columns and items cleared; StartLn below 0
  // counts as 0, AnzLns below 0 as RecordCount, and when StartLn + AnzLns
  // reaches RecordCount it becomes RecordCount - StartLn - 1; records StartLn
  // to StartLn + AnzLns are shown, one item each; the current record is
  // restored.
  void ViewExt(IListViewAdapter& ListView, int32_t StartLn, int32_t AnzLns);
  void ShowLineInListView(IListViewAdapter& ListView);
  // Shows record ShowRecNo, then restores the current record.
  void ShowLineInListViewExt(IListViewAdapter& ListView, int32_t ShowRecNo);
  // Clear; one string field per column (its caption as title), one record
  // per item: field 0 the caption, field i sub-item i - 1.
  void Load(IListViewAdapter& ListView);

 protected:
  cTextFieldFile();
  // The same with Creating set: setting the file name does not load.
  explicit cTextFieldFile(bool CreateFile);

  // Create(src): every setting, line, field definition, value and key.
  void CopyFrom(const cTextFieldFile* Source);
  // Create(streamer): the base part of the streamed form.
  void loadFromStream(cPersistentStreamer& streamer);
  void LoadFile();

  // The virtual operations, in the slot order of the original classes.
  // Fires OnReadLine; answers CanIntegrate (true without handler).
  virtual bool AcceptLine(String& line);
  // Appends the field text, qualified by AddTextKennung.
  virtual void AddQualifiedText(String& line, const String& text) const;
  virtual void AddLine(const String& line);
  // Appends field Idx of a record to its line: the separator (unless it is
  // the first field), then the qualified text. A text the file cannot hold
  // raises ECSVFieldNotWritable (CheckFieldText).
  virtual void AddField(String& line, int32_t Idx, const cCSVField* field) const;
  virtual void PrepareFieldIndex(cCSVFields* fields, const String& text, int32_t& pos, int32_t idx);
  // Reads the field at pos of text into field.
  virtual void ReadField(const String& text, int32_t& pos, cCSVField* field) = 0;
  // Writes the line's UTF-16 code units and CR LF into the working stream
  // (a line LostOnLoad as WrittenEmptyLine gives it).
  virtual void WriteLine(TStream& stream, int32_t idx, const String& line);
  virtual void AfterParse() {}
  virtual void BeforeParse(cCSVFields* fields, String& text);
  // The values as texts (VarRecToString), or the lines of a string list,
  // joined by the separator, unqualified.
  virtual String LineOfValues(const TVarRecArray& values) const;
  virtual String LineOfList(const TStringList& strings) const;
  // Text separators = {TextKennung} (kept), SepChar = the separator.
  virtual void SetupParser(cParser& parser) const;

  // Whether a field text is enclosed in the qualifier when written.
  bool NeedsQualifier(const String& text) const;
  // Raises ECSVFieldNotWritable naming the field when the text, appended to
  // line as a field, would not read back as it is (see the file format).
  void CheckFieldText(const String& line, const String& text, const String& fieldName) const;
  // Whether the text, written enclosed as a line's first field, is read
  // back by the load's line reader as one line of just that field. Behind
  // the qualifier that opens the line (an ordinary character there) a
  // separator followed by a qualifier opens a quoted part: a value that ends
  // with the separator leaves it open at the field's end, and a CSV file's
  // reader then takes the line end and the next lines into it.
  bool ReadsBackAtLineStart(const String& text) const;
  // Whether a CR LF inside a qualified field ends the line when the file is
  // read (tab-stop files).
  virtual bool QualifiedCrLfEndsLine() const { return false; }
  // Whether the reader unquotes a field that begins with the qualifier.
  virtual bool UnquotesFields() const { return FEraseAnfuehrungsChar; }
  // Whether the load would lose the line of a record (fields are defined,
  // and nothing is left of it once trailing separators are removed, unless
  // UseEveryLine).
  bool LostOnLoad(const String& line) const;
  // The line of empty values `line` (LostOnLoad) as written so that it
  // reads back as a record: an enclosed empty first field before it; the
  // empty text when the file's settings cannot express it.
  virtual String WrittenEmptyLine(const String& line) const;
  // Raises ECSVFieldNotWritable naming the record idx when the line would
  // be lost on load and cannot be written otherwise.
  void CheckLineKept(int32_t idx, const String& line) const;

  // Parses a line into a field set (BeforeParse, values emptied, ReadField
  // per field while the text lasts, AfterParse).
  void ParseInto(cCSVFields* fields, String text);
  // The line of a field set, as written.
  String BuildLine(const cCSVFields* fields) const;
  // The token as read: trailing blanks removed with EraseLastBlank, and each
  // LF not preceded by CR made CR LF.
  String PrepareToken(String token) const;
  static void WriteText(TStream& stream, const String& text);

  String FFileName;
  std::unique_ptr<cTextFileEncoding> FTextFileEncoding;
  std::unique_ptr<cDataList> FDaten;
  std::unique_ptr<cCSVFields> FFields;
  int32_t FFirstWorkLineNo = 0;
  int32_t FRecNo = -1;
  bool FCreating = false;
  bool FUseEveryLine = false;
  TOnReadLine FOnReadLine;
  std::unique_ptr<cTextFieldFileKeys> FKeys;
  std::unique_ptr<cCSVFields> FFirstFields;
  std::unique_ptr<cCSVFields> FSecFields;
  bool FFileIsChanged = false;
  bool FEraseAnfuehrungsChar = true;
  bool FEraseLastBlank = true;
  TAddTextKennung FAddTextKennung = atkNo;
  bool FShouldClearFields = true;
  TCharSet FLineEndChars;
  char16_t FLineEndChar1 = u'\r';
  char16_t FLineEndChar2 = u'\n';
  bool FHas2LineEndChars = true;
  char16_t FTextKennung = u'"';
  char16_t FSeperator = u';';

 private:
  bool HasCurrentRecord() const { return FRecNo >= 0 && FRecNo < FDaten->Count(); }
  // Appends the lines of Source (taken once, so Source may be this file).
  void AppendLinesOf(const cTextFieldFile* Source);
  // Makes record idx current by parsing its line (nothing is posted).
  void ParseRecord(int32_t idx);
  // Record idx current again: RecNo when it differs, else post and parse anew.
  void Reparse(int32_t idx);
  // Record 0 parsed anew, or no record for an empty file.
  void ReparseFirst();
  void SortByKey(const cTextFieldFileKey* key);
  bool KeySearch(bool exact);
  void SetSearchValues(const TVarRecArray& KeyFields);
  void SaveBytes(const String& fileName, const std::string& bytes);
  // Raises ECSVFieldNotWritable when line `idx` would not be read back as
  // one line (a line break outside a qualified field), naming the field
  // that holds it.
  void CheckLineReadsWhole(int32_t idx, const String& line);
};
