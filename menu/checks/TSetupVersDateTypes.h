// The settings of the version/date check: when it recommends a setup, what
// it compares against, and how the installed files give their version.
#pragma once

#include <cstdint>

// When the check recommends the setup (stored as one byte).
enum TSetupRecommendation : uint8_t {
  srNever = 0,      // never: the check does nothing
  srByDate = 1,     // when the reference is newer than the installed files' date
  srByVersion = 2,  // when the reference is newer than the installed version
  srAlways = 3,     // always
};

// What the installed files are compared against (stored as one byte).
enum TSetupRefType : uint8_t {
  srtNone = 0,          // nothing: the check does nothing
  srtSetupRefFile = 1,  // the setup's own "FILELIST.TXT"
  srtFile = 2,          // a file list of the check list, named by FRefValue
  srtValue = 3,         // the literal FRefValue
};

// How an installed file gives its version (stored as an integer).
enum TSetupFileType : int32_t {
  sftNormal = 0,           // the file's version resource
  sftStaDatSSIVStand = 1,  // the field "SSIVStand" of the first record of the table
};
