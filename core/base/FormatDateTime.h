// Date-time patterns and the process-wide format settings.
//
// The system formats dates and times with the pattern language of its
// original platform (FormatDateTime): letters stand for parts of the date or
// time, everything else is copied. The letters are matched without regard to
// case; a run of the same character (exactly the same, so "Mm" is two runs)
// is one piece:
//
//   y, yy      year, two digits          yyy, yyyy  year, four digits
//   m, mm      month (or minute directly after an hour piece), 1 or 2 digits
//   mmm, mmmm  short / long month name
//   d, dd      day, 1 or 2 digits        ddd, dddd  short / long day name
//   ddddd      short date format         dddddd     long date format
//   h, hh      hour (12-hour clock when an am/pm piece follows)
//   n, nn      minute                    s, ss      second
//   z, zzz     millisecond (1 or 3 digits)
//   t, tt      short / long time format  c          short date, then the long
//                                                    time unless it is 00:00:00
//   am/pm, a/p the half of the day, as written; ampm  TimeAMString/TimePMString
//   aaa, aaaa  short / long day name
//   /          the date separator        :          the time separator
//   '...' "..." literal text
//
// "m" counts as minute when the letter piece before it (the last piece made
// of letters, literal characters in between do not count) was an hour, so
// "hh:mm" is hour and minute and "yyyy.mm.dd" year, month and day.
//
// The date and time part of the format settings (names, patterns,
// separators) are fixed German defaults (short date "dd.mm.yyyy"), never read
// from the Linux locale: the programs are German, and log files and reports
// must not change with the machine they run on. Tests may change the
// process-wide settings.
#pragma once

#include <array>
#include <cstdint>

#include "core/base/DateUtils.h"
#include "core/text/text.h"

struct TDateTimeFormatSettings {
  char16_t DateSeparator = u'.';
  char16_t TimeSeparator = u':';
  String ShortDateFormat;
  String LongDateFormat;
  String TimeAMString;
  String TimePMString;
  String ShortTimeFormat;
  String LongTimeFormat;
  std::array<String, 12> ShortMonthNames;
  std::array<String, 12> LongMonthNames;
  std::array<String, 7> ShortDayNames;  // [0] is Sunday
  std::array<String, 7> LongDayNames;
  uint16_t TwoDigitYearCenturyWindow = 50;
};

// The German defaults.
const TDateTimeFormatSettings& GermanDateTimeFormatSettings();

// The process-wide settings (German defaults until changed).
TDateTimeFormatSettings& DateTimeFormatSettings();

// 1 (Sunday) to 7 (Saturday).
int32_t DayOfWeek(TDateTime value);

// The value formatted by the pattern; an empty pattern means "c".
String FormatDateTime(StringView pattern, TDateTime value);
String FormatDateTime(StringView pattern, TDateTime value, const TDateTimeFormatSettings& settings);
