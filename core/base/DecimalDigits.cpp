/*
 * Splits a double into decimal digits and an exponent, and rounds such digit strings.
 */
#include "core/base/DecimalDigits.h"

#include <charconv>
#include <cmath>

void DecimalDigits(double value, std::string& digits, int& exponent) {
  char buf[64];
  // Scientific form with precision 16 gives 17 significant digits, one before the point: 123.4
  // becomes 1.2340000000000000e+02, exponent 2.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 16);
  std::string s(buf, res.ptr);
  const size_t e = s.find('e');
  exponent = std::stoi(s.substr(e + 1));
  digits.clear();
  for (size_t i = 0; i < e; ++i)
    if (s[i] != '.') digits += s[i];
}

void RoundDigits(std::string& digits, int& exponent, int keep) {
  if (keep < 0) {
    digits = "0";
    return;
  }
  if (static_cast<size_t>(keep) >= digits.size()) return;
  const bool up = digits[keep] >= '5';
  digits.resize(keep);
  if (up) {
    int i = keep - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    // All kept digits were nines: "9996" kept to 3 becomes "1000", with the exponent one higher.
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      ++exponent;
    } else {
      ++digits[i];
    }
  }
}
