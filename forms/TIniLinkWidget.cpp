/*
 * Forwards each link message to the widget as a window message.
 */
#include "forms/TIniLinkWidget.h"

#include "platform/qt/window_message.h"

void TIniLinkWidget::IniLinkMessage(uint32_t message, intptr_t wParam, intptr_t lParam) {
  platform::qt::SendWindowMessage(FWidget.data(), message, wParam, lParam);
}
