// Result codes of the dataset layer.
//
// 0 is success. The engine's negative results pass through the layer
// unchanged (-3, -5 and -9 select classes of their own, see
// TQELDataSetException.h); the layer's own codes are -1, -2 and -1005 to
// -1036. Datasets raise them as TQELDataSetException; key searches and lock
// calls return them.
#pragma once

#include <cstdint>

constexpr int32_t kQELOk = 0;
constexpr int32_t kQELErrGeneral = -1;               // general failure with a text
constexpr int32_t kQELErrWrongNativeTyp = -2;        // a platform field type the layout cannot convert
constexpr int32_t kQELErrOpen = -3;                  // engine: open failed
constexpr int32_t kQELErrNotFound = -5;              // engine: record not found
constexpr int32_t kQELErrWrite = -9;                 // engine: write failed or duplicate key
constexpr int32_t kQELErrFldTyp = -1005;             // stored form out of range (or unusable layout)
constexpr int32_t kQELErrNoKey = -1006;              // missing key for a search
constexpr int32_t kQELErrNoRecord = -1007;           // missing record for a search
constexpr int32_t kQELErrFldLen = -1008;             // text or data too long for its field
constexpr int32_t kQELErrFldPos = -1009;             // field beyond the record end (raised as -1008)
constexpr int32_t kQELErrKeyName = -1011;            // unknown key name
constexpr int32_t kQELErrNoHdrEntry = -1012;         // no catalogue entry for the data file
constexpr int32_t kQELErrNoTableName = -1013;        // table name empty
constexpr int32_t kQELErrComp = -1014;               // compression failed
constexpr int32_t kQELErrFilterValue = -1015;        // filter value is no number
constexpr int32_t kQELErrFldDouble = -1016;          // float access to a field of another kind
constexpr int32_t kQELErrFldLong = -1018;            // integer access to a field of another kind
constexpr int32_t kQELErrFldStr = -1019;             // 8-bit string access to a field of another kind
constexpr int32_t kQELErrLock = -1020;               // record lock failed
constexpr int32_t kQELErrLockedBySelf = -1021;       // record already locked by the same dataset
constexpr int32_t kQELErrLockNoBuffer = -1022;       // lock call in a state without record buffer
constexpr int32_t kQELErrNoTranslateHdr = -1023;     // no header for translation
constexpr int32_t kQELErrDeleteAfterKeyChange = -1024;  // deleting the old record after a main-key change failed
constexpr int32_t kQELErrWriteNewFileNo = -1025;     // writing a new file number failed
constexpr int32_t kQELErrNoOpenFunc = -1026;         // no open callback
constexpr int32_t kQELErrUnknownExtFldTyp = -1027;   // unknown external field type
constexpr int32_t kQELErrExklLock = -1028;           // exclusive lock or burst mode refused
constexpr int32_t kQELErrMediumMissing = -1029;      // the open callback reported a missing medium
constexpr int32_t kQELErrNoCompArt = -1030;          // no compression kind
constexpr int32_t kQELErrHdrNoData = -1031;          // header without data (missing or too old)
constexpr int32_t kQELErrHdrNotFound = -1032;        // no header link for the file
constexpr int32_t kQELErrBlobLaufNr = -1033;         // running numbers of blob parts out of order
constexpr int32_t kQELErrWrongCacheCall = -1034;     // wrong cache call
constexpr int32_t kQELErrFldUniCode = -1035;         // wide string access to a field of another kind
constexpr int32_t kQELErrFldBool = -1036;            // Boolean access to a field of another kind
