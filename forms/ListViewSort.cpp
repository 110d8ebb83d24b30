/*
 * Reads a column's sort kind from the semicolon list and compares two cell texts by that kind.
 * When either text cannot be read as a number or a date, the comparison falls back to exact
 * code-unit order.
 */
#include "forms/ListViewSort.h"

#include <cmath>

#include "core/strings/Conversions.h"
#include "core/strings/Tokens.h"
#include "core/system/DateHelpers.h"
#include "core/text/case_map.h"

namespace {

int Sign(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

int CompareExact(const String& A, const String& B) {
  if (A == B) return 0;
  return A < B ? -1 : 1;
}

// NaN is refused because Sign gives 0 for any pair with a NaN, which would make such a text equal
// to everything.
bool ReadNumber(const String& Text, double& Value) { return TryStrToFloat(Text, Value) && !std::isnan(Value); }

bool ReadDate(const String& Text, double& Value) {
  String date = Text;
  return NormalizeDateText(date) && TryStrToDate(date, Value);
}

}  // namespace

TQELSortArten SortArtOfColumn(StringView SortArt, int Column) {
  // pos is 1-based and moves past each token read; the loop reads entries 0 through Column and
  // keeps the last one.
  int32_t pos = 1;
  String entry;
  for (int i = 0; i <= Column; ++i) {
    // Running out of entries before the column is reached gives asaAlpha, for example "N;D" with
    // Column 2.
    if (pos > static_cast<int32_t>(SortArt.size())) return asaAlpha;
    entry = GetToken(SortArt, pos, u';');
  }
  if (entry.empty()) return asaAlpha;
  // Only the first character counts, so "Numeric" and "N" both select asaNum.
  switch (UpCaseChar(entry[0])) {
    case u'1':
    case u'N':
      return asaNum;
    case u'D':
      return asaDate;
    case u'L':
      return asaAlphaLowerCase;
    default:
      return asaAlpha;
  }
}

int CompareSortTexts(const String& A, const String& B, TQELSortArten Kind) {
  double a = 0;
  double b = 0;
  switch (Kind) {
    case asaNum:
      if (ReadNumber(A, a) && ReadNumber(B, b)) return Sign(a, b);
      return CompareExact(A, B);
    case asaDate:
      if (ReadDate(A, a) && ReadDate(B, b)) return Sign(a, b);
      return CompareExact(A, B);
    case asaAlphaLowerCase:
      return CompareExact(LowerCase(A), LowerCase(B));
    default:
      return CompareExact(A, B);
  }
}
