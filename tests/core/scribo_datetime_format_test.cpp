// Date-time patterns with the fixed German settings.
#include <gtest/gtest.h>

#include "core/base/FormatDateTime.h"
#include "core/text/codec.h"

namespace {

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  TDateTimeParts p;
  p.year = y;
  p.month = mo;
  p.day = d;
  p.hour = h;
  p.minute = mi;
  p.second = s;
  p.millisecond = ms;
  return EncodeDateTime(p);
}

struct Row {
  const char* pattern;
  TDateTime value;
  const char* expected;  // UTF-8
};

}  // namespace

TEST(FormatDateTime, PatternTable) {
  const TDateTime morning = At(2024, 3, 1, 8, 15, 2, 120);  // a Friday
  const TDateTime evening = At(2024, 3, 1, 20, 5, 9, 7);
  const TDateTime midnight = At(2024, 12, 24);
  const Row rows[] = {
      {"yyyy.mm.dd hh:mm:ss:zzz", morning, "2024.03.01 08:15:02:120"},
      {"hh:nn", morning, "08:15"},
      {"dd.mm.yyyy hh:nn:ss ", morning, "01.03.2024 08:15:02 "},
      {"d.m.yy h:n:s", evening, "1.3.24 20:5:9"},
      {"h:m", morning, "8:15"},                  // m after an hour is the minute
      {"mm", morning, "03"},                     // else the month
      {"hh 'Uhr' mm", morning, "08 Uhr 15"},     // literals do not end the hour context
      {"HH:MM", morning, "08:15"},               // letters in any case
      {"dddd, d. mmmm yyyy", morning, "Freitag, 1. M\xC3\xA4rz 2024"},
      {"ddd mmm", morning, "Fr Mrz"},
      {"aaaa/aaa", morning, "Freitag.Fr"},
      {"yyyy/mm/dd", morning, "2024.03.01"},    // "/" is the date separator
      {"c", morning, "01.03.2024 08:15:02"},
      {"c", midnight, "24.12.2024"},            // no time at midnight
      {"", morning, "01.03.2024 08:15:02"},     // empty means "c"
      {"ddddd t", morning, "01.03.2024 08:15"},
      {"tt", evening, "20:05:09"},
      {"hh:nn am/pm", evening, "08:05 pm"},
      {"hh:nn AM/PM", morning, "08:15 AM"},
      {"h a/p", evening, "8 p"},
      {"z zzz zzzz", evening, "7 007 007"},
      {"\"yyyy\" 'mm'", morning, "yyyy mm"},
      {"x%_!", morning, "x%_!"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(UnicodeToUtf8(FormatDateTime(Utf8ToUnicode(row.pattern), row.value)), row.expected)
        << "pattern " << row.pattern;
  }
}

TEST(FormatDateTime, DayOfWeekAndSettings) {
  EXPECT_EQ(DayOfWeek(0), 7);  // 30 Dec 1899, Saturday
  EXPECT_EQ(DayOfWeek(1), 1);
  EXPECT_EQ(DayOfWeek(At(2024, 3, 1)), 6);
  EXPECT_EQ(DayOfWeek(-1.25), 6);  // 29 Dec 1899, 06:00, Friday

  TDateTimeFormatSettings english = GermanDateTimeFormatSettings();
  english.ShortDateFormat = u"mm/dd/yyyy";
  english.DateSeparator = u'/';
  english.LongTimeFormat = u"c";  // names itself: nesting stops
  EXPECT_EQ(FormatDateTime(u"ddddd", At(2024, 3, 1), english), u"03/01/2024");
  EXPECT_EQ(FormatDateTime(u"tt", At(2024, 3, 1, 1), english), u" ");  // two levels deep at most
  // The process-wide settings start German.
  EXPECT_EQ(DateTimeFormatSettings().ShortDateFormat, u"dd.mm.yyyy");
  EXPECT_EQ(DateTimeFormatSettings().LongMonthNames[2], u"M\u00E4rz");
}
