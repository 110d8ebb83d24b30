#include "core/base/FormatFloat.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/base/DecimalDigits.h"

namespace {

bool IsPlaceholder(char16_t c) { return c == u'0' || c == u'#'; }

// Splits the pattern into its sections at ";" outside quotes.
std::vector<String> Sections(StringView format) {
  std::vector<String> sections(1);
  char16_t quote = 0;
  for (char16_t c : format) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u';') {
      sections.emplace_back();
      continue;
    }
    sections.back() += c;
  }
  return sections;
}

// What a section asks for, found by one scan outside quotes.
struct SectionShape {
  int intPlaces = 0;     // placeholders before the point
  int minIntDigits = 0;  // placeholders from the first "0" before the point
  int minDecimals = 0;   // placeholders up to the last "0" after the point
  int maxDecimals = 0;   // placeholders after the point
  bool thousands = false;
};

SectionShape ShapeOf(StringView section) {
  SectionShape shape;
  bool afterPoint = false;
  bool zeroSeen = false;
  char16_t quote = 0;
  for (char16_t c : section) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'.') {
      afterPoint = true;
    } else if (c == u',' && !afterPoint) {
      shape.thousands = true;
    } else if (IsPlaceholder(c)) {
      if (afterPoint) {
        ++shape.maxDecimals;
        if (c == u'0') shape.minDecimals = shape.maxDecimals;
      } else {
        ++shape.intPlaces;
        if (c == u'0') zeroSeen = true;
        if (zeroSeen) ++shape.minIntDigits;
      }
    }
  }
  return shape;
}

// The integer and decimal digits of |value| rounded to `decimals` places
// (after rounding to 15 significant digits). Trailing decimal zeros beyond
// minDecimals are dropped; the integer digits have no leading zeros.
void Digits(double value, int decimals, int minDecimals, std::string& intDigits, std::string& decDigits) {
  intDigits.clear();
  decDigits.clear();
  if (value != 0) {
    std::string digits;
    int exponent = 0;
    DecimalDigits(value, digits, exponent);
    RoundDigits(digits, exponent, 15);
    RoundDigits(digits, exponent, exponent + 1 + decimals);
    auto digitAt = [&](int power) {  // the digit at 10^power
      const int idx = exponent - power;
      return idx >= 0 && idx < static_cast<int>(digits.size()) ? digits[idx] : '0';
    };
    for (int p = exponent; p >= 0; --p) intDigits += digitAt(p);
    for (int k = 1; k <= decimals; ++k) decDigits += digitAt(-k);
  } else {
    decDigits.assign(static_cast<size_t>(decimals), '0');
  }
  const size_t firstNonZero = intDigits.find_first_not_of('0');
  intDigits.erase(0, firstNonZero == std::string::npos ? intDigits.size() : firstNonZero);
  while (static_cast<int>(decDigits.size()) > minDecimals && decDigits.back() == '0') decDigits.pop_back();
}

