/*
 * Stores the module's message-box handler, message pump and event-loop timers in globals behind
 * one mutex, and the box owner per thread. MessageBox forwards to the registered handler or, with
 * none, to HeadlessMessageBox, which prints one stderr line and answers DefaultMessageBoxAnswer.
 * Each setter swaps in its value and returns the previous one so callers can restore it.
 */
#include "platform/ui_hooks.h"

#include "platform/path.h"
#include "platform/utf8.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace platform {

namespace {

std::mutex g_mutex;
MessageBoxHandler g_handler;
std::function<void()> g_pump;
EventLoopTimers* g_timers = nullptr;
// Per thread, so boxes shown at once on different threads each see their own owner; 0 outside an
// owned box.
thread_local WindowHandle t_box_owner = 0;

// The program's file name, as command-line tools name themselves.
std::string ProgramName() {
  const std::string path = ProgramFilePath();
  // Without a slash the whole path is the name.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int DefaultMessageBoxAnswer(uint32_t flags) {
  int which = 0;  // 0, 1 or 2: the default button's place
  if (flags & kMbDefButton3) which = 2;
  else if (flags & kMbDefButton2) which = 1;
  static const int kButtons[6][3] = {
      {kIdOk, kIdOk, kIdOk},           {kIdOk, kIdCancel, kIdCancel},   {kIdAbort, kIdRetry, kIdIgnore},
      {kIdYes, kIdNo, kIdCancel},      {kIdYes, kIdNo, kIdNo},          {kIdRetry, kIdCancel, kIdCancel},
  };
  // The low four bits pick the row, and an undefined set falls back to the OK row: flags 0x104
  // (YesNo, second default) give row 4, column 1, kIdNo.
  uint32_t set = flags & 0xF;
  if (set > 5) set = 0;
  return kButtons[set][which];
}

int MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags) {
  MessageBoxHandler handler;
  {
    // The handler is copied under the lock and called after releasing it, so a handler that shows
    // a box or replaces itself does not deadlock on the non-recursive mutex.
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_handler;
  }
  if (handler) return handler(text, caption, flags);
  return HeadlessMessageBox(text, caption, flags);
}

int HeadlessMessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags) {
  std::string line = ProgramName() + ": ";
  if (!caption.empty()) line += Utf16ToUtf8(caption) + ": ";
  line += Utf16ToUtf8(text) + "\n";
  std::fputs(line.c_str(), stderr);  // one write: lines of threads never mix
  return DefaultMessageBoxAnswer(flags);
}

int MessageBox(WindowHandle owner, const std::u16string& text, const std::u16string& caption, uint32_t flags) {
  // Restores the outer owner also when the handler raises.
  struct OwnerScope {
    WindowHandle saved;
    explicit OwnerScope(WindowHandle owner) : saved(t_box_owner) { t_box_owner = owner; }
    ~OwnerScope() { t_box_owner = saved; }
  } scope(owner);
  return MessageBox(text, caption, flags);
}

WindowHandle MessageBoxOwner() { return t_box_owner; }

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MessageBoxHandler old = std::move(g_handler);
  g_handler = std::move(handler);
  return old;
}

void ProcessMessages() {
  std::function<void()> pump;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    pump = g_pump;
  }
  if (pump) pump();
}

std::function<void()> SetMessagePump(std::function<void()> pump) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::function<void()> old = std::move(g_pump);
  g_pump = std::move(pump);
  return old;
}

EventLoopTimers* SetEventLoopTimers(EventLoopTimers* timers) {
  std::lock_guard<std::mutex> lock(g_mutex);
  EventLoopTimers* old = g_timers;
  g_timers = timers;
  return old;
}

EventLoopTimers* GetEventLoopTimers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_timers;
}

}  // namespace platform
