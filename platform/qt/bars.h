// Tool bars and control bars as components, so that a walk of a form's
// owner tree finds them. A control bar lays its controls out by hand (their
// left edges are set by whoever arranges them); its controls are its child
// widgets in the order they were added.
#pragma once

#include <QToolBar>
#include <QWidget>
#include <vector>

#include "platform/qt/component.h"

namespace platform::qt {

class TToolBar : public QToolBar, public TComponent {
 public:
  TToolBar(TComponent* AOwner, QWidget* Parent) : QToolBar(Parent), TComponent(AOwner) {}
};

class TControlBar : public QWidget, public TComponent {
 public:
  TControlBar(TComponent* AOwner, QWidget* Parent) : QWidget(Parent), TComponent(AOwner) {}
  // The child widgets, in the order they were added.
  std::vector<QWidget*> Controls() const;
};

}  // namespace platform::qt
