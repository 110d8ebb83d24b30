// A properties file (the logging configuration of every module) as a
// cQELStrValueList with case-sensitive prefix queries and variable fix-up.
//
// File: name=value lines (CR LF, LF or CR), decoded by byte-order mark, else
// Windows-1252. The name is trimmed on both sides, the value loses its
// leading blanks only. With EraseComments, lines that are empty (after
// removing trailing blanks) or begin with "#" in the first column are
// dropped. Values may hold variables "${name}" and sections "${!name}" ...
// "${}" (see cVariableFixup).
#pragma once

#include "core/streams/TStream.h"
#include "core/values/cQELStrValueList.h"

class cJavaProperties : public cQELStrValueList {
 public:
  explicit cJavaProperties(char16_t fixupChar = u'$');

  // Opened for reading with sharing for everybody (read, write, delete).
  // A file that cannot be opened raises the EWin32File classes (also a
  // missing one). The load replaces all pairs.
  void LoadFromFile(const String& FileName);
  void LoadFromStream(TStream& Stream);

  String Fixup(const String& Propertie);
  // GetValue(Name) fixed up.
  String PropertieByName(const String& Name);
  // PropertieByName converted; DefValue when that fails or the name is absent.
  int32_t GetInteger(const String& Name, int32_t DefValue);

  // SubProps is cleared and receives every pair whose name equals Name
  // (OnlyIfExact) or begins with Name (case-sensitive), with Name and then
  // one leading "." cut from its name, the value fixed up when DoFixup.
  void GetProperties(const String& Name, cQELStrValueList& SubProps, bool DoFixup, bool OnlyIfExact = false);

  bool EraseComments() const { return FEraseComments; }
  void SetEraseComments(bool v) { FEraseComments = v; }
  char16_t FixupChar() const { return FFixupChar; }

 private:
  bool FEraseComments = false;
  char16_t FFixupChar;
};
