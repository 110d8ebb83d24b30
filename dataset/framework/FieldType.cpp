/*
 * Names each field kind for messages and test output, and tells which kinds keep their value
 * through blob access instead of a field buffer.
 */
#include "dataset/framework/FieldType.h"

const char* FieldTypeName(TFieldType type) {
  switch (type) {
    case ftUnknown: return "ftUnknown";
    case ftString: return "ftString";
    case ftSmallint: return "ftSmallint";
    case ftInteger: return "ftInteger";
    case ftWord: return "ftWord";
    case ftBoolean: return "ftBoolean";
    case ftFloat: return "ftFloat";
    case ftDate: return "ftDate";
    case ftTime: return "ftTime";
    case ftDateTime: return "ftDateTime";
    case ftAutoInc: return "ftAutoInc";
    case ftBlob: return "ftBlob";
    case ftMemo: return "ftMemo";
    case ftWideString: return "ftWideString";
    case ftLargeint: return "ftLargeint";
    case ftWideMemo: return "ftWideMemo";
  }
  // A value outside the enumeration, such as one cast from a stray byte, also reads as ftUnknown.
  return "ftUnknown";
}

bool IsBlobFieldType(TFieldType type) { return type == ftBlob || type == ftMemo || type == ftWideMemo; }
