/*
 * Lists a control bar's controls: its QObject children that are widgets and not separate windows,
 * in child order.
 */
#include "platform/qt/bars.h"

namespace platform::qt {

std::vector<QWidget*> TControlBar::Controls() const {
  std::vector<QWidget*> controls;
  for (QObject* object : children()) {
    if (QWidget* w = qobject_cast<QWidget*>(object); w != nullptr && !w->isWindow()) controls.push_back(w);
  }
  return controls;
}

}  // namespace platform::qt
