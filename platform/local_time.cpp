/*
 * Converts between POSIX times and local date-times counted in days from 30 Dec 1899. The
 * conversion passes through a proleptic Gregorian day count from 1 Jan 1970 and uses the C
 * library's local zone (localtime_r one way, mktime the other).
 */
#include "platform/local_time.h"

#include <time.h>

#include <cmath>

namespace platform {

// H. Hinnant's algorithms.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from 1 March, so the leap day ends the year. Example, 1 Jan 1970: y 1969,
  // era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int32_t* year, int32_t* month, int32_t* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  *year = static_cast<int32_t>(y + (m <= 2));
  *month = static_cast<int32_t>(m);
  *day = static_cast<int32_t>(d);
}

double UnixTimeToLocalDateTime(int64_t seconds, int64_t nanoseconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) return 0.0;
  // Moves the day count to the date-time's day 0: 1 Jan 1970 gives 0 - (-25569) = 25569.
  int64_t days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) - kDateTimeDayZero;
  double day_seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + nanoseconds / 1e9;
  return static_cast<double>(days) + day_seconds / 86400.0;
}

void LocalDateTimeToUnixTime(double date_time, int64_t* seconds, int64_t* nanoseconds) {
  double days = std::floor(date_time);
  // The floor keeps the fraction in [0,1) before day 0 (-0.25 is 29 Dec 1899 18:00). A fraction
  // that rounds to 86400000 ms gives hour 24, which mktime carries into the next day.
  double fraction_ms = std::round((date_time - days) * 86400000.0);
  int32_t y = 0, m = 0, d = 0;
  CivilFromDays(static_cast<int64_t>(days) + kDateTimeDayZero, &y, &m, &d);
  struct tm local = {};
  local.tm_year = y - 1900;
  local.tm_mon = m - 1;
  local.tm_mday = d;
  int64_t ms = static_cast<int64_t>(fraction_ms);
  local.tm_hour = static_cast<int>(ms / 3600000);
  local.tm_min = static_cast<int>(ms / 60000 % 60);
  local.tm_sec = static_cast<int>(ms / 1000 % 60);
  // -1 lets mktime decide whether daylight saving applies.
  local.tm_isdst = -1;
  *seconds = static_cast<int64_t>(mktime(&local));
  *nanoseconds = (ms % 1000) * 1000000;
}

double LocalNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return UnixTimeToLocalDateTime(ts.tv_sec, ts.tv_nsec);
}

}  // namespace platform
