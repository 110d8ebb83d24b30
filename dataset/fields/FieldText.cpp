/*
 * Converts field values to and from display text using the system's fixed format settings rather
 * than the machine's locale. The readers answer false instead of throwing, so the caller decides
 * how bad input is reported.
 */
#include "dataset/fields/FieldText.h"

#include <cmath>

#include "core/base/FormatDateTime.h"
#include "core/base/FormatSettings.h"
#include "core/strings/Conversions.h"
#include "core/strings/TextEdit.h"
#include "core/system/DateHelpers.h"

namespace field_text {

String FloatText(double value) {
  String text = FloatToStrFixed(20, 10, false, value);
  const size_t point = text.find(u'.');
  // FloatToStrFixed writes a point, so the first point is swapped for the settings' separator.
  if (point != String::npos) text[point] = FormatSettings().DecimalSeparator;
  return text;
}

bool TextToFloat(StringView text, double& value) {
  const char16_t separator = FormatSettings().DecimalSeparator;
  String s(text);
  // While the separator is another character, a literal point is refused, because after the swap
  // below TryStrToFloat would take it as the decimal point.
  if (separator != u'.') {
    if (s.find(u'.') != String::npos) return false;
    const size_t at = s.find(separator);
    if (at != String::npos) s[at] = u'.';
  }
  return TryStrToFloat(s, value);
}

String DateText(TDateTime value) { return FormatDateTime(u"ddddd", value); }

String DateTimeText(TDateTime value) { return FormatDateTime(u"c", value); }

namespace {

// "h:n[:s[.z]]" with the time separator; false when unreadable.
bool TextToTime(StringView text, TDateTime& value) {
  const char16_t sep = DateTimeFormatSettings().TimeSeparator;
  int32_t parts[4] = {0, 0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (count < 4) {
    const size_t start = i;
    int32_t v = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && i - start < 4) v = v * 10 + (text[i++] - u'0');
    if (i == start) return false;
    parts[count++] = v;
    if (i == text.size()) break;
    // The first two parts are followed by the time separator, the third by a point or the decimal
    // separator; a fifth part is refused by the length check below.
    const char16_t next = count < 3 ? sep : u'.';
    if (text[i] != next && !(count == 3 && text[i] == FormatSettings().DecimalSeparator)) return false;
    ++i;
  }
  // Hours and minutes are required: "12" alone fails here, and "12:" fails earlier because no
  // digit follows the separator.
  if (i != text.size() || count < 2) return false;
  TDateTimeParts t;
  t.hour = parts[0], t.minute = parts[1], t.second = parts[2], t.millisecond = parts[3];
  return TryEncodeDateTime(t, &value);
}

}  // namespace

bool TextToDateTime(StringView text, TDateTime& value) {
  const String s = TrimBlanksRight(TrimBlanksLeft(text));
  const size_t blank = s.find(u' ');
  TDateTime date = 0, time = 0;
  // A text without a blank is a date alone.
  if (blank == String::npos) return TryStrToDate(s, value);
  if (!TryStrToDate(StringView(s).substr(0, blank), date)) return false;
  if (!TextToTime(TrimBlanksLeft(StringView(s).substr(blank + 1)), time)) return false;
  // A negative day number is subtracted from, so the time fraction moves away from zero together
  // with the date part.
  value = date >= 0 ? date + time : date - time;
  return true;
}

}  // namespace field_text
