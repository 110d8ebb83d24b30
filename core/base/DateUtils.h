// Date-time values of the system: a double of days since 30 Dec 1899 (the
// fraction is the time of day). Negative values count days before that date,
// with the time of day as the absolute value of the fraction.
#pragma once

#include <cstdint>

#include "core/text/text.h"

using TDateTime = double;

struct TDateTimeParts {
  int32_t year = 1899, month = 12, day = 30;
  int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Splits a date-time into its parts, rounded to the millisecond.
TDateTimeParts DecodeDateTime(TDateTime value);

// Builds a date-time; false when a part is out of range (month 13, 30 Feb,
// hour 24 ...).
bool TryEncodeDateTime(const TDateTimeParts& parts, TDateTime* value);
// The same; raises EConvertError for impossible values.
TDateTime EncodeDateTime(const TDateTimeParts& parts);

bool IsLeapYear(int32_t year);
int32_t DaysInMonth(int32_t year, int32_t month);

// "yyyymmddhhmmsszzz": 17 digits that sort like the date-times they show.
String FormatDateTimeSortable(TDateTime value);
