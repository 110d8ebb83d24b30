/*
 * Lists the desktop's monitors in device pixels, taken from Qt's screens or from a test list in
 * g_fake, and answers the placement queries from that list. Every query calls Monitors again, so
 * it sees the current screens or the innermost ScopedFakeMonitors. Each ScopedFakeMonitors saves
 * the list it replaces and puts it back in its destructor, so nested scopes must end in reverse
 * order.
 */
#include "platform/qt/screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace platform::qt {

namespace {

// The test's monitors, when set.
std::optional<std::vector<TMonitor>> g_fake;

TRect DevicePixels(const QRect& logical, qreal ratio) {
  // Each value is rounded on its own: x 101 at ratio 1.5 is 151.5, which lround makes 152.
  const auto scale = [ratio](int v) { return static_cast<int>(std::lround(v * ratio)); };
  return TRect::FromBounds(scale(logical.x()), scale(logical.y()), scale(logical.width()), scale(logical.height()));
}

std::vector<TMonitor> QtMonitors() {
  std::vector<TMonitor> result;
  if (QGuiApplication::instance() == nullptr) return result;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (QScreen* screen : QGuiApplication::screens()) {
    const qreal ratio = screen->devicePixelRatio();
    TMonitor m;
    // Numbers follow Qt's screen order, from 0.
    m.MonitorNum = static_cast<int>(result.size());
    m.BoundsRect = DevicePixels(screen->geometry(), ratio);
    m.WorkareaRect = DevicePixels(screen->availableGeometry(), ratio);
    // A ratio of 1.25 gives 120.
    m.PixelsPerInch = static_cast<int>(std::lround(96.0 * ratio));
    m.Primary = screen == primary;
    result.push_back(m);
  }
  return result;
}

}  // namespace

std::vector<TMonitor> Monitors() { return g_fake ? *g_fake : QtMonitors(); }

int MonitorCount() { return static_cast<int>(Monitors().size()); }

std::optional<TMonitor> MonitorFromRect(const TRect& rect) {
  const std::vector<TMonitor> monitors = Monitors();
  std::optional<TMonitor> best;
  int64_t best_area = 0;
  for (const TMonitor& m : monitors) {
    const int64_t area = OverlapArea(rect, m.BoundsRect);
    // The strict > keeps the first of equal overlaps, and an overlap of 0 never wins, so a
    // rectangle that touches no monitor goes on to the distance pass.
    if (area > best_area) {
      best_area = area;
      best = m;
    }
  }
  if (best) return best;
  int64_t best_distance = 0;
  for (const TMonitor& m : monitors) {
    const int64_t distance = DistanceSquared(rect, m.BoundsRect);
    // The first monitor seeds the search and ties keep the earlier one; an empty list leaves best
    // empty.
    if (!best || distance < best_distance) {
      best_distance = distance;
      best = m;
    }
  }
  return best;
}

std::optional<TMonitor> PrimaryMonitor() {
  const std::vector<TMonitor> monitors = Monitors();
  for (const TMonitor& m : monitors) {
    if (m.Primary) return m;
  }
  // When no monitor is marked primary, the first in the list is taken.
  if (monitors.empty()) return std::nullopt;
  return monitors.front();
}

TRect DesktopRect() {
  const std::vector<TMonitor> monitors = Monitors();
  if (monitors.empty()) return {};
  // Starting from the first monitor instead of an empty rectangle keeps the origin out of the
  // union: one monitor spanning 1920 to 3840 gives Left 1920, not 0.
  TRect r = monitors.front().BoundsRect;
  for (const TMonitor& m : monitors) {
    r.Left = std::min(r.Left, m.BoundsRect.Left);
    r.Top = std::min(r.Top, m.BoundsRect.Top);
    r.Right = std::max(r.Right, m.BoundsRect.Right);
    r.Bottom = std::max(r.Bottom, m.BoundsRect.Bottom);
  }
  return r;
}

int ScreenPixelsPerInch() {
  const std::optional<TMonitor> primary = PrimaryMonitor();
  return primary ? primary->PixelsPerInch : 96;
}

ScopedFakeMonitors::ScopedFakeMonitors(std::vector<TMonitor> monitors) : previous_(g_fake) {
  // Test entries are numbered by their position, whatever MonitorNum they carried.
  for (size_t i = 0; i < monitors.size(); ++i) monitors[i].MonitorNum = static_cast<int>(i);
  g_fake = std::move(monitors);
}

ScopedFakeMonitors::~ScopedFakeMonitors() { g_fake = previous_; }

}  // namespace platform::qt
