/*
 * Scales a widget tree by M/D with MulDiv. ScaleBy resizes the control itself, then ScaleChildren
 * moves every child and resizes those that are not fixed-size, recursing through grandchildren.
 */
#include "platform/qt/scale_by.h"

#include <QWidget>

#include "platform/qt/geometry.h"

namespace platform::qt {

namespace {

void ScaleChildren(QWidget* parent, int M, int D) {
  for (QObject* object : parent->children()) {
    QWidget* child = qobject_cast<QWidget*>(object);
    // A child that is a window of its own is skipped together with its descendants.
    if (child == nullptr || child->isWindow()) continue;
    const QRect g = child->geometry();
    const int left = MulDiv(g.x(), M, D);
    const int top = MulDiv(g.y(), M, D);
    child->move(left, top);
    if (!IsFixedSize(child)) child->resize(MulDiv(g.width(), M, D), MulDiv(g.height(), M, D));
    ScaleChildren(child, M, D);
  }
}

}  // namespace

bool IsFixedSize(const QWidget* Control) {
  return Control != nullptr && Control->minimumSize() == Control->maximumSize();
}

bool ScaleBy(QWidget* Control, int M, int D) {
  // M of zero or less, or D of zero or less, refuses. M equal to D changes nothing but still
  // succeeds.
  if (Control == nullptr || D == 0 || M <= 0 || D < 0 || IsFixedSize(Control)) return false;
  if (M == D) return true;
  Control->resize(MulDiv(Control->width(), M, D), MulDiv(Control->height(), M, D));
  ScaleChildren(Control, M, D);
  return true;
}

void SetControlSize(QWidget* Control, int Width, int Height) {
  if (Control == nullptr) return;
  if (IsFixedSize(Control)) {
    // setFixedSize sets the minimum and the maximum together, so the control stays fixed at the
    // new size.
    Control->setFixedSize(Width, Height);
  } else {
    Control->resize(Width, Height);
  }
}

}  // namespace platform::qt
