/*
 * Gives each field kind's native buffer size and converts between the system's date-times and the
 * native day-number and millisecond forms.
 */
#include "dataset/framework/NativeBuffer.h"

#include <cmath>

int32_t NativeDataSize(TFieldType type, int32_t size) {
  switch (type) {
    // One byte more for the terminating zero; the wide form doubles that, e.g. Size 20 takes 42
    // bytes.
    case ftString: return size + 1;
    case ftWideString: return (size + 1) * 2;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return 4;
    case ftLargeint:
    case ftFloat:
    case ftDateTime: return 8;
    case ftUnknown:
    case ftBlob:
    case ftMemo:
    case ftWideMemo: return 0;
  }
  return 0;
}

int32_t DateTimeToNativeDate(TDateTime value) { return kDateDelta + static_cast<int32_t>(std::trunc(value)); }

TDateTime NativeDateToDateTime(int32_t day) { return static_cast<TDateTime>(day) - kDateDelta; }

bool IsValidNativeDate(int32_t day) { return day >= 1 && day <= kMaxNativeDate; }

double DateTimeToNativeDateTime(TDateTime value) {
  const double days = std::trunc(value);
  // The fraction counts as a positive time of day: -1.25 gives days -1 and 21,600,000 ms, so
  // (693593) * 86,400,000 + 21,600,000.
  const double time = std::round(std::fabs(value - days) * kMSecsPerDay);
  return (days + kDateDelta) * kMSecsPerDay + time;
}

TDateTime NativeDateTimeToDateTime(double msecs) {
  const double whole = std::round(msecs);
  const double day = std::floor(whole / kMSecsPerDay);
  const double time = whole - day * kMSecsPerDay;
  const double days = day - kDateDelta;
  // Negative system days take the time as a subtraction: day 693593 plus 21,600,000 ms gives -1 -
  // 0.25 = -1.25.
  return days >= 0 ? days + time / kMSecsPerDay : days - time / kMSecsPerDay;
}
