// Numbers to text and text to numbers.
//
// Text to integer (the platform's integer conversion): leading blanks, an
// optional "+" or "-", then decimal digits, or hexadecimal digits after "$"
// or "0x"/"0X". Nothing may follow the digits. A hexadecimal number may use
// the full unsigned width ("$FFFFFFFF" is -1 as a 32-bit integer); a decimal
// number must fit. Text to float: leading and trailing blanks, optional sign,
// digits with the point as decimal separator, optional exponent.
//
// The "Zero" conversions answer 0 for a text that is not a number, after a
// second attempt with blanks trimmed on both sides.
#pragma once

#include <cstdint>

#include "core/text/text.h"

bool TryStrToInt(StringView text, int32_t& value);
bool TryStrToInt64(StringView text, int64_t& value);
bool TryStrToFloat(StringView text, double& value);
// The same, raising EConvertError "'<text>' is not a valid integer value"
// (or "... floating point value").
int32_t StrToInt(StringView text);
int64_t StrToInt64(StringView text);
double StrToFloat(StringView text);

int32_t StrToIntZero(StringView text);
// Through a 64-bit conversion; a result outside 0..4294967295 raises ERangeError.
uint32_t StrToCardinalZero(StringView text);
int64_t StrToInt64Zero(StringView text);
double StrToFloatZero(StringView text);

String IntToString(int32_t value);
String LongToStr(int32_t value);
String CardinalToString(uint32_t value);
String Int64ToString(int64_t value);

// "0".."9" for 0..9, "A".."Z" for 10..35.
char16_t DigitToChar(int32_t d);
// For base 2, 8, 10 or 16 the digits of the absolute value (0 gives none),
// then "0" in front up to minLen; a negative value then gets its sign: a
// leading "0" becomes "-", else "-" is put in front. Any other base gives only
// the zero padding. (-5, 10, 4) gives "-005"; (0, 10, 0) the empty text.
String IntToStrBase(int64_t value, int32_t base, int32_t minLen);
// The value right-aligned in width characters, blanks become "0", and a sign
// moves to the first character: (-5, 4) gives "-005". A value wider than the
// field is not cut (a cut number would be a different number). A negative
// width raises ERangeError.
String IntToStrZeroPad(int32_t value, int32_t width);
// Fixed notation with the point, right-aligned in width; leading blanks
// removed with noLeadingBlanks. Ties round away from zero on the value's
// 17-digit decimal form.
String FloatToStrFixed(int32_t width, int32_t decimals, bool noLeadingBlanks, double value);
// "TRUE" or "FALSE".
String BoolToString(bool b);

// The general format of the platform (15 significant digits, no trailing
// zeros, exponent form for very large or small values) with the decimal
// separator of FormatSettings().
String FloatToStr(double value);
// Fixed with the given decimals and the decimal separator of FormatSettings()
// ("#0.00000" is decimals 5).
String FormatFixed(double value, int32_t decimals, char16_t decimalSeparator);
