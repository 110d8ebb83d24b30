/*
 * Three-way comparisons for the list classes: integer kinds and pointers go through one template
 * that answers -1, 0 or 1, strings compare code unit by code unit, and date-times compare through
 * their sortable text.
 */
#include "core/lists/Compare.h"

#include <cmath>

namespace {
template <typename T>
int ThreeWay(T a, T b) {
  return a == b ? 0 : (a > b ? 1 : -1);
}
}  // namespace

int CompareByte(uint8_t a, uint8_t b) { return ThreeWay(a, b); }
int CompareCardinal(uint32_t a, uint32_t b) { return ThreeWay(a, b); }
int CompareInteger(int32_t a, int32_t b) { return ThreeWay(a, b); }

int ComparePointers(const void* a, const void* b) {
  return ThreeWay(reinterpret_cast<intptr_t>(a), reinterpret_cast<intptr_t>(b));
}

int CompareDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return 1;
  return ThreeWay(a, b);
}

int CompareStrings(StringView a, StringView b) {
  // n is the shorter length; a shared prefix falls through to the length difference, so "ab"
  // against "abc" answers -1.
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  // Lengths of lists of texts stay far below 2^31.
  return static_cast<int>(static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size()));
}

int CompareDateTime(TDateTime a, TDateTime b) {
  return CompareStrings(FormatDateTimeSortable(a), FormatDateTimeSortable(b));
}
