// An ini file held in memory behind the ini-file interface.
//
// Nothing is read at creation; the first operation (other than UpdateFile)
// loads the file whole (cIniReader), and the object never re-reads it by
// itself. Writes change only the memory (Modified); UpdateFile writes every
// section back through cIniWriter when the file was loaded.
//
// Only a missing file loads as an empty ini. A file that exists but cannot be
// read (held by a writer, unreadable) is tried 5 times with 100 ms pauses and
// then raises (EWin32FileIsLocked, EWin32FileAccessDenied or EWin32FileOpen);
// the object stays unloaded, so a later UpdateFile cannot overwrite the file
// with what little it holds.
//
// Names and values that would break the file are refused with
// EIniFileException: CR or LF anywhere, "=" in a key, "]" in a section name, a
// key that begins with "[" or ";".
#pragma once

#include <memory>

#include "core/config/TCustomIniFile.h"
#include "core/config/cIniSections.h"
#include "core/streams/TStream.h"

class TQELMemIniFile : public TCustomIniFile {
 public:
  explicit TQELMemIniFile(String fileName);
  explicit TQELMemIniFile(const char16_t* fileName) : TQELMemIniFile(String(fileName != nullptr ? fileName : u"")) {}
  ~TQELMemIniFile() override;

  String ReadString(const String& Section, const String& Ident, const String& Default) override;
  void WriteString(const String& Section, const String& Ident, const String& Value) override;
  void ReadSection(const String& Section, TStringList& Strings) override;
  void ReadSections(TStringList& Strings) override;
  // An empty list receives "key=value" per key in file order; a list that
  // already has lines gets the value of each key set by name.
  void ReadSectionValues(const String& Section, TStringList& Strings) override;
  void EraseSection(const String& Section) override;
  void DeleteKey(const String& Section, const String& Ident) override;
  void UpdateFile() override;

  // Discards what is loaded and reads the sections from the rest of the
  // stream (decoded like a file).
  void LoadFromStream(TStream& stream);
  // Erases the section, then writes line i of the list under the key i.
  void writeValues(const String& Section, const TStringList& Strings);
  // The values of the section's entries in file order.
  void readValues(const String& Section, TStringList& Strings);

  bool Modified() const { return FModified; }
  bool Loaded() const { return FSections != nullptr; }
  // The loaded model (loads first).
  cIniSections& Sections();

 private:
  void EnsureLoaded();

  std::unique_ptr<cIniSections> FSections;
  bool FModified = false;
};

// Whether a section name, key or value may be written to an ini file.
bool IsWritableIniSection(StringView section);
bool IsWritableIniKey(StringView key);
bool IsWritableIniValue(StringView value);