String FormatSection(StringView section, double value, bool withMinus, const TFormatSettings& settings) {
  const SectionShape shape = ShapeOf(section);
  std::string intDigits, decDigits;
  Digits(value, shape.maxDecimals, shape.minDecimals, intDigits, decDigits);
  const bool isZero = intDigits.empty() && decDigits.find_first_not_of('0') == std::string::npos;
  if (static_cast<int>(intDigits.size()) < shape.minIntDigits)
    intDigits.insert(0, static_cast<size_t>(shape.minIntDigits) - intDigits.size(), '0');

  String out;
  bool signDone = !withMinus || isZero;
  auto sign = [&] {
    if (!signDone) out += u'-';
    signDone = true;
  };
  const int n = static_cast<int>(intDigits.size());
  // The integer placeholder with index j (from 0) shows digit j + excess;
  // the first one also shows the digits that have no placeholder.
  const int excess = n - shape.intPlaces;
  auto putIntDigit = [&](int idx) {
    out += static_cast<char16_t>(intDigits[idx]);
    const int rest = n - 1 - idx;
    if (shape.thousands && rest > 0 && rest % 3 == 0) out += settings.ThousandSeparator;
  };
  int intPlaceholder = 0;
  int decPlaceholder = 0;
  bool afterPoint = false;
  char16_t quote = 0;
  for (char16_t c : section) {
    if (quote != 0) {
      if (c == quote)
        quote = 0;
      else
        out += c;
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'.') {
      if (afterPoint) continue;
      afterPoint = true;
      if (shape.intPlaces == 0) {  // no integer placeholder: the integer digits go before the point
        sign();
        for (int i = 0; i < n; ++i) putIntDigit(i);
      }
      if (!decDigits.empty()) {
        sign();
        out += settings.DecimalSeparator;
      }
    } else if (c == u',') {
      // grouping is decided for the whole number, not here
    } else if (IsPlaceholder(c) && !afterPoint) {
      if (intPlaceholder == 0) {
        sign();
        for (int i = 0; i < excess; ++i) putIntDigit(i);
      }
      const int idx = intPlaceholder + excess;
      if (idx >= 0) putIntDigit(idx);
      ++intPlaceholder;
    } else if (IsPlaceholder(c)) {
      if (decPlaceholder < static_cast<int>(decDigits.size())) out += static_cast<char16_t>(decDigits[decPlaceholder]);
      ++decPlaceholder;
    } else {
      out += c;
    }
  }
  if (shape.intPlaces == 0 && !afterPoint && n > 0) {  // a pattern without any digit placeholder
    sign();
    for (int i = 0; i < n; ++i) putIntDigit(i);
  }
  return out;
}

// The general format: 15 significant digits without trailing zeros, in
// exponent form ("1,5E20") for very large and very small values.
String GeneralFormat(double value, const TFormatSettings& settings) {
  if (value == 0) return u"0";
  std::string digits;
  int exponent = 0;
  DecimalDigits(value, digits, exponent);
  RoundDigits(digits, exponent, 15);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const char16_t sep = settings.DecimalSeparator;
  auto text = [](const std::string& ascii) { return String(ascii.begin(), ascii.end()); };
  String out = value < 0 ? u"-" : u"";
  if (exponent >= 15 || exponent < -5) {
    out += static_cast<char16_t>(digits[0]);
    if (digits.size() > 1) {
      out += sep;
      out += text(digits.substr(1));
    }
    out += u"E" + text(std::to_string(exponent));
    return out;
  }
  if (exponent < 0) {
    out += u'0';
    out += sep;
    out.append(static_cast<size_t>(-exponent - 1), u'0');
    out += text(digits);
    return out;
  }
  const size_t intDigits = static_cast<size_t>(exponent) + 1;
  std::string intPart = digits.substr(0, std::min(intDigits, digits.size()));
  intPart.append(intDigits - intPart.size(), '0');
  out += text(intPart);
  if (digits.size() > intDigits) {
    out += sep;
    out += text(digits.substr(intDigits));
  }
  return out;
}

}  // namespace

String FormatFloat(StringView format, double value, const TFormatSettings& settings) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value > 0 ? u"INF" : u"-INF";
  if (format.empty()) return GeneralFormat(value, settings);
  const std::vector<String> sections = Sections(format);
  auto section = [&](size_t i) { return i < sections.size() && !sections[i].empty() ? sections[i] : sections[0]; };
  if (value < 0 && sections.size() >= 2 && !sections[1].empty())
    return FormatSection(sections[1], -value, false, settings);
  if (sections.size() >= 3) {
    // The zero section applies to a value that rounds to zero in the first section.
    const SectionShape shape = ShapeOf(sections[0]);
    std::string intDigits, decDigits;
    Digits(value, shape.maxDecimals, 0, intDigits, decDigits);
    if (intDigits.empty() && decDigits.find_first_not_of('0') == std::string::npos)
      return FormatSection(section(2), 0.0, false, settings);
  }
  return FormatSection(sections[0], std::fabs(value), value < 0, settings);
}

String FormatFloat(StringView format, double value) { return FormatFloat(format, value, FormatSettings()); }
