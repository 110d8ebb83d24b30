/*
 * Clamps form positions one axis at a time: KeepOnScreen applies the restore rule through
 * KeepInRange, and DialogPosition centres over a reference and then clamps with KeepInside.
 */
#include "forms/FormGeometry.h"

#include <cmath>

namespace {

int KeepInRange(int pos, int size, int low, int high, bool mdi_rule) {
  // Example: limits 0..1920 and pos -10 give 5.
  if (pos < low) return low + 5;
  if (pos >= high) {
    if (mdi_rule) return high;
    // Example: high 1920, size 800 and pos 2000 give 1120; with size 2000 the result would be -80,
    // so it becomes low + 5.
    pos = high - size;
    if (pos < low) pos = low + 5;
  }
  return pos;
}

int KeepInside(int pos, int size, int low, int high) {
  if (pos < low) pos = low;
  // Example: area 0..1000, width 1200 and pos -50 give 0 and then -200.
  if (pos + size > high) pos = high - size;
  return pos;
}

}  // namespace

TPoint KeepOnScreen(TPoint Pos, int Width, int Height, const TRect& Limits, bool MdiRule) {
  return {KeepInRange(Pos.X, Width, Limits.Left, Limits.Right, MdiRule),
          KeepInRange(Pos.Y, Height, Limits.Top, Limits.Bottom, MdiRule)};
}

TPoint DialogPosition(const TRect& Reference, int Width, int Height, const TRect& WorkArea) {
  TPoint p;
  p.X = Reference.Left + Reference.Width() / 2 - Width / 2;
  // The height is halved as an integer before the factor: a height of 101 gives 50 * 0.92 = 46.
  p.Y = static_cast<int>(std::lround(Reference.Top + (Reference.Height() / 2) * 0.92)) - Height / 2;
  if (!WorkArea.IsEmpty()) {
    p.X = KeepInside(p.X, Width, WorkArea.Left, WorkArea.Right);
    p.Y = KeepInside(p.Y, Height, WorkArea.Top, WorkArea.Bottom);
  }
  return p;
}
