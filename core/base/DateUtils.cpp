/*
 * Converts between TDateTime doubles and calendar parts. DecodeDateTime scales the value to whole
 * milliseconds, splits that into a day count and a time of day, and hands the days to the platform
 * calendar. TryEncodeDateTime checks every part and runs the same steps backwards, and
 * EncodeDateTime turns its false into EConvertError. FormatDateTimeSortable prints
 * DecodeDateTime's parts.
 */
#include "core/base/DateUtils.h"

#include <cmath>
#include <cstdio>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "platform/local_time.h"

namespace {

constexpr int64_t kMSecsPerDay = 86400000;

}  // namespace

bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DaysInMonth(int32_t year, int32_t month) {
  static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1 to 12 has 0 days, so TryEncodeDateTime rejects every day of it.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  // Rounded to the millisecond as a whole, so 23:59:59.9996 becomes the next day.
  const int64_t total = static_cast<int64_t>(std::nearbyint(value * static_cast<double>(kMSecsPerDay)));
  const int64_t days = total / kMSecsPerDay;  // towards zero
  int64_t ms = total % kMSecsPerDay;
  // Days are cut towards zero and the remainder's sign is dropped: -1.25 gives total -108000000,
  // days -1 and ms 21600000, that is 29 Dec 1899 06:00.
  if (ms < 0) ms = -ms;
  TDateTimeParts p;
  platform::CivilFromDays(days + platform::kDateTimeDayZero, &p.year, &p.month, &p.day);
  p.hour = static_cast<int32_t>(ms / 3600000);
  p.minute = static_cast<int32_t>(ms / 60000 % 60);
  p.second = static_cast<int32_t>(ms / 1000 % 60);
  p.millisecond = static_cast<int32_t>(ms % 1000);
  return p;
}

bool TryEncodeDateTime(const TDateTimeParts& p, TDateTime* value) {
  if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 || p.day > DaysInMonth(p.year, p.month))
    return false;
  if (p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59 ||
      p.millisecond < 0 || p.millisecond > 999)
    return false;
  const double days = static_cast<double>(platform::DaysFromCivil(p.year, p.month, p.day) - platform::kDateTimeDayZero);
  const double time =
      (((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.millisecond) / static_cast<double>(kMSecsPerDay);
  *value = days >= 0 ? days + time : days - time;
  return true;
}

TDateTime EncodeDateTime(const TDateTimeParts& parts) {
  TDateTime v = 0;
  if (!TryEncodeDateTime(parts, &v)) throw EConvertError(u"Invalid argument to date encode");
  return v;
}

String FormatDateTimeSortable(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%03d", p.year, p.month, p.day, p.hour, p.minute, p.second,
                p.millisecond);
  return AsciiToUnicode(buf);
}
