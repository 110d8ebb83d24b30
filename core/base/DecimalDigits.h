// The decimal digits of a double, shared by the number formats of the core
// (FloatToStr, FormatFixed, FormatFloat): one place that turns a binary
// double into decimal digits and rounds them, never through the locale.
#pragma once

#include <string>

// The decimal digits of |value| to 17 significant digits ("d1d2...d17") and
// the decimal exponent of the first digit (|value| = d1.d2d3... * 10^exponent).
// value must be finite and not 0.
void DecimalDigits(double value, std::string& digits, int& exponent);

// Rounds a digit string half away from zero to keep `keep` digits; a carry
// may add a leading digit (exponent then grows by one). A negative keep gives
// "0"; a keep beyond the digits changes nothing.
void RoundDigits(std::string& digits, int& exponent, int keep);
