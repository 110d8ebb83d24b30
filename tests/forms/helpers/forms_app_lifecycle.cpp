// Runs the life of a module's QApplication in a process that has none at
// the start, and prints what the module's hooks look like at each step:
//   created: the layer makes the QApplication, then ReleaseApplication;
//   reused:  the program makes it, the layer reuses it, the program deletes it.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "platform/qt/application.h"
#include "platform/ui_hooks.h"

namespace {

int g_argc = 1;
char g_arg0[] = "forms_app_lifecycle";
char* g_argv[] = {g_arg0, nullptr};

const char* BoxState() {
  platform::MessageBoxHandler previous = platform::SetMessageBoxHandler(nullptr);
  const bool had = static_cast<bool>(previous);
  platform::SetMessageBoxHandler(previous);
  return had ? "handler" : "stderr";
}

void PrintHooks(const char* step) {
  std::printf("%s hooks=%d timers=%d app=%d box=%s\n", step, platform::qt::ApplicationHooksRegistered() ? 1 : 0,
              platform::GetEventLoopTimers() != nullptr ? 1 : 0, QCoreApplication::instance() != nullptr ? 1 : 0,
              BoxState());
}

}  // namespace

int main(int argc, char** argv) {
  const bool reused = argc > 1 && std::strcmp(argv[1], "reused") == 0;
  QApplication* own = reused ? new QApplication(g_argc, g_argv) : nullptr;
  QApplication* app = platform::qt::EnsureApplication();
  std::printf("app-made=%d hooks=%d timers=%d | ", platform::qt::ApplicationCreatedHere() ? 1 : 0,
              platform::qt::ApplicationHooksRegistered() && app != nullptr ? 1 : 0,
              platform::GetEventLoopTimers() != nullptr ? 1 : 0);
  if (reused) {
    delete own;
    PrintHooks("deleted");
  } else {
    platform::qt::ReleaseApplication();
    PrintHooks("released");
  }
  return 0;
}
