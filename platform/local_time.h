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

}  // namespace platform
