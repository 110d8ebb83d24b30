// Window messages as Qt events.
//
// The system talks to its windows with numbered messages: the ini links
// send 2049 (load), 2050 (save) and 2051 (link gone), list views take 2052
// (apply the view style again), a page control takes 10240 (show the tab of
// this index, posted), an MDI form takes 0x222 (activation), and close and
// the system-menu commands arrive as 0x10 and 0x112. Here each is a
// TWindowMessage event (one event type registered with Qt) carrying the
// number and both parameters: sent synchronously (SendWindowMessage, which
// answers the receiver's result) or posted to the receiver's event queue
// (PostWindowMessage). Receivers override event() or are TForm descendants
// (TForm::WndProc).
#pragma once

#include <QEvent>
#include <cstdint>

class QObject;

namespace platform::qt {

constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmSysCommand = 0x0112;
constexpr uint32_t kWmMdiActivate = 0x0222;
constexpr uint32_t kWmIniLoad = 2049;
constexpr uint32_t kWmIniSave = 2050;
constexpr uint32_t kWmIniGone = 2051;
constexpr uint32_t kWmViewStyle = 2052;
constexpr uint32_t kWmTabChange = 10240;  // 0x2800, the tab index in wParam

class TWindowMessage : public QEvent {
 public:
  TWindowMessage(uint32_t Msg, intptr_t WParam, intptr_t LParam)
      : QEvent(EventType()), FMsg(Msg), FWParam(WParam), FLParam(LParam) {}

  // The one Qt event type of window messages (a fixed number, the same in
  // every module). Receivers test the type and static_cast: the class has
  // hidden visibility, so dynamic_cast does not work across modules.
  static QEvent::Type EventType();
  // The event as a window message, or nullptr.
  static TWindowMessage* From(QEvent* Event) {
    return Event != nullptr && Event->type() == EventType() ? static_cast<TWindowMessage*>(Event) : nullptr;
  }

  uint32_t Msg() const { return FMsg; }
  intptr_t WParam() const { return FWParam; }
  intptr_t LParam() const { return FLParam; }
  intptr_t Result() const { return FResult; }
  void SetResult(intptr_t Result) { FResult = Result; }

 private:
  uint32_t FMsg;
  intptr_t FWParam;
  intptr_t FLParam;
  intptr_t FResult = 0;
};

// Delivers the message now, on this thread; answers the receiver's result
// (0 when nobody handled it or the target is null).
intptr_t SendWindowMessage(QObject* Target, uint32_t Msg, intptr_t WParam = 0, intptr_t LParam = 0);
// Queues the message; it is delivered by the event loop or the next
// platform::ProcessMessages(). Nothing happens for a null target.
void PostWindowMessage(QObject* Target, uint32_t Msg, intptr_t WParam = 0, intptr_t LParam = 0);

}  // namespace platform::qt
