// The enumerations of patch scripts, with the numbers scripts write.
//
// Scripts may write any number: each type has a fixed 32-bit base, so a
// value outside the named ones is kept as written and the code that uses it
// decides (an unknown path type names the file as given, an unknown field
// kind writes text, and so on).
#pragma once

#include <cstdint>

// Folder of a patch file (what each resolves to: the patch files).
enum TQELPatchPathes : int32_t {
  appOff = 0,
  appOffTarif = 1,
  appCurOffTarif = 2,
  appSourcePath = 3,
  appAbsPath = 4,
  appLikeInputFile = 5,
  appAdrMandant = 6,
  appCurAdrMandant = 7,
  appAdress = 8,
  appMakros = 9,
  appBrellock = 10,
  appBLDat = 11,
  appBLDatTarif = 12,
};

// Kind of a patch file.
enum TQELFileTypes : int32_t {
  aftDB = 0,    // indexed engine file
  aftBin = 1,   // sequential file of fixed-length records
  aftText = 2,  // text file, one record per line
};

enum TQELPatchFilterTypes : int32_t {
  apftInclude = 0,     // bytes pos .. pos+len-1 within from .. to
  apftExclude = 1,     // outside from .. to
  apftAndIsTrue = 2,   // every bit of the mask set in the byte at pos
  apftAndIsFalse = 3,  // not every bit of the mask set
};

// Action numbers (the lowest 8 bits of an action's first token).
enum TQELPatchTypes : int32_t {
  aptUnknown = 0,
  aptBitSet = 1,
  aptRecCopy = 2,
  aptNoDelRecCopy = 3,
  aptFieldSet = 4,
  aptFieldSetFromFile = 5,
  aptDelRec = 6,
  aptReplaceCharInInpFile = 7,
  aptFieldSetIfRecExists = 8,
  aptCheckFileVersion = 9,
  aptCreateTempFile = 10,
  aptSetMainKeyFilter = 11,
  aptCreateSaveFile = 12,
};

// Field-operation kinds.
enum TQELPAFieldSetDataTypes : int32_t {
  afsdtUnknown = 0,
  afsdtMoveField = 1,
  afsdtIniField = 2,
  afsdtMoveFieldUseFilter = 3,
  afsdtMoveFieldTypeChange = 4,
  afsdtInitBit = 5,
  afsdtFieldAreSeparated = 6,
  afsdtIniFieldWithChar = 7,
  afsdtInitFieldUseFilter = 8,
  afsdtMoveFieldTypChFilter = 9,
};

// Stored form a field operation converts a text into.
enum TQELFieldArt : int32_t {
  afaString = 0,
  afaInt = 1,
  afaWord = 2,
  afaLong = 3,
  afaNum = 4,
  afaSign = 5,
  afaStrWord = 6,
  afaUnicode = 7,
  afaUnicodeBE = 8,
};

// How a file's version compares with the value of action 9.
enum TPatchCompareArten : int32_t {
  pcaDBIsSmaller = 0,
  pcaDBIsSmallerEqual = 1,
  pcaDBIsEqual = 2,
  pcaDBIsGreaterEqual = 3,
  pcaDBIsGreater = 4,
  pcaDBIsNotEqual = 5,
};

// Which files action 12 copies.
enum TSaveFileSaveTypes : int32_t {
  sfstSourceFile = 0,
  sfstDestFile = 1,
  ststBoth = 2,
};

// Temporary file of action 10: before the records, and after them.
enum TTmpFileActionBefore : int32_t {
  tfabSetAsDestFile = 0,
  tfabSetAsDestNone = 1,
};

enum TTmpFileActionAfter : int32_t {
  tfaaRename = 0,
  tfaaErase = 1,
  tfaaNone = 2,
};

enum TTmpFileTypen : int32_t {
  tftNormal = 0,
  tftNormalEmptySecKes = 1,
  tftVariabel = 2,
  tftVariabelEmptySecKeys = 3,
};

// The highest bit number of actions 1 and 5 (a record of 64 KiB).
constexpr int32_t kMaxPatchBitNumber = 524287;
// The most keys a temporary file of action 10 may define.
constexpr int32_t kMaxTempFileKeys = 60;
// The record lengths a temporary file of action 10 may have: the engine
// takes variable-length records (kinds 2 and 3) of 4 to 65535 bytes, and
// the programs hold any record length in 16 bits, so fixed-length records
// (kinds 0 and 1, and any other number) lie between 1 and 65535.
constexpr int32_t kMaxTempFileRecLen = 65535;
constexpr int32_t kMinTempFileRecLenVariable = 4;
