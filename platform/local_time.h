// Local time as the system counts it: a date-time is a double of days since
// 30 December 1899 00:00 (the fraction is the time of day), in the local time
// zone, as Windows file times appear after FileTimeToLocalFileTime.
#pragma once

#include <cstdint>

namespace platform {

// The local date-time of a POSIX time (seconds and nanoseconds since 1970 UTC).
double UnixTimeToLocalDateTime(int64_t seconds, int64_t nanoseconds);

// The POSIX time of a local date-time (the inverse of the above, to the
// second's fraction); used to set file times.
void LocalDateTimeToUnixTime(double date_time, int64_t* seconds, int64_t* nanoseconds);

// Now, as a local date-time.
double LocalNow();

// The civil calendar under the date-time (proleptic Gregorian, any year):
// the day number of a date counted from 1 Jan 1970, and back.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
void CivilFromDays(int64_t days, int32_t* year, int32_t* month, int32_t* day);

// 30 Dec 1899, the date-time's day 0, counted from 1 Jan 1970.
constexpr int64_t kDateTimeDayZero = -25569;

}  // namespace platform
