// The data loader's progress view (menu/loader/DataLoaderViewProgress.h)
// drives a bar and a label through two small interfaces; these adapters put
// a TQELImportHandler and a QLabel behind them. Neither widget is owned; a
// widget that is gone is left alone.
#pragma once

#include <QLabel>
#include <QPointer>

#include "forms/TQELImportHandler.h"
#include "menu/loader/DataLoaderViewProgress.h"

class TQELImportHandlerLoaderBar : public IDataLoaderProgressBar {
 public:
  explicit TQELImportHandlerLoaderBar(TQELImportHandler* Bar) : FBar(Bar) {}

  int32_t Max() const override { return FBar ? FBar->Max() : 0; }
  // The bar's own setter: throttled repaint, pending messages processed.
  void SetPos(int32_t position) override;
  void SetVisible(bool visible) override;
  // Enables or disables the bar's parent widget (the bar itself without one).
  void SetParentEnabled(bool enabled) override;

 private:
  QPointer<TQELImportHandler> FBar;
};

class TQLabelLoaderLabel : public IDataLoaderProgressLabel {
 public:
  explicit TQLabelLoaderLabel(QLabel* Label) : FLabel(Label) {}

  void SetCaption(const String& caption) override;
  void SetVisible(bool visible) override;

 private:
  QPointer<QLabel> FLabel;
};
