// Message boxes and the message pump, as hooks a host program may set.
//
// The system shows message boxes (errors, questions) and keeps its windows
// alive during long waits by pumping messages. Libraries without windows of
// their own (the record engine) must not depend on a GUI toolkit, so both go
// through hooks: a GUI program registers a handler that shows a real dialog
// and a pump that processes its events; without them a message box is
// written to stderr and answered with its default button, and the pump does
// nothing. Tests register a recorder.
//
// A box may name the window that owns it (a pointer-sized handle, as Windows
// names windows); the handler learns it through MessageBoxOwner() while the
// box is shown, so existing handlers keep their three parameters.
//
// An event loop also runs timers: a program with a loop registers its timers
// (SetEventLoopTimers), and code that needs a periodic tick on the program's
// thread (the logging library's mail filter) starts its timer there.
//
// Everything here is per module: each program and library links the
// platform layer statically and so registers its own handler, pump and
// timers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Button sets (the low four bits of the flags).
constexpr uint32_t kMbOk = 0x0;
constexpr uint32_t kMbOkCancel = 0x1;
constexpr uint32_t kMbAbortRetryIgnore = 0x2;
constexpr uint32_t kMbYesNoCancel = 0x3;
constexpr uint32_t kMbYesNo = 0x4;
constexpr uint32_t kMbRetryCancel = 0x5;
// Icons.
constexpr uint32_t kMbIconError = 0x10;
constexpr uint32_t kMbIconQuestion = 0x20;
constexpr uint32_t kMbIconWarning = 0x30;
constexpr uint32_t kMbIconInformation = 0x40;
// Default button (the first when none is given).
constexpr uint32_t kMbDefButton2 = 0x100;
constexpr uint32_t kMbDefButton3 = 0x200;

// Answers.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

using MessageBoxHandler =
    std::function<int(const std::u16string& text, const std::u16string& caption, uint32_t flags)>;

// Shows a message box through the current handler and answers the button
// pressed. Without a handler: writes it to stderr and answers the default
// button of the flags (HeadlessMessageBox).
int MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags);

// A window, as a box's owner: a pointer-sized handle, 0 for none. The Qt
// layer uses the address of the widget (platform/qt/message_box.h).
using WindowHandle = uintptr_t;

// The same box owned by a window: MessageBoxOwner() answers owner while the
// handler runs (on this thread), and the previous owner afterwards.
int MessageBox(WindowHandle owner, const std::u16string& text, const std::u16string& caption, uint32_t flags);
WindowHandle MessageBoxOwner();

// What a box does without a handler: writes one line
// "<program>: <caption>: <text>" to stderr (the program's file name; no
// caption part for a box without caption) and answers the default button.
// A handler that cannot show a box (no screen a person can see) answers
// through this.
int HeadlessMessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags);

// The answer a box with these flags gives when nobody presses a button.
int DefaultMessageBoxAnswer(uint32_t flags);

// Sets the handler (an empty function restores the default) and answers the
// previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Processes pending window messages through the host's pump, if any
// (Application.ProcessMessages). Safe to call from any code at any time.
void ProcessMessages();
std::function<void()> SetMessagePump(std::function<void()> pump);

// The timers of a program's event loop.
class EventLoopTimers {
 public:
  virtual ~EventLoopTimers() = default;
  // Starts a periodic timer calling tick every period_ms on the loop's
  // thread; answers an id other than 0. Called on the loop's thread.
  virtual uint64_t StartTimer(uint32_t period_ms, std::function<void()> tick) = 0;
  // Stops it; the tick is never called again after this returns (also when
  // called from inside the tick). An unknown id is ignored.
  virtual void StopTimer(uint64_t id) = 0;
};

// Sets the module's event-loop timers (nullptr: none) and answers the
// previous ones. The object must outlive its registration.
EventLoopTimers* SetEventLoopTimers(EventLoopTimers* timers);
EventLoopTimers* GetEventLoopTimers();

}  // namespace platform
