// A four-part file version (major.minor.release.build), read from a file's
// version resource (platform/win/version_info.h: Windows PE files and our own
// ELF deliverables) or from dotted text, compared part by part.
#pragma once

#include <cstdint>

#include "core/lists/cUrLstElement.h"
#include "core/text/text.h"

class cFileVersion : public cUrLstElement {
 public:
  // Create: 0.0.0.0 without a version.
  cFileVersion();
  // Create(src): a copy.
  cFileVersion(const cFileVersion& src);
  cFileVersion& operator=(const cFileVersion& src);
  // VersCreate: the four numbers, with a version.
  cFileVersion(uint16_t major, uint16_t minor, uint16_t release, uint16_t build);

  // FileCreate: Read(FileName).
  static cFileVersion FileCreate(const String& FileName);
  // Create and SetAsString.
  static cFileVersion createWithStringVersion(const String& Version);

  // All numbers 0, no version.
  void Clear();
  // Clear, then the file's version: a file without a version resource (any
  // file that is not a PE file or one of our ELF deliverables, or is damaged)
  // stays cleared; a resource without a readable fixed part gives 0.0.0.0
  // with HasVersion true.
  void Read(const String& FileName);

  // HasVersion becomes true; four "."-separated tokens, each converted with
  // StrToIntZero (a missing or non-numeric part is 0). A number outside
  // 0..65535 raises ERangeError (and leaves the object unchanged).
  void SetAsString(const String& s);
  // The first min(anzahlNummern, 4) numbers joined by "."; empty for 0 or less.
  String getAsStringExt(int32_t anzahlNummern) const;
  String GetAsString() const { return getAsStringExt(4); }
  // major "." build
  String GetAsShortStr() const;
  // major << 16 | build (minor and release do not enter).
  int32_t GetAsLong() const;
  // The number at index 0 (major) to 3 (build); another index raises ERangeError.
  uint16_t GetVersVal(int32_t Idx) const;
  bool HasVersion() const { return FHasVersion; }

  // CompareInteger of major, minor, release, build: the first difference.
  // HasVersion is not considered.
  int compare(const cUrLstElement* SecEle) const override;
  int CompareExt(uint16_t major, uint16_t minor, uint16_t release, uint16_t build) const;
  // The versions read from two files, compared.
  static int compare(const String& fileName1, const String& fileName2);

 private:
  bool FHasVersion = false;
  uint16_t FVersVal[4] = {0, 0, 0, 0};
};

// The version read from the file, as getAsStringExt(anzahlNummern).
String GetFileVersionStr(const String& FileName, int32_t anzahlNummern);
