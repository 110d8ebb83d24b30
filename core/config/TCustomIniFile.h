// The ini-file interface the system's ini classes derive from, and TIniFile,
// which reads and writes through the profile functions (platform/win/profile.h).
//
// A TCustomIniFile names a file and answers reads of section/key values;
// the typed reads and writes (integers, booleans) are built on ReadString and
// WriteString. Integers are decimal, or hexadecimal after "$" or "0x";
// booleans are stored as "1" and "0" and read as an integer that is not 0.
// String lists use "=" between name and value.
#pragma once

#include <cstdint>

#include "core/base/Exception.h"
#include "core/base/StringList.h"
#include "core/text/text.h"

// A write through the ini interface failed (the file could not be written,
// or the text would have broken it).
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EIniFileException"; }
};

class TCustomIniFile {
 public:
  explicit TCustomIniFile(String fileName) : FFileName(std::move(fileName)) {}
  virtual ~TCustomIniFile() = default;
  TCustomIniFile(const TCustomIniFile&) = delete;
  TCustomIniFile& operator=(const TCustomIniFile&) = delete;

  const String& FileName() const { return FFileName; }

  virtual String ReadString(const String& Section, const String& Ident, const String& Default) = 0;
  virtual void WriteString(const String& Section, const String& Ident, const String& Value) = 0;
  // The keys of the section, as written, in file order.
  virtual void ReadSection(const String& Section, TStringList& Strings) = 0;
  // The section names, as written, in file order.
  virtual void ReadSections(TStringList& Strings) = 0;
  // "key=value" lines of the section.
  virtual void ReadSectionValues(const String& Section, TStringList& Strings) = 0;
  virtual void EraseSection(const String& Section) = 0;
  virtual void DeleteKey(const String& Section, const String& Ident) = 0;
  virtual void UpdateFile() = 0;

  int32_t ReadInteger(const String& Section, const String& Ident, int32_t Default);
  void WriteInteger(const String& Section, const String& Ident, int32_t Value);
  bool ReadBool(const String& Section, const String& Ident, bool Default);
  void WriteBool(const String& Section, const String& Ident, bool Value);
  bool SectionExists(const String& Section);
  bool ValueExists(const String& Section, const String& Ident);

 protected:
  String FFileName;
};

// Reads and writes the file through the profile functions on every call
// (Windows' rules: first section and key win, quotes stripped from values).
// A failed or refused write raises EIniFileException "Unable to write to "
// + file name.
class TIniFile : public TCustomIniFile {
 public:
  explicit TIniFile(String fileName) : TCustomIniFile(std::move(fileName)) {}

  String ReadString(const String& Section, const String& Ident, const String& Default) override;
  void WriteString(const String& Section, const String& Ident, const String& Value) override;
  void ReadSection(const String& Section, TStringList& Strings) override;
  void ReadSections(TStringList& Strings) override;
  void ReadSectionValues(const String& Section, TStringList& Strings) override;
  void EraseSection(const String& Section) override;
  void DeleteKey(const String& Section, const String& Ident) override;
  void UpdateFile() override {}  // every write is on disk at once

 protected:
  [[noreturn]] void RaiseWriteError() const;
};

// The value part of a "name=value" line and the name part; Values-style
// update of a list: sets the line of that name (compared without regard to
// case), adds one when missing, deletes it for an empty value.
String IniLineName(const String& line);
String IniLineValue(const String& line);
void SetIniListValue(TStringList& Strings, const String& Name, const String& Value);
// Decimal, or hexadecimal after "$" or "0x", with an optional sign; false
// when the text is not such a number.
bool IniTextToInt(const String& text, int32_t* value);
