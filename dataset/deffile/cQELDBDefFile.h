// The definition file of a record file, as the dataset layer writes it when
// the engine is to create a file (IdxCreate reads it; its reading rules are
// in engine/data/DefFile.h).
//
// FORMAT (8-bit Windows-1252 text, every line ended by CR LF; 65 lines)
//
//   index   content                                    as a fresh object has it
//   0..59   key 0..59: position,length,letter,comment  "0,0,A,"
//   60      record length,comment                      "0,Recordlänge" (ä is E4)
//   61      number of keys used,comment                "0,Anz. verwendete Keys"
//   62      file number,comment                        "0,Filenummer"
//   63      file kind letter,comment                   "I,Dateityp"
//   64      file version,comment                       "1,Fileversion"
//
//   Key letters: "N" binary number, "A" text compared as stored, "G" text
//   compared upper-cased. File kinds (TQELDefFileTypes): "I" dftNormal, "V"
//   dftVarLen, "J" dftNoBlankKey, "W" dftVarLenNoBlankTyp.
//
//   Writing a value line (60..64) keeps the line's comment when it has one
//   (its second field, up to a "," or ";", trimmed), else the line's default
//   comment above. Reading one takes the text before the first "," or ";",
//   trimmed, as a number.
//
// The file is named as the engine looks for it: the data file's name with
// the extension "DEF" (upper-cased whole here; the platform finds it without
// regard to case).
#pragma once

#include <cstdint>

#include "core/base/Exception.h"
#include "core/base/StringList.h"
#include "core/text/text.h"
#include "include/vornix32.h"

enum TQELDefFileTypes : int32_t {
  dftNormal = 0,            // "I"
  dftVarLen = 1,            // "V"
  dftNoBlankKey = 2,        // "J"
  dftVarLenNoBlankTyp = 3,  // "W"
};

class EDefFileExcept : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "EDefFileExcept"; }
};

// "Ungültiger Def-File-Dateiname"
class EDefFileNameInvalid : public EDefFileExcept {
 public:
  EDefFileNameInvalid();
  const char* ClassName() const override { return "EDefFileNameInvalid"; }
};

// "Ungültiger Keyindex " + index
class EDefFileKeyIdxInvalid : public EDefFileExcept {
 public:
  explicit EDefFileKeyIdxInvalid(int32_t index);
  const char* ClassName() const override { return "EDefFileKeyIdxInvalid"; }
};

// "Ungültiger Dateityp"
class EDefFileInvalidType : public EDefFileExcept {
 public:
  EDefFileInvalidType();
  const char* ClassName() const override { return "EDefFileInvalidType"; }
};

class cQELDBDefFile {
 public:
  static constexpr int32_t kLineCount = 65;
  static constexpr int32_t kMaxKeys = 60;

  // No name; the lines of Clear.
  cQELDBDefFile();
  // The name (SetFileName) and the values given, the rest as Clear leaves it.
  cQELDBDefFile(const String& fileName, TQELDefFileTypes fileType, int32_t version, int32_t fileNumber,
                int32_t recordLength);

  // 60 unused keys ("0,0,A,"), record length 0, no keys used, file number 0,
  // kind "I", version 1, each with its default comment.
  void Clear();

  const String& FileName() const { return FFileName; }
  // The name with the extension "DEF", upper-cased ("c:\x\adr.dat" gives
  // "C:\X\ADR.DEF"); an empty name stays empty.
  void SetFileName(const String& name);
  // Write or read the file; no name raises EDefFileNameInvalid, a file that
  // cannot be written or read raises the EWin32File classes. Load keeps more
  // than 65 lines and fills a shorter file up with empty lines.
  void Save();
  void Load();
  // Sets the name and saves; when saving raises, the old name comes back.
  void SaveAs(const String& name);

  // The next key: at the index of the number of keys used, which grows by
  // one. With 60 keys used it raises EDefFileKeyIdxInvalid and changes
  // nothing.
  void AddKey(int32_t pos, int32_t len, const String& comment, char16_t keyType);
  // Writes key `index` (0..59, else EDefFileKeyIdxInvalid). A key with a
  // length counts as used: the keys used become at least index + 1.
  void SetKey(int32_t index, int32_t pos, int32_t len, const String& comment, char16_t keyType);
  // Reads key `index` (0..59): position and length (a field that is no
  // number raises EConvertError), the letter ("A" for an empty field) and
  // the comment (up to a "," or ";").
  void GetKey(int32_t index, int32_t& pos, String& comment, char16_t& keyType, int32_t& len) const;
  int32_t GetKeyPos(int32_t index) const;
  void SetKeyPos(int32_t index, int32_t pos);
  int32_t GetKeyLen(int32_t index) const;
  void SetKeyLen(int32_t index, int32_t len);
  char16_t GetKeyType(int32_t index) const;
  void SetKeyType(int32_t index, char16_t keyType);

  // The value lines; a value that is no number raises EConvertError.
  int32_t GetRecordLength() const { return GetValue(kRecordLengthLine); }
  void SetRecordLength(int32_t v) { SetValue(kRecordLengthLine, IntToText(v)); }
  int32_t GetUsedKeys() const { return GetValue(kUsedKeysLine); }
  void SetUsedKeys(int32_t v) { SetValue(kUsedKeysLine, IntToText(v)); }
  int32_t GetFileNummer() const { return GetValue(kFileNumberLine); }
  void SetFileNummer(int32_t v) { SetValue(kFileNumberLine, IntToText(v)); }
  // The kind; a letter other than I, V, J, W (or a kind outside the
  // enumeration) raises EDefFileInvalidType.
  TQELDefFileTypes GetFileType() const;
  void SetFileType(TQELDefFileTypes v);
  // The kind line's value as text, unchecked.
  String GetFileTypeAsStr() const { return ValueText(kFileTypeLine); }
  void SetFileTypeAsStr(const String& v) { SetValue(kFileTypeLine, v); }
  // A version that is no number reads as 1.
  int32_t GetVersion() const;
  void SetVersion(int32_t v) { SetValue(kVersionLine, IntToText(v)); }

  // Clear, then the values of an engine header record (GetIdxDataRec): its
  // keys 1..n as keys 0..n-1 (kind 0 "N", 1 "A", 2 "G"; another kind raises
  // EDefFileExcept "Ungültiger Keytyp <kind>"), the record length, n keys
  // used, file number, kind letter (EDefFileInvalidType when unknown) and
  // version.
  void UseHeaderRecord(const GetIdxDataRec& header);

  const TStringList& Lines() const { return FLines; }

 private:
  static constexpr int32_t kRecordLengthLine = 60;
  static constexpr int32_t kUsedKeysLine = 61;
  static constexpr int32_t kFileNumberLine = 62;
  static constexpr int32_t kFileTypeLine = 63;
  static constexpr int32_t kVersionLine = 64;

  struct KeyLine {
    int32_t pos = 0;
    int32_t len = 0;
    String comment;
    char16_t keyType = u'A';
  };
  KeyLine ReadKey(int32_t index) const;
  void WriteKey(int32_t index, const KeyLine& key);

  static String IntToText(int32_t v);
  static void CheckKeyIndex(int32_t index);
  // The text before the first "," or ";" of a line, trimmed.
  String ValueText(int32_t line) const;
  int32_t GetValue(int32_t line) const;
  void SetValue(int32_t line, const String& value);

  TStringList FLines;
  String FFileName;
};
