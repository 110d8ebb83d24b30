// One setup file list: what a setup package's "FILELIST.TXT" says about the
// package (its name, setup program, size, date and version). The lists
// stored in the check list file are read from its file-lists block (see
// cFileListFiles.h); their name is kept as stored. A list loaded from a
// "FILELIST.TXT" is named by its search name in upper case.
//
// "FILELIST.TXT" is text (encoding by byte-order mark, else Windows-1252;
// lines end at CR LF, LF or CR). Line 1 is the header; line 2 reads, from
// left to right,
//
//   <prefix>=<fixed value>,<setup file>,<size>,<zero>,<date>,<version>
//
// each value up to the next separator ("=" for the prefix, "," for the
// others; the version takes the rest of the line when no comma follows). A
// missing value is empty. Size (64-bit) and zero (32-bit) are 0 when they
// are no number. The date has fixed 1-based positions: day 1-2, month 4-5,
// year 7-10, hour 12-13, minute 15-16, second 18-19, each trimmed and read as
// an integer (0 when no number; separators are not checked). The version is
// dotted ("22.1.0.7"). Lines after line 2 are ignored.
#pragma once

#include <cstdint>

#include "core/base/DateUtils.h"
#include "core/lists/cNamedList.h"
#include "core/system/cFileVersion.h"

class cStreamIO;

class cFileListFile : public cNamedListEle {
 public:
  static constexpr int32_t kBlockId = 13;
  static constexpr int32_t kBlockVersion = 1;
  static constexpr char16_t kDefaultFixVal[] = u"2311";

  // An empty list of that name: FFixVal "2311", version 0.0.0.0, numbers 0.
  explicit cFileListFile(String name = String());

  // Clears every field (FFixVal "2311", version 0.0.0.0, numbers 0), takes
  // the search name in upper case as name, fetches the file through the
  // current data loader and reads it (see above). False when the file cannot
  // be fetched, has no second line, a date part lies outside 0..65535, the
  // date is impossible or the version holds a number above 65535; the fields
  // read before that keep their values, the others stay cleared. Never
  // raises; a fetch that the data loader itself failed (the server could not
  // be reached, its certificate was refused, it had no such file) leaves the
  // loader's message in FLoadError.
  bool loadFromFile(const String& fileName, const String& searchName);
  // The cleared state of loadFromFile (the name stays).
  void Clear();

  // The list's block (id 13): texts name, header, prefix, fixed value, setup
  // file; 64-bit size; integer FZero; double date; text dotted version.
  void loadFromStream(cStreamIO& stream);
  void saveToStream(cStreamIO& stream) const;

  String FHeader;
  String FPrefix;
  String FFixVal = kDefaultFixVal;
  String FSetupFile;
  int64_t FFileSize = 0;
  int32_t FZero = 0;
  TDateTime FFileDate = 0;
  cFileVersion FFileVersion;
  // Why the last loadFromFile could not fetch the file ("" otherwise).
  String FLoadError;

 private:
  // Line 2 (see above); false at the first value that cannot be taken.
  bool readListLine(const String& line);
};
