// One setup file list: what a setup package's "FILELIST.TXT" says about the
// package (its name, setup program, size, date and version). The lists
// stored in the check list file are read from its file-lists block (see
// cFileListFiles.h); their name is kept as stored.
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
};
