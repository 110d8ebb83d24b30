// Rectangles and the integer scaling of the Windows API, as the form code
// uses them: a TRect keeps Left, Top and the exclusive Right and Bottom
// (Right - Left is the width), in device pixels.
#pragma once

#include <cstdint>

namespace platform::qt {

struct TPoint {
  int X = 0;
  int Y = 0;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  static TRect FromBounds(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
  }
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const TRect&) const = default;
};

// The overlap of two rectangles (empty when they do not meet).
TRect Intersection(const TRect& a, const TRect& b);
// The area of the overlap, 0 when they do not meet.
int64_t OverlapArea(const TRect& a, const TRect& b);
// The squared distance between the nearest points of two rectangles (0 when
// they meet).
int64_t DistanceSquared(const TRect& a, const TRect& b);

// number * numerator / denominator with a 64-bit intermediate, rounded to
// the nearest integer (halves away from zero), as Windows' MulDiv; -1 when
// the denominator is 0 or the result does not fit.
int MulDiv(int number, int numerator, int denominator);

}  // namespace platform::qt
