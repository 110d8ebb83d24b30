#include "platform/local_time.h"

#include <time.h>

#include <cmath>

namespace platform {

namespace {

// Days from 1 Jan 1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// 30 Dec 1899 counted from 1 Jan 1970.
const int64_t kEpochShift = -25569;

}  // namespace

double UnixTimeToLocalDateTime(int64_t seconds, int64_t nanoseconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) return 0.0;
  int64_t days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) - kEpochShift;
  double day_seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + nanoseconds / 1e9;
  return static_cast<double>(days) + day_seconds / 86400.0;
}

void LocalDateTimeToUnixTime(double date_time, int64_t* seconds, int64_t* nanoseconds) {
  double days = std::floor(date_time);
  double fraction_ms = std::round((date_time - days) * 86400000.0);
  int64_t day_number = static_cast<int64_t>(days) + kEpochShift;  // days since 1970, local
  // Civil date of day_number (inverse of DaysFromCivil).
  int64_t z = day_number + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  struct tm local = {};
  local.tm_year = static_cast<int>(y - 1900);
  local.tm_mon = static_cast<int>(m) - 1;
  local.tm_mday = static_cast<int>(d);
  int64_t ms = static_cast<int64_t>(fraction_ms);
  local.tm_hour = static_cast<int>(ms / 3600000);
  local.tm_min = static_cast<int>(ms / 60000 % 60);
  local.tm_sec = static_cast<int>(ms / 1000 % 60);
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
