// A widget as a control of an ini link: the link's messages 2049 (load),
// 2050 (save) and 2051 (link gone) reach the widget as window messages
// (platform/qt/window_message.h), sent synchronously in the link's order.
// A widget that is gone receives nothing.
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/config/QELIniFiles.h"

class TIniLinkWidget : public IIniLinkControl {
 public:
  explicit TIniLinkWidget(QWidget* Widget) : FWidget(Widget) {}
  void IniLinkMessage(uint32_t message, intptr_t wParam, intptr_t lParam) override;
  QWidget* Widget() const { return FWidget.data(); }

 private:
  QPointer<QWidget> FWidget;
};
