/*
 * Converts between numbers and the platform's number texts. Integer text goes through
 * ParseInteger, which builds the magnitude in 128-bit arithmetic and checks it against a limit set
 * by width and base. The Try functions wrap it, the StrTo functions raise EConvertError when it
 * fails, and the Zero functions retry on trimmed text and otherwise answer 0. Float text is
 * checked by hand and rebuilt as an ASCII form for std::from_chars. Number-to-text output is built
 * digit by digit (IntToStrBase, IntToStrZeroPad, FormatFixed) or comes from std::to_string and
 * FormatFloat.
 */
#include "core/strings/Conversions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/base/DecimalDigits.h"
#include "core/base/Exception.h"
#include "core/base/FormatFloat.h"
#include "core/base/FormatSettings.h"
#include "core/strings/TextEdit.h"
#include "core/text/codec.h"

namespace {

// Parses the platform's integer form into a magnitude and sign. hexBits is
// the width a hexadecimal number may fill (32 or 64).
bool ParseInteger(StringView text, int bits, int64_t& value) {
  // Only the blank is skipped, and only in front. A tab or a trailing blank reaches the digit loop
  // and fails the parse.
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  // The sign comes before "$" or "0x", so "-$10" gives -16.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  bool hex = false;
  if (i < text.size() && text[i] == u'$') {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  // A text with no digits, such as "", "-" or "$", fails here.
  if (i >= text.size()) return false;
  unsigned __int128 magnitude = 0;
  // For decimal the limit is the magnitude of the most negative value (2^31 or 2^63); for hex it
  // is the full unsigned width. The check after each digit keeps magnitude small: it is at most
  // 2^64-1 before the next multiply, and 16 times that plus 15 still fits in 128 bits.
  const unsigned __int128 limit = bits == 32 ? (hex ? 0xFFFFFFFFull : 0x80000000ull)
                                             : (hex ? ~0ull : 0x8000000000000000ull);
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    int d;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (hex && c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      return false;
    magnitude = magnitude * (hex ? 16 : 10) + d;
    if (magnitude > limit) return false;
  }
  // The limit allows the negative extreme, so "-2147483648" parses while "2147483648" fails.
  if (!hex && !negative && magnitude == limit) return false;  // one beyond the greatest positive value
  uint64_t bitsValue = static_cast<uint64_t>(magnitude);
  // This is two's complement negation in 64 bits. For 32 bits only the low half is kept, so
  // "$FFFFFFFF" and "-1" both give -1.
  if (negative) bitsValue = ~bitsValue + 1;
  if (bits == 32)
    value = static_cast<int32_t>(static_cast<uint32_t>(bitsValue));
  else
    value = static_cast<int64_t>(bitsValue);
  return true;
}

[[noreturn]] void RaiseNotValid(StringView text, const char* kind) {
  throw EConvertError(u"'" + String(text) + u"' is not a valid " + AsciiToUnicode(kind) + u" value");
}

String Trimmed(StringView text) { return TrimBlanksRight(TrimBlanksLeft(text)); }

}  // namespace

bool TryStrToInt(StringView text, int32_t& value) {
  int64_t v = 0;
  // The cast cannot change the value, because ParseInteger already narrowed it to 32 bits when it
  // was asked for that width.
  if (!ParseInteger(text, 32, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool TryStrToInt64(StringView text, int64_t& value) { return ParseInteger(text, 64, value); }

bool TryStrToFloat(StringView text, double& value) {
  // After trimming, the text may hold only a sign, digits, an optional point with digits, and an
  // optional exponent. It needs at least one digit before or after the point, so "5." and ".5"
  // pass while "." and "+" fail.
  const String t = Trimmed(text);
  std::string ascii;
  size_t i = 0;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
    if (t[i] == u'-') ascii += '-';
    ++i;
  }
  std::string intPart, fracPart, expPart;
  while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') intPart += static_cast<char>(t[i++]);
  if (i < t.size() && t[i] == u'.') {
    ++i;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') fracPart += static_cast<char>(t[i++]);
  }
  if (intPart.empty() && fracPart.empty()) return false;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    // The exponent needs at least one digit: "1e" and "1e+" fail.
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) expPart += static_cast<char>(t[i++]);
    size_t digits = 0;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
      expPart += static_cast<char>(t[i++]);
      ++digits;
    }
    if (digits == 0) return false;
  }
  if (i != t.size()) return false;
  // "5." is rebuilt as "5.0" and ".5" as "0.5". A '+' sign is dropped because std::from_chars does
  // not accept a leading plus. The point is written directly, so the locale's separator never
  // matters.
  ascii += (intPart.empty() ? "0" : intPart) + "." + (fracPart.empty() ? "0" : fracPart);
  if (!expPart.empty()) ascii += "e" + expPart;
  double v = 0;
  auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  // An out-of-range value such as "1e400" makes from_chars report an error, and the result is
  // rejected.
  if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

int32_t StrToInt(StringView text) {
  int32_t v = 0;
  if (!TryStrToInt(text, v)) RaiseNotValid(text, "integer");
  return v;
}

int64_t StrToInt64(StringView text) {
  int64_t v = 0;
  if (!TryStrToInt64(text, v)) RaiseNotValid(text, "integer");
  return v;
}

double StrToFloat(StringView text) {
  double v = 0;
  if (!TryStrToFloat(text, v)) RaiseNotValid(text, "floating point");
  return v;
}

int32_t StrToIntZero(StringView text) {
  int32_t v = 0;
  // The second try with trimmed text accepts trailing blanks, which ParseInteger alone rejects.
  if (TryStrToInt(text, v) || TryStrToInt(Trimmed(text), v)) return v;
  return 0;
}

uint32_t StrToCardinalZero(StringView text) {
  const int64_t v = StrToInt64Zero(text);
  // A negative text such as "-1" raises ERangeError instead of wrapping around. A text that is not
  // a number gives 0 without an error.
  if (v < 0 || v > 0xFFFFFFFFll) throw ERangeError(u"Range check error");
  return static_cast<uint32_t>(v);
}

int64_t StrToInt64Zero(StringView text) {
  int64_t v = 0;
  if (TryStrToInt64(text, v) || TryStrToInt64(Trimmed(text), v)) return v;
  return 0;
}

double StrToFloatZero(StringView text) {
  double v = 0;
  if (TryStrToFloat(text, v) || TryStrToFloat(Trimmed(text), v)) return v;
  return 0;
}

String IntToString(int32_t value) { return AsciiToUnicode(std::to_string(value)); }
String LongToStr(int32_t value) { return IntToString(value); }
String CardinalToString(uint32_t value) { return AsciiToUnicode(std::to_string(value)); }
String Int64ToString(int64_t value) { return AsciiToUnicode(std::to_string(value)); }

// Here it is only called with magnitude % base, so d stays within 0..15.
char16_t DigitToChar(int32_t d) { return d < 10 ? static_cast<char16_t>(u'0' + d) : static_cast<char16_t>(u'A' + d - 10); }

String IntToStrBase(int64_t value, int32_t base, int32_t minLen) {
  String digits;
  if (base == 2 || base == 8 || base == 10 || base == 16) {
    // The magnitude in unsigned arithmetic, so that the most negative value works.
    uint64_t magnitude = value < 0 ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
    while (magnitude != 0) {
      // Digits come out least significant first, so each is put in front: 26 in base 16 gives "1"
      // then "A1".
      digits.insert(digits.begin(), DigitToChar(static_cast<int32_t>(magnitude % base)));
      magnitude /= base;
    }
  }
  if (static_cast<int64_t>(digits.size()) < minLen) digits.insert(0, static_cast<size_t>(minLen) - digits.size(), u'0');
  if (value < 0) {
    // The sign takes the place of a padding zero, so padding includes the sign: (-5, 10, 4) pads
    // "5" to "0005", then gives "-005".
    if (!digits.empty() && digits[0] == u'0')
      digits[0] = u'-';
    else
      digits.insert(digits.begin(), u'-');
  }
  return digits;
}

String IntToStrZeroPad(int32_t value, int32_t width) {
  if (width < 0) throw ERangeError(u"Range check error");
  String s = IntToString(value);
  // IntToString(-5) is "-5"; width 4 makes it "  -5", then "00-5", and the swap below gives
  // "-005".
  if (static_cast<int32_t>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), u' ');
  for (char16_t& c : s)
    if (c == u' ') c = u'0';
  const size_t sign = s.find_first_of(u"+-");
  if (sign != String::npos && sign > 0) {
    s[0] = s[sign];
    s[sign] = u'0';
  }
  return s;
}

