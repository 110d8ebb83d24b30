// Date helpers: two-digit years, dotted dates, date stamps.
//
// Dates are read with the process-wide date-time settings
// (core/base/FormatDateTime.h: German, short date "dd.mm.yyyy", separator
// ".", two-digit-year window 50). The century rule for a two-digit year is
// the sliding window of those settings:
//
//   with window w > 0 and the current year Y, a year yy of one or two digits
//   becomes the year in [Y - w, Y - w + 99] whose last two digits are yy
//   (in 2025 with w = 50: 75..99 -> 1975..1999, 00..74 -> 2000..2074);
//   with w = 0 it is yy in the current century.
//
// NormalizeDateText has a fixed rule of its own (below 30 -> 20yy, below 100
// -> 19yy) that does not depend on the settings or the date.
#pragma once

#include <cstdint>

#include "core/base/DateUtils.h"
#include "core/base/FormatDateTime.h"
#include "core/text/text.h"

// The century rule above for a year read with `digits` digits (more than two
// digits: the year as written).
int32_t ExpandTwoDigitYear(int32_t year, int32_t digits, int32_t window, int32_t current_year);

// StrToDate: a date as the short date format orders it (day, month, year for
// "dd.mm.yyyy"), the numbers separated by the date separator, blanks allowed
// around them; without a year the current year. TryStrToDate answers false,
// StrToDate raises EConvertError "'<text>' is not a valid date".
bool TryStrToDate(StringView text, TDateTime& value, const TDateTimeFormatSettings& settings);
bool TryStrToDate(StringView text, TDateTime& value);
TDateTime StrToDate(StringView text);

// The four-digit year of "1.1." + yy read as a date ("29" -> "2029" in
// 2025); a text the date format does not accept raises EConvertError.
String YearWithCentury(const String& yy);

// s holds three numbers separated by "." (day, month, year): when all three
// convert, s becomes day and month with at least two digits and the year
// (below 30: + 2000, below 100: + 1900), joined by ".", and true is answered;
// otherwise s stays and false is answered. No calendar check.
bool NormalizeDateText(String& s);

// A 14-character stamp "yyyymmddhhnnss" (parts that are missing or not
// numbers count as 0, so "yyyymmdd" is midnight); an impossible date or time
// raises EConvertError.
TDateTime StampToDateTime(const String& text);

// "yyyymmdd".
String DateToYmd(TDateTime date);

// The current local date-time.
TDateTime Now();
