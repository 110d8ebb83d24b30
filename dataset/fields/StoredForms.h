// The byte forms of the stored field kinds (TQELFldTyp.h), each read and
// written within the L bytes of its field and nowhere else.
//
// Decimal text (TAFInt, TAFUInt; L characters):
//   TAFInt  L 5:  12 -> " 0012", -12 -> "-0012" (first character the sign)
//   TAFUInt L 5:  12 -> "00012" (a negative value takes "-" in the first place)
//   Reading skips leading blanks, takes an optional sign, then the digits to
//   the end of the text. When another character follows the digits, the
//   value of the digits before it is taken without the sign ("-12 " reads
//   12); a text without digits reads 0.
//
// Decimal fraction text (TAFFloat, TAFUFloat; L characters, N decimals, no
// decimal point: it lies before the last N digits):
//   TAFFloat  L 7, N 2:  12.5 -> " 001250"   TAFUFloat: 12.5 -> "0001250"
//   Writing rounds decimal halves away from zero (0.125 with N 2 -> "13").
//   Reading: TAFUFloat takes a leading blank as "+"; text that is no number
//   reads 0.
//   A value whose digits do not fit the field is refused (no digits are cut).
//
// Dates: "YYYYMMDD" (TAFDatum), "DDMMYYYY" (TAFKehrDatum).
//
// Binary integers: 16 and 32 bits high byte first, or 16 bits low byte
// first (TAFBinNormWord). TAFAttr: bit N of a 16-bit (L = 2) or 32-bit value
// stored high byte first. TAFBinFloat: IEEE single, low byte first
// (1.0 -> 00 00 80 3F). TAFDateTime: the IEEE double of the date-time (days
// since 30 Dec 1899), low byte first (29 Feb 2024 -> 00 00 00 00 E0 24 E6 40);
// TAFKeyDateTime the same 8 bytes reversed.
//
// XR float (5 bytes):
//   bytes 0-2  the integer part of the absolute value, 24 bits, low byte
//              first; 10,000,000 added for a negative value
//   byte 3     the hundredths (fraction x 100, rounded half to even)
//   byte 4     XOR of bytes 0-3
//   1234.56 -> D2 04 00 38 EE, -1234.56 -> 52 9B 98 38 69, -0.5 -> 80 96 98 32 BC.
//   Reading: a wrong check byte reads 0; a number of 10,000,000 or more
//   reads -((number - 10,000,000) + hundredths / 100), a smaller one
//   number + hundredths / 100. Only -6,777,215.99 .. 9,999,999.99 read back
//   as written (24 bits), so writing refuses values outside.
#pragma once

#include <cstdint>

#include "core/base/DateUtils.h"

namespace stored_form {

// Decimal text. ReadDecimalText answers false when the digits exceed 64
// bits. WriteDecimalText answers false (and writes nothing) when the value
// does not fit L characters (with the sign position when signPos).
bool ReadDecimalText(const uint8_t* text, int32_t len, int64_t& value);
bool WriteDecimalText(uint8_t* text, int32_t len, int64_t value, bool signPos);

// Decimal fraction text.
double ReadFloatText(const uint8_t* text, int32_t len, int32_t decimals, bool signPos);
bool WriteFloatText(uint8_t* text, int32_t len, int32_t decimals, double value, bool signPos);

// Dates of 8 characters; false when the digits give no valid date (year,
// month and day all 0 included).
bool ReadDateText(const uint8_t* text, bool reversed, TDateTime& value);
// The date part of a value of the years 1 .. 9999; false otherwise.
bool WriteDateText(uint8_t* text, bool reversed, TDateTime value);

uint16_t ReadBE16(const uint8_t* p);
uint32_t ReadBE32(const uint8_t* p);
uint16_t ReadLE16(const uint8_t* p);
void WriteBE16(uint8_t* p, uint16_t v);
void WriteBE32(uint8_t* p, uint32_t v);
void WriteLE16(uint8_t* p, uint16_t v);

// The attribute value: 16 bits when len is 2, else 32 bits.
uint32_t ReadAttrValue(const uint8_t* p, int32_t len);
void WriteAttrValue(uint8_t* p, int32_t len, uint32_t v);

float ReadLESingle(const uint8_t* p);
void WriteLESingle(uint8_t* p, float v);
double ReadDouble(const uint8_t* p, bool reversed);
void WriteDouble(uint8_t* p, double v, bool reversed);
// A stored date-time (ReadDouble); one that is no number of the years
// 1 .. 9999 reads as 0 (30 Dec 1899), so that a damaged record cannot upset
// the date conversions.
double ReadDateTimeValue(const uint8_t* p, bool reversed);

constexpr double kXRFloatMin = -6777215.99;
constexpr double kXRFloatMax = 9999999.99;
double ReadXRFloat(const uint8_t* p);
// False (nothing written) for a value outside kXRFloatMin .. kXRFloatMax
// or not finite.
bool WriteXRFloat(uint8_t* p, double value);

}  // namespace stored_form
