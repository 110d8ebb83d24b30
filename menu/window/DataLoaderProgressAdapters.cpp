/*
 * Forwards the loader's bar and label calls to their widgets, each call checking its QPointer
 * first, so a destroyed widget turns the call into nothing; SetParentEnabled uses the bar itself
 * when it has no parent.
 */
#include "menu/window/DataLoaderProgressAdapters.h"

void TQELImportHandlerLoaderBar::SetPos(int32_t position) {
  if (FBar) FBar->SetPos(position);
}

void TQELImportHandlerLoaderBar::SetVisible(bool visible) {
  if (FBar) FBar->setVisible(visible);
}

void TQELImportHandlerLoaderBar::SetParentEnabled(bool enabled) {
  if (!FBar) return;
  QWidget* parent = FBar->parentWidget();
  (parent != nullptr ? parent : FBar.data())->setEnabled(enabled);
}

void TQLabelLoaderLabel::SetCaption(const String& caption) {
  if (FLabel) FLabel->setText(QString::fromStdU16String(caption));
}

void TQLabelLoaderLabel::SetVisible(bool visible) {
  if (FLabel) FLabel->setVisible(visible);
}