String FormatFixed(double value, int32_t decimals, char16_t decimalSeparator) {
  // decimals is clamped to 0..18 before any digits are built.
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  if (!std::isfinite(value)) return std::isnan(value) ? u"NAN" : (value > 0 ? u"INF" : u"-INF");
  std::string digits;
  int exponent = 0;
  String out;
  if (value == 0) {
    digits = "0";
    exponent = 0;
  } else {
    DecimalDigits(value, digits, exponent);
    // exponent + 1 + decimals is the number of digits from 10^exponent down to 10^-decimals, so
    // rounding stops at the last shown decimal.
    RoundDigits(digits, exponent, exponent + 1 + decimals);
  }
  // digits d1 d2 ... with d1 at 10^exponent.
  std::string intPart, fracPart;
  // The integer part runs from 10^max(exponent,0) down to 10^0, with '0' where no digit exists.
  // With exponent -2 and digits "5" it is just "0", and the fraction loop with decimals 2 reads
  // indexes -1 and 0, giving "0.05".
  for (int p = std::max(exponent, 0); p >= 0; --p) {
    const int idx = exponent - p;
    intPart += (idx >= 0 && idx < static_cast<int>(digits.size())) ? digits[idx] : '0';
  }
  for (int k = 1; k <= decimals; ++k) {
    const int idx = exponent + k;
    fracPart += (idx >= 0 && idx < static_cast<int>(digits.size())) ? digits[idx] : '0';
  }
  // A negative value whose shown digits are all zero gets no "-", so "-0.00" never appears.
  const bool allZero = intPart.find_first_not_of('0') == std::string::npos &&
                       fracPart.find_first_not_of('0') == std::string::npos;
  if (value < 0 && !allZero) out += u'-';
  out += AsciiToUnicode(intPart);
  if (decimals > 0) {
    out += decimalSeparator;
    out += AsciiToUnicode(fracPart);
  }
  return out;
}

String FloatToStrFixed(int32_t width, int32_t decimals, bool noLeadingBlanks, double value) {
  String s = FormatFixed(value, decimals, u'.');
  // A text wider than width is kept whole. noLeadingBlanks then removes only the padding that was
  // just added.
  if (static_cast<int32_t>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), u' ');
  if (noLeadingBlanks) s = TrimBlanksLeft(s);
  return s;
}

String BoolToString(bool b) { return b ? u"TRUE" : u"FALSE"; }

String FloatToStr(double value) { return FormatFloat(u"", value); }
