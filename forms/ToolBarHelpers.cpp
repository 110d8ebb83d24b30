/*
 * Records a DPI walk's tool bar and control bar elements and performs their release work.
 */
#include "forms/ToolBarHelpers.h"

#include <QAction>
#include <QWidget>

cUrToolBar::cUrToolBar(platform::qt::TToolBar* ToolBar, int32_t OldDPI, int32_t NewDPI)
    : cControlsElement(OldDPI, NewDPI), FToolBar(ToolBar) {
  for (QAction* action : ToolBar->actions()) {
    // Actions with no widget on the bar are skipped, so FControls holds only the bar's widgets, in
    // action order.
    if (QWidget* w = ToolBar->widgetForAction(action)) FControls.push_back(w);
  }
}

void cCtrlBar::Release() {
  try {
    for (int pass = 0; pass < 2; ++pass) {
      const std::vector<QWidget*> controls = FControlBar->Controls();
      // The loop starts at 1 so the first control keeps its place; a first control at x 0 and 40
      // wide puts the second at x 45.
      for (size_t i = 1; i < controls.size(); ++i) {
        const QWidget* previous = controls[i - 1];
        controls[i]->move(previous->x() + previous->width() + 5, controls[i]->y());
      }
    }
  } catch (...) {
    // A failure ends the passes.
  }
}

void cControlsList::ReleaseAll() {
  for (int32_t i = 0; i < Count(); ++i) Element(i)->Release();
  // Every element is released before any is freed.
  Clear();
}
