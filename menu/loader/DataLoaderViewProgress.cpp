/*
 * Drives a label and a progress bar through the two interfaces. onStart resets and shows both and
 * disables the bar's parent, onProgress scales byte counts to the bar's range, and onDone hides
 * both and enables the parent again.
 */
#include "menu/loader/DataLoaderViewProgress.h"

cDataLoaderViewProgress::cDataLoaderViewProgress(IDataLoaderProgressLabel* label, IDataLoaderProgressBar* bar)
    : FLabel(label), FImpHandler(bar) {
  FLabel->SetVisible(false);
  FImpHandler->SetVisible(false);
  FImpHandler->SetParentEnabled(true);
}

void cDataLoaderViewProgress::onStart(const String& name, int64_t size) {
  FImpHandler->SetPos(0);
  FImpMax = FImpHandler->Max();
  FLabel->SetCaption(name);
  FLabel->SetVisible(true);
  FImpHandler->SetVisible(true);
  FImpHandler->SetParentEnabled(false);
  FMax32 = size;
}

void cDataLoaderViewProgress::onProgress(int64_t count) {
  // A zero size would divide by zero, so the bar keeps its position.
  if (FMax32 == 0) return;
  // Example: bar maximum 100, size 2000, count 500 gives position 25. A count of 3000 is clamped
  // to 100.
  int64_t position = count * FImpMax / FMax32;
  if (position > FImpMax) position = FImpMax;
  if (position < 0) position = 0;
  FImpHandler->SetPos(static_cast<int32_t>(position));
}

void cDataLoaderViewProgress::onDone() {
  FLabel->SetVisible(false);
  FImpHandler->SetVisible(false);
  FImpHandler->SetParentEnabled(true);
}
