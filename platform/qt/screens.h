// The monitors of the desktop: bounds, work area and pixels per inch.
//
// Geometry is in device pixels and a monitor's pixels per inch are 96 times
// its device pixel ratio: Qt scales high-DPI screens itself and works in
// logical pixels, so the layer multiplies Qt's logical geometry by the
// screen's ratio. A window position stored at one resolution then reads
// back the same at another (the form toolkit rescales it by the stored and
// the current pixels per inch).
//
// The monitors come from Qt's screens unless a test sets its own list
// (ScopedFakeMonitors): the placement rules are plain arithmetic over these
// rectangles and can be tested with any number of monitors.
#pragma once

#include <optional>
#include <vector>

#include "platform/qt/geometry.h"

namespace platform::qt {

struct TMonitor {
  int MonitorNum = 0;     // position in Monitors()
  TRect BoundsRect;       // the whole monitor
  TRect WorkareaRect;     // without task bars and panels
  int PixelsPerInch = 96;
  bool Primary = false;
};

// The desktop's monitors, the primary one first in Qt's order. Empty when
// the system reports none (no QGuiApplication, or a test's empty list).
std::vector<TMonitor> Monitors();
int MonitorCount();
// The monitor with the largest overlap with the rectangle; when none
// overlaps, the one closest to it; nothing when there is no monitor.
std::optional<TMonitor> MonitorFromRect(const TRect& rect);
std::optional<TMonitor> PrimaryMonitor();
// The union of all monitors' bounds (the desktop window); empty without
// monitors.
TRect DesktopRect();
// The primary monitor's pixels per inch (Screen.PixelsPerInch), 96 without
// monitors.
int ScreenPixelsPerInch();

// Replaces the monitors for its lifetime (tests). Nested scopes restore the
// outer list.
class ScopedFakeMonitors {
 public:
  explicit ScopedFakeMonitors(std::vector<TMonitor> monitors);
  ~ScopedFakeMonitors();
  ScopedFakeMonitors(const ScopedFakeMonitors&) = delete;
  ScopedFakeMonitors& operator=(const ScopedFakeMonitors&) = delete;

 private:
  std::optional<std::vector<TMonitor>> previous_;
};

}  // namespace platform::qt
