/*
 * Implements the rectangle helpers and MulDiv declared in geometry.h, using 64-bit arithmetic for
 * areas, distances and products so that int-sized inputs cannot overflow.
 */
#include "platform/qt/geometry.h"

#include <algorithm>
#include <limits>

namespace platform::qt {

TRect Intersection(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  // Disjoint rectangles give an all-zero rectangle, so OverlapArea multiplies 0 by 0.
  if (r.IsEmpty()) return {};
  return r;
}

int64_t OverlapArea(const TRect& a, const TRect& b) {
  const TRect r = Intersection(a, b);
  return static_cast<int64_t>(r.Width()) * r.Height();
}

int64_t DistanceSquared(const TRect& a, const TRect& b) {
  // The gap along each axis; 0 where the ranges overlap.
  const int64_t dx = std::max<int64_t>({0, static_cast<int64_t>(b.Left) - a.Right, static_cast<int64_t>(a.Left) - b.Right});
  const int64_t dy = std::max<int64_t>({0, static_cast<int64_t>(b.Top) - a.Bottom, static_cast<int64_t>(a.Top) - b.Bottom});
  return dx * dx + dy * dy;
}

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const int64_t product = static_cast<int64_t>(number) * numerator;
  int64_t quotient = product / denominator;
  const int64_t remainder = product % denominator;
  // Round halves away from zero: compare twice the remainder with the divisor.
  if (remainder != 0 && 2 * (remainder < 0 ? -remainder : remainder) >= (denominator < 0 ? -static_cast<int64_t>(denominator) : denominator)) {
    quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
  }
  if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min()) return -1;
  return static_cast<int>(quotient);
}

}  // namespace platform::qt
