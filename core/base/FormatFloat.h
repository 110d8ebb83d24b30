// Number patterns of the system's original platform (FormatFloat), with the
// decimal and thousand separators of a TFormatSettings, never of the locale.
//
// A pattern holds up to three sections separated by ";": the first formats
// positive values (and every value when it stands alone, a "-" then marking a
// negative one), the second negative values (their absolute value, no sign
// added), the third zero. An empty second or third section means the first.
// Within a section:
//
//   0     a digit placeholder that always shows a digit (a "0" when the
//         number has none there)
//   #     a digit placeholder that shows a digit only when the number has one
//         there (no leading zeros before the point, no trailing zeros after it)
//   .     the decimal separator (the first "." of the section; further ones
//         are ignored); it is left out when no digit follows it
//   ,     thousand separators between groups of three integer digits
//   'x' "x"  literal text
//
// Everything else is copied as it stands. The number of placeholders after
// the point is the number of decimals the value is rounded to (half away
// from zero, on its 15 significant digits, as FloatToStr takes a double);
// the "0" placeholders after the point give the decimals always shown.
// Integer digits beyond the placeholders are all shown. The exponent forms
// ("E+00") are not supported: "E" is copied as a literal. An empty pattern
// gives the general format, which FloatToStr uses: 15 significant digits
// without trailing zeros, the exponent form ("1,5E20") for very large and
// very small values. NaN and
// infinities give "NAN", "INF" and "-INF". A zero result has no sign.
//
// Examples (point as decimal separator): "##########0.0###########" gives
// "5.0" for 5, "1.2345" for 1.2345, "-0.5" for -0.5; "#,##0.00" gives
// "1,234.50" for 1234.5; "0.00;(0.00)" gives "(3.10)" for -3.1.
#pragma once

#include "core/base/FormatSettings.h"
#include "core/text/text.h"

String FormatFloat(StringView format, double value, const TFormatSettings& settings);
// With the process-wide FormatSettings().
String FormatFloat(StringView format, double value);
