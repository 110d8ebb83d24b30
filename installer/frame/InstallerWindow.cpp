#include "installer/frame/InstallerWindow.h"

#include <QApplication>

#include "platform/env.h"
#include "platform/qt/application.h"

namespace tarnwick {

namespace {

platform::WindowHandle g_window = 0;

// Whether Qt can open its platform here: without a display and without a
// platform named in the environment, making a QApplication ends the process.
bool CanMakeApplication() {
  for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"})
    if (!platform::EnvironmentValue(name).empty()) return true;
  return false;
}

}  // namespace

void SetInstallerWindow(platform::WindowHandle window) { g_window = window; }

platform::WindowHandle InstallerWindow() { return g_window; }

bool EnsureInstallerUi() {
  if (QCoreApplication::instance() == nullptr && !CanMakeApplication()) return false;
  return platform::qt::EnsureApplication() != nullptr;
}

int ShowInstallerBox(const std::u16string& text, const std::u16string& caption, uint32_t flags, bool owned) {
  EnsureInstallerUi();
  return platform::MessageBox(owned ? g_window : 0, text, caption, flags);
}

}  // namespace tarnwick
