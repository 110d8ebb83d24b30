// The elements the DPI walk of a form records and releases at its end: tool
// bars (cUrToolBar; the variant used, cToolBarV23, does nothing at its
// release) and control bars (cCtrlBar), kept in a cControlsList.
//
// Releasing a control bar lays its controls out left to right, each placed
// 5 pixels after the right edge of the one before (the first keeps its
// place), in two passes; a failure ends the passes.
#pragma once

#include <vector>

#include "core/lists/cList.h"
#include "core/lists/cUrLstElement.h"
#include "platform/qt/bars.h"

class cControlsElement : public cUrLstElement {
 public:
  cControlsElement(int32_t OldDPI, int32_t NewDPI) : FOldDPI(OldDPI), FNewDPI(NewDPI) {}
  int32_t OldDPI() const { return FOldDPI; }
  int32_t NewDPI() const { return FNewDPI; }
  // The work done when the walk is over.
  virtual void Release() = 0;

 private:
  int32_t FOldDPI;
  int32_t FNewDPI;
};

class cUrToolBar : public cControlsElement {
 public:
  cUrToolBar(platform::qt::TToolBar* ToolBar, int32_t OldDPI, int32_t NewDPI);
  platform::qt::TToolBar* ToolBar() const { return FToolBar; }
  // The tool bar's controls when it was recorded.
  const std::vector<QWidget*>& Controls() const { return FControls; }

 private:
  platform::qt::TToolBar* FToolBar;
  std::vector<QWidget*> FControls;
};

class cToolBarV23 : public cUrToolBar {
 public:
  using cUrToolBar::cUrToolBar;
  void Release() override {}
};

class cCtrlBar : public cControlsElement {
 public:
  cCtrlBar(platform::qt::TControlBar* ControlBar, int32_t OldDPI, int32_t NewDPI)
      : cControlsElement(OldDPI, NewDPI), FControlBar(ControlBar) {}
  platform::qt::TControlBar* ControlBar() const { return FControlBar; }
  void Release() override;

 private:
  platform::qt::TControlBar* FControlBar;
};

class cControlsList : public cList {
 public:
  cControlsElement* Element(int32_t Index) const { return ItemAs<cControlsElement>(Index); }
  // Releases every element in order, then frees them.
  void ReleaseAll();
};
