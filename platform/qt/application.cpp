#include "platform/qt/application.h"

#include <QApplication>
#include <cstdlib>
#include <functional>

#include "platform/env.h"
#include "platform/qt/display.h"
#include "platform/qt/message_box.h"
#include "platform/qt/timer_host.h"
#include "platform/ui_hooks.h"

namespace platform::qt {

namespace {

// argc and argv must outlive the QApplication.
int g_argc = 1;
char g_arg0[] = "qel";
char* g_argv[] = {g_arg0, nullptr};

QApplication* g_created = nullptr;
bool g_registered = false;
QtTimerHost* g_timers = nullptr;
platform::MessageBoxHandler g_previous_box;
std::function<void()> g_previous_pump;
platform::EventLoopTimers* g_previous_timers = nullptr;

void RemoveHooks() {
  if (!g_registered) return;
  g_registered = false;
  qRemovePostRoutine(&RemoveHooks);
  platform::SetMessageBoxHandler(std::move(g_previous_box));
  platform::SetMessagePump(std::move(g_previous_pump));
  platform::SetEventLoopTimers(g_previous_timers);
  g_previous_box = nullptr;
  g_previous_pump = nullptr;
  g_previous_timers = nullptr;
  if (g_timers != nullptr) g_timers->StopAll();
}

void AddHooks() {
  if (g_registered) return;
  if (g_timers == nullptr) g_timers = new QtTimerHost();
  g_previous_box = platform::SetMessageBoxHandler(&QtMessageBox);
  g_previous_pump = platform::SetMessagePump([] {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
  });
  g_previous_timers = platform::SetEventLoopTimers(g_timers);
  // Runs from the QApplication's destructor when another module deletes it.
  qAddPostRoutine(&RemoveHooks);
  g_registered = true;
}

// The module's end (program end, or a library's unload). The module's hooks
// live in its own copy of the platform layer and end with it; what must go
// is what Qt would still call into this module: the post routine and the
// timers. A QApplication this module made goes with it.
struct ModuleEnd {
  ~ModuleEnd() {
    if (g_registered) {
      g_registered = false;
      qRemovePostRoutine(&RemoveHooks);
      if (g_timers != nullptr) g_timers->StopAll();
    }
    delete g_timers;
    g_timers = nullptr;
    if (g_created != nullptr && QCoreApplication::instance() == g_created) delete g_created;
    g_created = nullptr;
  }
} g_module_end;

// A QApplication made here must go before the objects Qt made while it ran.
// At the end of the process those go in the reverse order of their making,
// after everything registered later and before everything registered
// earlier: the module's static object above was made when the module was
// loaded, before them, and would find Qt half gone. A handler registered
// when the QApplication is made runs first (at a library's unload it runs
// with the library's own handlers, also first).
void ReleaseCreatedApplication() { ReleaseApplication(); }

}  // namespace

bool ApplicationPossible() {
  if (QCoreApplication::instance() != nullptr) return true;
  if (!platform::EnvironmentValue("QT_QPA_PLATFORM").empty()) return true;
  return DisplayAnswers();
}

QApplication* EnsureApplication() {
  QCoreApplication* existing = QCoreApplication::instance();
  QApplication* app = qobject_cast<QApplication*>(existing);
  if (existing != nullptr && app == nullptr) return nullptr;
  if (app == nullptr) {
    // Qt would abort the process on a display that does not answer.
    if (!ApplicationPossible()) return nullptr;
    static bool release_registered = false;
    g_created = new QApplication(g_argc, g_argv);
    app = g_created;
    if (!release_registered) {
      release_registered = true;
      std::atexit(&ReleaseCreatedApplication);
    }
  }
  AddHooks();
  return app;
}

void ReleaseApplication() {
  RemoveHooks();
  if (g_created != nullptr) {
    QApplication* app = g_created;
    g_created = nullptr;
    if (QCoreApplication::instance() == app) delete app;
  }
}

bool ApplicationHooksRegistered() { return g_registered; }

bool ApplicationCreatedHere() { return g_created != nullptr; }

}  // namespace platform::qt
