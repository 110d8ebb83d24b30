/*
 * Checks FormatFloat against a table of pattern, value and expected text, always with explicit
 * TFormatSettings. PointSettings fixes '.' as the decimal and ',' as the thousands separator, so
 * the expected strings do not depend on the machine, and Fmt turns the result into UTF-8 for
 * comparison. A second test passes other settings and covers the empty pattern, NaN and infinity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/base/FormatFloat.h"
#include "core/strings/Conversions.h"
#include "core/text/codec.h"

namespace {

TFormatSettings PointSettings() {
  TFormatSettings s;
  s.DecimalSeparator = u'.';
  s.ThousandSeparator = u',';
  return s;
}

std::string Fmt(const char16_t* pattern, double value) {
  return UnicodeToUtf8(FormatFloat(pattern, value, PointSettings()));
}

struct Case {
  const char16_t* pattern;
  double value;
  const char* expected;
};

TEST(FormatFloat, PatternTable) {
  // The field pattern allows twelve decimals, so 1e-13 rounds to zero and prints "0.0". In the
  // three-section cases, 0.01 rounds to 0.0 under the first section and so takes the zero section
  // ("null"). An empty negative section falls back to the first section with a minus sign.
  const Case cases[] = {
      // The field pattern of the text field files.
      {u"##########0.0###########", 5, "5.0"},
      {u"##########0.0###########", 1.2345, "1.2345"},
      {u"##########0.0###########", -0.5, "-0.5"},
      {u"##########0.0###########", 0, "0.0"},
      {u"##########0.0###########", 1234567.1, "1234567.1"},
      {u"##########0.0###########", 0.1, "0.1"},
      {u"##########0.0###########", 1e-13, "0.0"},
      {u"##########0.0###########", 123456789012345.0, "123456789012345.0"},
      // Digits beyond the placeholders all show; '0' pads, '#' does not.
      {u"0", 12345, "12345"},
      {u"000", 7, "007"},
      {u"#", 0, ""},
      {u"#.##", 0.5, ".5"},
      {u"0.##", 1, "1"},
      {u"0.00", 2.345, "2.35"},   // half away from zero on the decimal digits
      {u"0.00", -2.345, "-2.35"},
      {u"0.0", -0.01, "0.0"},     // a zero result has no sign
      {u"0", 0.5, "1"},
      {u"0", 1e20, "100000000000000000000"},
      // Thousand separators, literals, sections.
      {u"#,##0.00", 1234.5, "1,234.50"},
      {u"#,##0", 1234567, "1,234,567"},
      {u"#,##0", 123, "123"},
      {u"0.00 'EUR'", 3, "3.00 EUR"},
      {u"\"x\"0", -5, "x-5"},
      {u"0.00;(0.00)", -3.1, "(3.10)"},
      {u"0.00;(0.00)", 3.1, "3.10"},
      {u"0.0;-0.0;'null'", 0.01, "null"},
      {u"0.0;;'null'", -2, "-2.0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Fmt(c.pattern, c.value), c.expected) << UnicodeToUtf8(c.pattern) << " " << c.value;
}

TEST(FormatFloat, SeparatorsComeFromTheSettingsNeverFromTheLocale) {
  TFormatSettings german;  // decimal ",", thousands "."
  EXPECT_EQ(UnicodeToUtf8(FormatFloat(u"#,##0.00", 1234.5, german)), "1.234,50");
  // An empty pattern gives the general format rather than an empty string.
  EXPECT_EQ(UnicodeToUtf8(FormatFloat(u"", 2.5, PointSettings())), "2.5");
  // NaN and infinity print as fixed words whatever the pattern.
  EXPECT_EQ(UnicodeToUtf8(FormatFloat(u"0", NAN, german)), "NAN");
  EXPECT_EQ(UnicodeToUtf8(FormatFloat(u"0", -INFINITY, german)), "-INF");
  // The general format is FloatToStr's.
  EXPECT_EQ(FormatFloat(u"", 1.5e20, german), FloatToStr(1.5e20));
  EXPECT_EQ(UnicodeToUtf8(FormatFloat(u"", 1.5e20, german)), "1,5E20");
}

}  // namespace
