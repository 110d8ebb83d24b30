// The native buffer forms of the dataset framework: how a field's value lies
// in the buffer that a dataset and its field objects hand each other
// (GetFieldData / SetFieldData, and the record layout's GetNativeFld /
// SetNativeFld). Values are in host byte order (little-endian here).
//
//   kind          bytes             form
//   ftString      Size + 1          8-bit Windows-1252 text, zero-terminated
//   ftWideString  (Size + 1) * 2    UTF-16 text, zero-terminated
//   ftSmallint    2                 int16
//   ftWord        2                 uint16
//   ftBoolean     2                 int16, 0 false, else true
//   ftInteger     4                 int32
//   ftAutoInc     4                 int32
//   ftLargeint    8                 int64
//   ftFloat       8                 double
//   ftDate        4                 int32 day number: 1 Jan 0001 is day 1,
//                                   30 Dec 1899 day 693594, 29 Feb 2024 day 738945
//   ftTime        4                 int32 milliseconds since midnight
//   ftDateTime    8                 double: day number * 86,400,000 + the
//                                   milliseconds of the day (whole numbers)
//   ftMemo, ftWideMemo, ftBlob      no field buffer (blob access)
//
// The system's own date-times (core/base/DateUtils.h) are days since
// 30 Dec 1899 with the time of day as the fraction (before that date the
// fraction still counts forwards from midnight: -1.25 is 29 Dec 1899 06:00).
// The functions below convert between the two.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/base/DateUtils.h"
#include "dataset/framework/FieldType.h"

constexpr int32_t kDateDelta = 693594;          // the day number of 30 Dec 1899
constexpr int32_t kMaxNativeDate = 3652059;     // 31 Dec 9999
constexpr double kMSecsPerDay = 86400000.0;

// Bytes of the native buffer of a field of this kind and size (0 for the
// blob kinds and ftUnknown).
int32_t NativeDataSize(TFieldType type, int32_t size);

// Date-time <-> day number (the time of day is dropped).
int32_t DateTimeToNativeDate(TDateTime value);
TDateTime NativeDateToDateTime(int32_t day);
// 1 .. 31 Dec 9999.
bool IsValidNativeDate(int32_t day);

// Date-time <-> the ftDateTime form. The milliseconds of the day are rounded
// to whole numbers. NativeDateTimeToDateTime rounds its argument first.
double DateTimeToNativeDateTime(TDateTime value);
TDateTime NativeDateTimeToDateTime(double msecs);

// Reads or writes a value of type T at an unaligned address.
template <typename T>
T ReadNative(const void* buffer) {
  T value;
  std::memcpy(&value, buffer, sizeof value);
  return value;
}
template <typename T>
void WriteNative(void* buffer, T value) {
  std::memcpy(buffer, &value, sizeof value);
}
