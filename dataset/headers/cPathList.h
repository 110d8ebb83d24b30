// The catalogue of database header files, "NEWDBHDR\CATALOG.INI" in the data
// folder: which header file describes which data file.
//
// FORMAT (ini text, 8-bit Windows-1252, CR LF or LF; the core's ini reader
// rules: trimmed lines, ";" comments, the first of two equal keys wins)
//
//   [Path-List]
//   <group>=<path>,<display text>          one key per group
//   [<group>]                               one section per group
//   <data file>=<header path>,<display text>
//
//   A data file is named without folder and extension ("KUNDEN"); its header
//   path is relative to the folder "NEWDBHDR" of the data folder
//   ("ADR\KUNDEN.DBH" is <data folder>\NEWDBHDR\ADR\KUNDEN.DBH). A value's
//   first token (up to the first ",") is the path, the second the display
//   text.
//
// A missing catalogue is an empty one; a catalogue that exists but cannot be
// read raises the EWin32File classes.
#pragma once

#include <cstdint>

#include "core/lists/cList.h"
#include "core/text/text.h"

enum TPathArt : int32_t {
  TPathList = 0,  // a group of "Path-List"
  TPathHdr = 1,   // a data file of a group
};

// One entry of the catalogue.
class cPathes : public cUrLstElement {
 public:
  cPathes(TPathArt pathArt, const String& sect, const String& key, const String& value);

  TPathArt PathArt() const { return FPathArt; }
  const String& Sect() const { return FSect; }        // its section
  const String& Key() const { return FKey; }          // group or data file
  const String& Path() const { return FPath; }        // first value token
  const String& ShowTxt() const { return FShowTxt; }  // second value token

 private:
  TPathArt FPathArt;
  String FSect;
  String FKey;
  String FPath;
  String FShowTxt;
};

class cPathList : public cList {
 public:
  // The catalogue of the current name server's data folder
  // (MakeBLDatName("NEWDBHDR\CATALOG.INI")).
  cPathList();
  // The catalogue of that file.
  explicit cPathList(const String& catalogFile);

  // The catalogue's file name: "NEWDBHDR\CATALOG.INI" of the current name
  // server's data folder.
  static String DefaultFileName();

  cPathes* GetEntry(int32_t index) const { return ItemAs<cPathes>(index); }
  // The first data-file entry whose key equals the logical name without
  // regard to case; nullptr when none.
  cPathes* FindPath(const String& logicalName) const;

 private:
  void Read(const String& catalogFile);
};
