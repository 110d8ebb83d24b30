// The stored forms of record fields: the on-disk data format of the family's
// databases. Each value names how a field's bytes lie in the engine record
// (StoredForms.h has the byte forms, TQELFld.h the conversions).
//
//   value  name                text (QELTypAsString)          bytes (L = field length, N = decimals)
//   0      TAFStr              "String"                       8-bit text, blank-padded
//   1      TAFUpString         "UpperCase-String"             as 0, upper-cased on write
//   2      TAFDownString       "LowerCase-String"             as 0, lower-cased on write
//   3      TAFWideStr          "Wide-String"                  wide text (WideText.h)
//   4      TAFWideUpString     "Wide-UpperCase-String"        as 3, upper-cased on write
//   5      TAFWideDownString   "Wide-LowerCase-String"        as 3, lower-cased on write
//   6      TAFInt              "String-Integer"               L characters: sign (blank or "-"), digits
//   7      TAFUInt             "String-Word"                  L digits
//   8      TAFFloat            "Float"                        as 6, the last N digits decimals
//   9      TAFUFloat           "Unsigned-Float"               as 7, the last N digits decimals
//   10     TAFDatum            "Datum"                        "YYYYMMDD"
//   11     TAFKehrDatum        "Umgekehrtes Datum"            "DDMMYYYY"
//   12     TAFBinInt           "Binärer SmallInt"             int16, high byte first
//   13     TAFBinWord          "Binäres Word"                 uint16, high byte first
//   14     TAFBinLong          "Binäres Long"                 int32, high byte first
//   15     TAFBinDWord         "Binäres DWord"                32 bits, high byte first
//   16     TAFBinFloat         "Binäres Double"               IEEE single (4 bytes), low byte first
//   17     TAFBinNormWord      "Binäres (normal) Word"        uint16, low byte first
//   18     TAFAttr             "Attribut"                     bit N of 2 (L = 2) or 4 bytes, high byte first
//   19     TAFBoolean          "Boolean"                      "X" true, anything else false
//   20     TAFBinData          "Daten"                        L raw bytes
//   21     TAFDateTime         "Datum-Zeit (nicht für Keys)"  IEEE double date-time, low byte first
//   22     TAFXRFloat          "Binäres XR-Float"             5 bytes (StoredForms.h)
//   23     TAFKeyDateTime      "Datum-Zeit (gekehrt)"         the double's 8 bytes reversed
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "dataset/headers/cDBHdrFld.h"

enum TQELFldTyp : int32_t {
  TAFStr = 0,
  TAFUpString = 1,
  TAFDownString = 2,
  TAFWideStr = 3,
  TAFWideUpString = 4,
  TAFWideDownString = 5,
  TAFInt = 6,
  TAFUInt = 7,
  TAFFloat = 8,
  TAFUFloat = 9,
  TAFDatum = 10,
  TAFKehrDatum = 11,
  TAFBinInt = 12,
  TAFBinWord = 13,
  TAFBinLong = 14,
  TAFBinDWord = 15,
  TAFBinFloat = 16,
  TAFBinNormWord = 17,
  TAFAttr = 18,
  TAFBoolean = 19,
  TAFBinData = 20,
  TAFDateTime = 21,
  TAFXRFloat = 22,
  TAFKeyDateTime = 23,
};

constexpr int32_t kQELFldTypMax = TAFKeyDateTime;

// The encoding of a wide text field (TAFWideStr .. TAFWideDownString),
// TDBHdrWideDataTyp, is the header's (dataset/headers/cDBHdrFld.h).

// The descriptive name of a stored form; "Unbekannt" for other values.
String QELTypAsString(int32_t typ);
// The enumeration name ("TAFInt" ...); "Unbekannt" for other values.
const char* QELTypName(int32_t typ);

bool IsAnsiStringTyp(int32_t typ);   // 0 .. 2
bool IsWideStringTyp(int32_t typ);   // 3 .. 5
bool IsFloatTyp(int32_t typ);        // 8, 9, 16, 22
