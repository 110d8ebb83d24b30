// The window's progress sink: shows the name of the file being fetched in a
// label and its progress in a progress bar of the form toolkit, and disables
// the bar's parent while a transfer runs.
//
// The view reaches the bar and the label through the two small interfaces
// below, so that the loader needs no GUI toolkit: the main window hands in
// adapters over its TQELImportHandler bar and its label. The bar's position
// setter is the bar's own (throttled repaint, pending window messages
// processed), so the window stays alive during a transfer.
#pragma once

#include <cstdint>

#include "menu/loader/DataLoaderProgress.h"

// What the view needs of the progress bar.
class IDataLoaderProgressBar {
 public:
  virtual ~IDataLoaderProgressBar() = default;
  virtual int32_t Max() const = 0;
  // The bar's own position setter (TQELImportHandler.SetPos).
  virtual void SetPos(int32_t position) = 0;
  virtual void SetVisible(bool visible) = 0;
  // Enables or disables the control the bar sits on.
  virtual void SetParentEnabled(bool enabled) = 0;
};

// What the view needs of the label.
class IDataLoaderProgressLabel {
 public:
  virtual ~IDataLoaderProgressLabel() = default;
  virtual void SetCaption(const String& caption) = 0;
  virtual void SetVisible(bool visible) = 0;
};

class cDataLoaderViewProgress : public cDataLoaderProgress {
 public:
  // Hides label and bar and enables the bar's parent. Neither is owned.
  cDataLoaderViewProgress(IDataLoaderProgressLabel* label, IDataLoaderProgressBar* bar);

  IDataLoaderProgressLabel* FLabel;
  IDataLoaderProgressBar* FImpHandler;
  int64_t FImpMax = 0;  // the bar's maximum at the start
  int64_t FMax32 = 0;   // the size announced at the start

 protected:
  // Position 0, the name in the label, both shown, the bar's parent disabled.
  void onStart(const String& name, int64_t size) override;
  // count x the bar's maximum / the size (nothing while the size is 0),
  // never beyond the maximum.
  void onProgress(int64_t count) override;
  // Label and bar hidden, the parent enabled again.
  void onDone() override;
};
