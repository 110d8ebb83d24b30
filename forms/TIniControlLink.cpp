/*
 * Turns the link's window messages into actions: load and save run the control's callbacks inside
 * the handler guard, and link gone drops the link.
 */
#include "forms/TIniControlLink.h"

#include "platform/qt/guard.h"
#include "platform/qt/window_message.h"

bool TIniControlLink::HandleMessage(QEvent* Event, const std::function<void()>& Load,
                                    const std::function<void()>& Save) {
  const platform::qt::TWindowMessage* message = platform::qt::TWindowMessage::From(Event);
  // Other events go on to the control's own handler.
  if (message == nullptr) return false;
  switch (message->Msg()) {
    case platform::qt::kWmIniLoad:
      platform::qt::Guard(Load);
      return true;
    case platform::qt::kWmIniSave:
      platform::qt::Guard(Save);
      return true;
    case platform::qt::kWmIniGone:
      LinkGone();
      return true;
    default:
      return false;
  }
}
