// The field kinds of the dataset framework.
//
// The dataset framework is the base that the datasets of this layer stand on
// (the system was written against a platform framework that this machine
// does not have). A field kind says which native buffer form a field's value
// takes between a dataset and its fields (NativeBuffer.h), and how the field
// is presented (text, number, date, blob). Only the kinds the layer uses are
// here; their order is not stored anywhere.
#pragma once

#include <cstdint>

#include "core/text/text.h"

enum TFieldType : uint8_t {
  ftUnknown,
  ftString,      // 8-bit text of at most Size characters
  ftSmallint,    // 16-bit signed integer
  ftInteger,     // 32-bit signed integer
  ftWord,        // 16-bit unsigned integer
  ftBoolean,     // 16-bit, 0 = false, anything else true
  ftFloat,       // double
  ftDate,        // day number (1 Jan 0001 = 1)
  ftTime,        // milliseconds since midnight
  ftDateTime,    // milliseconds since 1 Jan 0001 00:00, counted as the day number times a day
  ftAutoInc,     // 32-bit signed integer numbered by the dataset
  ftBlob,        // raw bytes, read and written through blob access
  ftMemo,        // 8-bit text, read and written through blob access
  ftWideString,  // UTF-16 text of at most Size characters
  ftLargeint,    // 64-bit signed integer
  ftWideMemo,    // UTF-16 text, read and written through blob access
};

// "ftString" ... (for messages and test output).
const char* FieldTypeName(TFieldType type);

// Blob kinds have no field buffer: their values go through blob access.
bool IsBlobFieldType(TFieldType type);
