#include "platform/qt/window_message.h"

#include <QCoreApplication>

namespace platform::qt {

QEvent::Type TWindowMessage::EventType() {
  // A fixed number, not one registered at run time: every module links its
  // own copy of this layer, and all of them must agree on the type.
  return static_cast<QEvent::Type>(QEvent::MaxUser - 1);
}

intptr_t SendWindowMessage(QObject* Target, uint32_t Msg, intptr_t WParam, intptr_t LParam) {
  if (Target == nullptr) return 0;
  TWindowMessage message(Msg, WParam, LParam);
  QCoreApplication::sendEvent(Target, &message);
  return message.Result();
}

void PostWindowMessage(QObject* Target, uint32_t Msg, intptr_t WParam, intptr_t LParam) {
  if (Target == nullptr) return;
  QCoreApplication::postEvent(Target, new TWindowMessage(Msg, WParam, LParam));
}

}  // namespace platform::qt
