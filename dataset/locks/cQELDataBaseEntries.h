// Database alias files: alias names mapped to a table file and a header file.
//
// FORMAT (an ini file, Windows-1252; the profile rules of the core's memory
// ini file: first key wins, values trimmed)
//
//   [Aliases]
//   KUNDEN=ADR\KUNDEN.DAT,HDR\KUNDEN.DBH
//   <alias>=<table file>,<header file>
//
//   Both files are relative to the folder of the alias file. The value is
//   split at its first ","; each item is trimmed of blanks; a value without
//   "," names no header file. Alias names are kept upper-cased and looked up
//   without regard to case.
//
// Tables opened through a named database (folder kind TAPDatabase) take
// their file names from here.
#pragma once

#include <cstdint>

#include "core/lists/cList.h"
#include "core/text/text.h"

class cQELDataBaseEntries;

class cQELDataBaseEntry : public cUrLstElement {
 public:
  cQELDataBaseEntry(cQELDataBaseEntries* Entries, String AliasName, String QELName, String HdrName);

  // Ordinal comparison of the alias names.
  int compare(const cUrLstElement* SecEle) const override;

  const String& AliasName() const { return FAliasName; }
  const String& QELName() const { return FQELName; }
  const String& HdrName() const { return FHdrName; }
  // The work path of the alias file joined with the table file name
  // ("C:\DATEN\" and "ADR\KUNDEN.DAT" give "C:\DATEN\ADR\KUNDEN.DAT").
  String TableName() const;
  // The work path joined with the header file name.
  String HdrFile() const;

 private:
  cQELDataBaseEntries* FEntries;
  String FAliasName;
  String FQELName;
  String FHdrName;
};

class cQELDataBaseEntries : public cList {
 public:
  cQELDataBaseEntries();
  ~cQELDataBaseEntries() override;

  // Loads an alias file: the name is upper-cased; when it differs from the
  // current one, it becomes the current one, the work path its folder with
  // its trailing separator, and the list is rebuilt from the section
  // "Aliases" in file order. A missing file gives an empty list; a file that
  // exists but cannot be read raises (the core's EWin32File classes) and
  // leaves everything as it was. An empty name empties the list.
  void SetDatabaseFile(const String& Value);
  const String& DataBaseFile() const { return FDataBaseFile; }
  const String& WorkPath() const { return FWorkPath; }

  // The entry of the alias (upper-cased for the lookup); none raises
  // EQELDataBaseLinkNotFound "Link for " + AccName + " not found".
  cQELDataBaseEntry* GetQELDB(const String& AccName) const;
  // The entry at Idx (file order); EListError outside the list.
  cQELDataBaseEntry* GetLink(int32_t Idx) const;
  String GetAlias(int32_t Idx) const;

 private:
  String FDataBaseFile;
  String FWorkPath;
};
