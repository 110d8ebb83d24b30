/*
 * Converts values to and from the fixed-width byte forms of a record field: decimal text, decimal
 * fractions stored without a point, 8-character dates, big- and little-endian integers, IEEE
 * singles and doubles, and the 5-byte XR float with its check byte. Each routine works on a
 * caller's pointer and length and shares no state. The decimal writers all go through Digits,
 * LeadFor and PutDigits, which build the digit string first and test the fit before writing, so a
 * refused value leaves the field's bytes untouched.
 */
#include "dataset/fields/StoredForms.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "core/strings/Conversions.h"
#include "core/text/codec.h"

namespace stored_form {

namespace {

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The decimal digits of a magnitude ("" for 0).
std::string Digits(uint64_t magnitude) {
  // Digits are inserted at the front from the lowest one up. 1205 gives "1205", and 0 gives "",
  // which PutDigits turns into zeros only.
  std::string digits;
  while (magnitude != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  }
  return digits;
}

// Writes the digits right-aligned into len characters after an optional
// leading sign character, zeros in front. False when they do not fit.
bool PutDigits(uint8_t* text, int32_t len, const std::string& digits, int lead) {
  // Here room counts the characters left for digits; len 5 with a sign gives 4. The fit test runs
  // before the first byte is written.
  const int32_t room = len - (lead != 0 ? 1 : 0);
  if (room < 0 || static_cast<int32_t>(digits.size()) > room) return false;
  uint8_t* p = text;
  if (lead != 0) *p++ = static_cast<uint8_t>(lead);
  // For 12 in TAFInt L 5: lead is a blank, room 4 and digits "12", so two zeros give " 0012".
  const size_t zeros = static_cast<size_t>(room) - digits.size();
  std::memset(p, '0', zeros);
  std::memcpy(p + zeros, digits.data(), digits.size());
  return true;
}

// The sign character in front of digits: the sign position of the signed
// forms is blank or "-"; the unsigned forms put "-" in front of a negative
// value only.
int LeadFor(bool negative, bool signPos) {
  if (signPos) return negative ? '-' : ' ';
  // The 0 returned here means no lead character, so a non-negative unsigned value uses all len
  // characters for digits.
  return negative ? '-' : 0;
}

// Two or four digits at text; -1 when one is no digit.
int32_t Number(const uint8_t* text, int count) {
  // The result -1 can never be a valid part, so callers reject it with their less-than-1 tests.
  int32_t v = 0;
  for (int i = 0; i < count; ++i) {
    if (!IsDigit(text[i])) return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

void PutNumber(uint8_t* text, int count, int32_t v) {
  // Writes from the last place leftward and keeps only count digits. The years are bounded to 9999
  // before this runs, and months and days never exceed two digits.
  for (int i = count - 1; i >= 0; --i) {
    text[i] = static_cast<uint8_t>('0' + v % 10);
    v /= 10;
  }
}

double Pow10(int32_t n) {
  double p = 1;
  // Repeated multiplication is exact up to 10^22, the bound ReadFloatText checks before dividing
  // by the result.
  for (int32_t i = 0; i < n; ++i) p *= 10;
  return p;
}

}  // namespace

bool ReadDecimalText(const uint8_t* text, int32_t len, int64_t& value) {
  int32_t i = 0;
  while (i < len && text[i] == ' ') ++i;
  bool negative = false;
  if (i < len && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint64_t magnitude = 0;
  while (i < len && IsDigit(text[i])) {
    const uint64_t digit = text[i++] - '0';
    // Stops before magnitude * 10 + digit could pass UINT64_MAX.
    if (magnitude > (UINT64_MAX - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  // A character after the digits: the digits' value without the sign.
  if (i < len) negative = false;
  // A negative value is allowed one more so that "-9223372036854775808" reads as INT64_MIN.
  if (magnitude > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return false;
  // Negating in unsigned two's complement avoids the signed overflow of negating INT64_MIN.
  value = negative ? static_cast<int64_t>(~magnitude + 1) : static_cast<int64_t>(magnitude);
  return true;
}

bool WriteDecimalText(uint8_t* text, int32_t len, int64_t value, bool signPos) {
  const bool negative = value < 0;
  // The same unsigned negation gives INT64_MIN the magnitude 9223372036854775808 without overflow.
  const uint64_t magnitude = negative ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
  return PutDigits(text, len, Digits(magnitude), LeadFor(negative, signPos));
}

double ReadFloatText(const uint8_t* text, int32_t len, int32_t decimals, bool signPos) {
  if (len <= 0) return 0;
  // The common case: a sign position (or a leading digit) and digits only,
  // read exactly as the whole number of hundredths etc. divided by 10^N
  // (correctly rounded, like a decimal conversion) while it stays exact.
  int32_t i = 0;
  bool negative = false;
  // Only "-", "+" or a blank counts as a sign position; any other first character is read as a
  // digit.
  if (text[0] == '-' || text[0] == '+' || text[0] == ' ') {
    negative = text[0] == '-';
    i = 1;
  }
  uint64_t magnitude = 0;
  int32_t j = i;
  while (j < len && IsDigit(text[j]) && magnitude < (1ull << 49)) magnitude = magnitude * 10 + (text[j++] - '0');
  if (j == len && decimals >= 0 && decimals <= 22) {
    // An exact integer divided by an exact power of ten is one correctly rounded division: "
    // 001250" with N 2 gives 1250 / 100 = 12.5.
    const double v = static_cast<double>(magnitude) / Pow10(decimals);
    return negative ? -v : v;
  }
  // Anything else through the decimal conversion of the text with the point
  // put before the last N characters.
  std::string s(reinterpret_cast<const char*>(text), static_cast<size_t>(len));
  if (!signPos && s[0] == ' ') s[0] = '+';
  // A decimal count above the text length puts the point at the front.
  if (decimals > 0) s.insert(s.size() - std::min<size_t>(s.size(), static_cast<size_t>(decimals)), 1, '.');
  double v = 0;
  // Text the conversion rejects reads 0.
  return TryStrToFloat(AnsiToUnicode(s), v) ? v : 0;
}

bool WriteFloatText(uint8_t* text, int32_t len, int32_t decimals, double value, bool signPos) {
  if (!std::isfinite(value) || decimals < 0 || decimals > 18) return false;
  // 12.5 with N 2 formats as "12.50", loses its point to give "1250", and PutDigits pads it to the
  // field.
  std::string digits = UnicodeToUtf8(FormatFixed(std::fabs(value), decimals, u'.'));
  const size_t point = digits.find('.');
  if (point != std::string::npos) digits.erase(point, 1);
  const size_t first = digits.find_first_not_of('0');
  // Leading zeros are dropped so that only significant digits count against the room: 0.5 with N 2
  // becomes "050", then "50".
  digits = first == std::string::npos ? std::string() : digits.substr(first);
  return PutDigits(text, len, digits, LeadFor(value < 0, signPos));
}

bool ReadDateText(const uint8_t* text, bool reversed, TDateTime& value) {
  // Reversed ("DDMMYYYY") has the day at 0, the month at 2 and the year at 4; otherwise the year
  // is at 0, the month at 4 and the day at 6.
  const int32_t year = reversed ? Number(text + 4, 4) : Number(text, 4);
  const int32_t month = reversed ? Number(text + 2, 2) : Number(text + 4, 2);
  const int32_t day = reversed ? Number(text, 2) : Number(text + 6, 2);
  // Rejects non-digits (-1) and zero parts; the answer for any other digits is
  // TryEncodeDateTime's.
  if (year < 1 || month < 1 || day < 1) return false;
  TDateTimeParts parts;
  parts.year = year;
  parts.month = month;
  parts.day = day;
  return TryEncodeDateTime(parts, &value);
}

bool WriteDateText(uint8_t* text, bool reversed, TDateTime value) {
  if (!std::isfinite(value)) return false;
  // trunc drops the time, so only the day is written.
  const TDateTimeParts parts = DecodeDateTime(std::trunc(value));
  // The bound keeps the year to the four characters it is written in.
  if (parts.year < 1 || parts.year > 9999) return false;
  if (reversed) {
    PutNumber(text, 2, parts.day);
    PutNumber(text + 2, 2, parts.month);
    PutNumber(text + 4, 4, parts.year);
  } else {
    PutNumber(text, 4, parts.year);
    PutNumber(text + 4, 2, parts.month);
    PutNumber(text + 6, 2, parts.day);
  }
  return true;
}

uint16_t ReadBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t ReadBE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }
void WriteBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void WriteBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
void WriteLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Any length other than 2 reads 4 bytes; for TAFAttr, field validation requires at least that
// many.
uint32_t ReadAttrValue(const uint8_t* p, int32_t len) { return len == 2 ? ReadBE16(p) : ReadBE32(p); }
void WriteAttrValue(uint8_t* p, int32_t len, uint32_t v) {
  if (len == 2)
    WriteBE16(p, static_cast<uint16_t>(v));
  else
    WriteBE32(p, v);
}

float ReadLESingle(const uint8_t* p) {
  // The bits are assembled low byte first and only then reinterpreted, so the result does not
  // depend on the host's byte order.
  const uint32_t bits = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
                        static_cast<uint32_t>(p[1]) << 8 | p[0];
  return std::bit_cast<float>(bits);
}
void WriteLESingle(uint8_t* p, float v) {
  const uint32_t bits = std::bit_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double ReadDouble(const uint8_t* p, bool reversed) {
  uint64_t bits = 0;
  // With reversed, p[7] is the lowest byte, which is the TAFKeyDateTime order.
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p[reversed ? 7 - i : i]) << (8 * i);
  return std::bit_cast<double>(bits);
}
double ReadDateTimeValue(const uint8_t* p, bool reversed) {
  const double value = ReadDouble(p, reversed);
  // NaN, infinities and magnitudes beyond the bound read 0.
  if (!std::isfinite(value) || std::fabs(value) > 2958466.0) return 0;
  return value;
}

void WriteDouble(uint8_t* p, double v, bool reversed) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) p[reversed ? 7 - i : i] = static_cast<uint8_t>(bits >> (8 * i));
}

namespace {
constexpr uint32_t kXRNegativeOffset = 10000000;
constexpr uint32_t kXRMaxNegative = 0xFFFFFF - kXRNegativeOffset;  // 6,777,215
}  // namespace

double ReadXRFloat(const uint8_t* p) {
  // A check byte that does not match the other four bytes makes the whole value read 0.
  if ((p[0] ^ p[1] ^ p[2] ^ p[3]) != p[4]) return 0;
  const uint32_t number = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
  const double hundredths = p[3] / 100.0;
  // A number of at least the offset encodes a negative value, with the hundredths added to the
  // magnitude before the sign is applied.
  if (number >= kXRNegativeOffset) return -((number - kXRNegativeOffset) + hundredths);
  return number + hundredths;
}

bool WriteXRFloat(uint8_t* p, double value) {
  if (!std::isfinite(value)) return false;
  const double magnitude = std::fabs(value);
  const double whole = std::trunc(magnitude);
  const bool negative = value < 0;
  // Bounds the whole part before the offset is added, so number always fits the 24 bits written
  // below.
  if (whole > (negative ? kXRMaxNegative : kXRNegativeOffset - 1)) return false;
  // Halves to even: the default rounding mode of nearbyint.
  const double hundredths = std::nearbyint((magnitude - whole) * 100);
  // For -0.5: 10,000,000 gives 80 96 98, and the hundredths 50 give 32. The check byte is
  // 80^96^98^32 = BC.
  const uint32_t number = static_cast<uint32_t>(whole) + (negative ? kXRNegativeOffset : 0);
  p[0] = static_cast<uint8_t>(number);
  p[1] = static_cast<uint8_t>(number >> 8);
  p[2] = static_cast<uint8_t>(number >> 16);
  p[3] = static_cast<uint8_t>(hundredths);
  // The check byte covers bytes 0 to 3, which is what ReadXRFloat compares against.
  p[4] = static_cast<uint8_t>(p[0] ^ p[1] ^ p[2] ^ p[3]);
  return true;
}

}  // namespace stored_form
