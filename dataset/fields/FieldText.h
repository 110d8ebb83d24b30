// Field values as text, through the fixed format settings of the system
// (core/base/FormatSettings.h: decimal separator ","; core/base/
// FormatDateTime.h: short date "dd.mm.yyyy", long time "hh:nn:ss"), never
// the locale of the machine.
#pragma once

#include "core/base/DateUtils.h"
#include "core/text/text.h"

namespace field_text {

// A float as fixed-point text of 20 characters with 10 decimals (blanks in
// front), the settings' decimal separator in place of the point.
String FloatText(double value);
// The decimal conversion: optional blanks, sign, digits with the settings'
// decimal separator, optional exponent. False for anything else (a point
// where the separator is another character included).
bool TextToFloat(StringView text, double& value);

// The short date format, and the short date followed by the long time
// unless the time is midnight.
String DateText(TDateTime value);
String DateTimeText(TDateTime value);
// A date in the short date format, optionally followed by a blank and a
// time "h:n[:s[.z]]" (the settings' time separator); false when unreadable.
bool TextToDateTime(StringView text, TDateTime& value);

}  // namespace field_text
