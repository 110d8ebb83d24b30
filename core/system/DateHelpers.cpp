/*
 * Parses and formats dates. TryStrToDate scans up to three numbers with the date separator, orders
 * them by the first d, m or y letter of the short date format, and completes the year with
 * ExpandTwoDigitYear or the current year. StrToDate and YearWithCentury build on it and raise on
 * failure. NormalizeDateText, StampToDateTime and DateToYmd are independent fixed-format helpers.
 */
#include "core/system/DateHelpers.h"

#include "core/base/Exception.h"
#include "core/strings/Conversions.h"
#include "core/strings/Tokens.h"
#include "platform/local_time.h"

namespace {

int32_t CurrentYear() { return DecodeDateTime(Now()).year; }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

void SkipBlanks(StringView text, size_t& pos) {
  while (pos < text.size() && text[pos] == u' ') ++pos;
}

// Up to four digits; false when there is none.
bool ScanNumber(StringView text, size_t& pos, int32_t& value, int32_t& digits) {
  SkipBlanks(text, pos);
  value = 0;
  digits = 0;
  // Stops at four digits, so "12345" reads 1234 and leaves the 5, which then fails the separator
  // or end-of-text check.
  while (pos < text.size() && IsDigit(text[pos]) && digits < 4) {
    value = value * 10 + (text[pos] - u'0');
    ++digits;
    ++pos;
  }
  return digits > 0;
}

bool ScanSeparator(StringView text, size_t& pos, char16_t separator) {
  SkipBlanks(text, pos);
  if (pos < text.size() && text[pos] == separator) {
    ++pos;
    return true;
  }
  return false;
}

enum class DateOrder { kDMY, kMDY, kYMD };

// The first of the letters d, m or y decides; a format with none of them counts as month first.
DateOrder OrderOf(StringView format) {
  for (char16_t c : format) {
    switch (c) {
      case u'd': case u'D': return DateOrder::kDMY;
      case u'm': case u'M': return DateOrder::kMDY;
      case u'y': case u'Y': return DateOrder::kYMD;
      default: break;
    }
  }
  return DateOrder::kMDY;
}

String TwoDigits(int32_t value) {
  String text = IntToString(value);
  if (text.size() < 2) text.insert(text.begin(), u'0');
  return text;
}

}  // namespace

int32_t ExpandTwoDigitYear(int32_t year, int32_t digits, int32_t window, int32_t current_year) {
  // Three or four digits are taken as written, so "0025" is the year 25.
  if (digits > 2) return year;
  // With window 0 or less, 25 read in 2025 becomes 2025.
  if (window <= 0) return year + current_year / 100 * 100;
  // Worked number with Y = 2025 and w = 30: base is 1995, so 99 becomes 1999, while 94 becomes
  // 1994 and then, being below base, 2094.
  int32_t base = current_year - window;
  year += base / 100 * 100;
  if (year < base) year += 100;
  return year;
}

bool TryStrToDate(StringView text, TDateTime& value, const TDateTimeFormatSettings& settings) {
  size_t pos = 0;
  int32_t n[3] = {0, 0, 0}, len[3] = {0, 0, 0};
  if (!ScanNumber(text, pos, n[0], len[0]) || !ScanSeparator(text, pos, settings.DateSeparator) ||
      !ScanNumber(text, pos, n[1], len[1]))
    return false;
  int32_t count = 2;
  if (ScanSeparator(text, pos, settings.DateSeparator)) {
    if (!ScanNumber(text, pos, n[2], len[2])) return false;
    count = 3;
  }
  SkipBlanks(text, pos);
  // Anything other than blanks after the last number rejects the text.
  if (pos != text.size()) return false;

  TDateTimeParts parts;
  int32_t year = 0, year_digits = 4;
  switch (OrderOf(settings.ShortDateFormat)) {
    case DateOrder::kDMY:
      parts.day = n[0], parts.month = n[1];
      if (count == 3) year = n[2], year_digits = len[2];
      break;
    case DateOrder::kMDY:
      parts.month = n[0], parts.day = n[1];
      if (count == 3) year = n[2], year_digits = len[2];
      break;
    case DateOrder::kYMD:
      // In year-first order a text of only two numbers is read as month and day.
      if (count == 3) year = n[0], year_digits = len[0], parts.month = n[1], parts.day = n[2];
      else parts.month = n[0], parts.day = n[1];
      break;
  }
  int32_t current_year = CurrentYear();
  // A text with two numbers takes the current year as it is, with no window applied.
  parts.year = count == 3 ? ExpandTwoDigitYear(year, year_digits, settings.TwoDigitYearCenturyWindow, current_year)
                          : current_year;
  return TryEncodeDateTime(parts, &value);
}

bool TryStrToDate(StringView text, TDateTime& value) { return TryStrToDate(text, value, DateTimeFormatSettings()); }

TDateTime StrToDate(StringView text) {
  TDateTime value = 0;
  if (!TryStrToDate(text, value)) throw EConvertError(u"'" + String(text) + u"' is not a valid date");
  return value;
}

// Day and month are both 1, so the year's place depends only on the settings' order and separator.
String YearWithCentury(const String& yy) { return FormatDateTime(u"yyyy", StrToDate(u"1.1." + yy)); }

bool NormalizeDateText(String& s) {
  int32_t pos = 1;
  int32_t day = 0, month = 0, year = 0;
  // Only three tokens are read; anything after a third "." is ignored.
  String day_text = GetToken(s, pos, u'.');
  String month_text = GetToken(s, pos, u'.');
  String year_text = GetToken(s, pos, u'.');
  if (!TryStrToInt(day_text, day) || !TryStrToInt(month_text, month) || !TryStrToInt(year_text, year)) return false;
  // For example "1.2.5" becomes "01.02.2005" and "3.4.75" becomes "03.04.1975".
  if (year < 30) year += 2000;
  else if (year < 100) year += 1900;
  s = TwoDigits(day) + u"." + TwoDigits(month) + u"." + IntToString(year);
  return true;
}

TDateTime StampToDateTime(const String& text) {
  auto part = [&text](size_t from, size_t count) -> int32_t {
    // A part that starts beyond the end of the stamp counts as 0, so "20250102" gives midnight.
    if (from >= text.size()) return 0;
    return StrToIntZero(StringView(text).substr(from, count));
  };
  TDateTimeParts parts;
  parts.year = part(0, 4);
  parts.month = part(4, 2);
  parts.day = part(6, 2);
  parts.hour = part(8, 2);
  parts.minute = part(10, 2);
  parts.second = part(12, 2);
  parts.millisecond = 0;
  return EncodeDateTime(parts);
}

String DateToYmd(TDateTime date) { return FormatDateTime(u"yyyymmdd", date); }

TDateTime Now() { return platform::LocalNow(); }
