/*
 * Gives numeric and date-time fields their formatted text and the numeric range check, and maps a
 * field kind to a new field object of its class. Each GetText falls back to the base field's text
 * when no format applies or the value is null.
 */
#include "dataset/framework/FieldClasses.h"

#include "core/base/FormatDateTime.h"
#include "core/base/FormatFloat.h"
#include "dataset/framework/EDatabaseError.h"

String TNumericField::GetText(bool DisplayText) {
  // The display text, and the edit text when no edit format is set, use DisplayFormat; e.g.
  // DisplayText false with EditFormat empty still picks DisplayFormat.
  const String& format = DisplayText || FEditFormat.empty() ? FDisplayFormat : FEditFormat;
  if (format.empty() || IsNull()) return TField::GetText(DisplayText);
  return FormatFloat(format, AsFloat());
}

void TNumericField::CheckRange(double Value) {
  // Both bounds at 0 mean no range, so any value passes; MinValue -5 with MaxValue 0 is a range
  // and rejects 1.
  if (FMinValue == 0 && FMaxValue == 0) return;
  if (Value < FMinValue || Value > FMaxValue) RangeError();
}

String TDateTimeField::GetText(bool DisplayText) {
  // The edit text of a date-time never uses DisplayFormat: it is the base field's text.
  if (!DisplayText || FDisplayFormat.empty() || IsNull()) return TField::GetText(DisplayText);
  return FormatDateTime(FDisplayFormat, AsDateTime());
}

std::unique_ptr<TField> CreateDefaultField(TFieldType DataType, const String& FieldName, int32_t Size,
                                           bool Required) {
  switch (DataType) {
    case ftString: return std::make_unique<TStringField>(FieldName, Size, Required);
    case ftWideString: return std::make_unique<TWideStringField>(FieldName, Size, Required);
    case ftSmallint: return std::make_unique<TSmallintField>(FieldName, Required);
    case ftInteger: return std::make_unique<TIntegerField>(FieldName, Required);
    case ftWord: return std::make_unique<TWordField>(FieldName, Required);
    case ftAutoInc: return std::make_unique<TAutoIncField>(FieldName, Required);
    case ftLargeint: return std::make_unique<TLargeintField>(FieldName, Required);
    case ftFloat: return std::make_unique<TFloatField>(FieldName, Required);
    case ftBoolean: return std::make_unique<TBooleanField>(FieldName, Required);
    case ftDate: return std::make_unique<TDateField>(FieldName, Required);
    case ftTime: return std::make_unique<TTimeField>(FieldName, Required);
    case ftDateTime: return std::make_unique<TDateTimeField>(FieldName, Required);
    case ftBlob: return std::make_unique<TBlobField>(FieldName, Size, Required);
    case ftMemo: return std::make_unique<TMemoField>(FieldName, Size, Required);
    case ftWideMemo: return std::make_unique<TWideMemoField>(FieldName, Size, Required);
    case ftUnknown: break;
  }
  // Reached for ftUnknown and for any value outside the enumeration; DatabaseErrorFmt never
  // returns, so no field is returned here.
  DatabaseErrorFmt(SFieldTypeMismatch, FieldName);
}
