// The placement rules of the form handler, as arithmetic over rectangles
// (device pixels; Right and Bottom exclusive).
#pragma once

#include "platform/qt/geometry.h"

using platform::qt::TPoint;
using platform::qt::TRect;

// Keeps a restored position on the screen. Limits are the work area (one
// monitor), the nearest monitor's bounds (several), or for an MDI child
// 0 .. the main form's client size - 50.
//   - A left (top) before the left (top) limit becomes that limit + 5.
//   - A left (top) at or beyond the right (bottom) limit puts the window's
//     right (bottom) edge on the limit; a window larger than the limits then
//     gets the left (top) limit + 5. A window is never put wholly
//     off-screen.
//   - MdiRule keeps the MDI child's rule as it is: a left (top) beyond the
//     limit is set to the limit.
TPoint KeepOnScreen(TPoint Pos, int Width, int Height, const TRect& Limits, bool MdiRule);

// The dialog position over a reference rectangle, kept inside the work area
// (an empty work area keeps nothing):
//   left = ref left + ref width / 2 - width / 2 (halves cut towards zero)
//   top  = round(ref top + ref height / 2 * 0.92) - height / 2
// then raised to the work area's left (top) and lowered until the right
// (bottom) edge is inside, so a form larger than the work area aligns to
// its right (bottom) edge.
TPoint DialogPosition(const TRect& Reference, int Width, int Height, const TRect& WorkArea);
