/*
 * Implements a value field's typed accessors over its string form: integers, doubles and booleans
 * are converted to and from text, and every store goes through SetAsString. That call trims
 * trailing blanks when EraseLastBlank is set, and calls doSetAsString and doChange only when the
 * text differs from the stored one.
 */
#include "core/values/cQELValueField.h"

#include "core/strings/Conversions.h"
#include "core/strings/TextEdit.h"

void cQELValueField::SetAsString(const String& value) {
  const String text = FEraseLastBlank ? TrimBlanksRight(value) : value;
  if (text == doGetAsString()) return;
  doSetAsString(text);
  doChange();
}

int32_t cQELValueField::AsInteger() const {
  int32_t v = 0;
  // Text that does not parse as an integer yields 0, as does an empty value.
  return TryStrToInt(AsString(), v) ? v : 0;
}

void cQELValueField::SetAsInteger(int32_t value) { SetAsString(IntToString(value)); }

double cQELValueField::AsDouble() const {
  double v = 0;
  return TryStrToFloat(AsString(), v) ? v : 0.0;
}

// Doubles are written in fixed notation through FloatToStrFixed, so reading them back may differ
// from the value stored.
void cQELValueField::SetAsDouble(double value) { SetAsString(FloatToStrFixed(5, 2, false, value)); }

void cQELValueField::SetAsBoolean(bool value) { SetAsString(value ? u"1" : u"0"); }

void cQELValueField::SetEraseLastBlank(bool value) {
  if (value == FEraseLastBlank) return;
  FEraseLastBlank = value;
  // Storing the current text again applies the new trimming at once.
  SetAsString(AsString());
}

cQELStrValueField::cQELStrValueField(const String& Value, bool EraseLastBlank) : cQELValueField(EraseLastBlank) {
  SetAsString(Value);
}
