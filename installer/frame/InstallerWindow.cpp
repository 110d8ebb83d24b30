/*
 * Keeps the installer's window handle in one process-wide variable and shows message boxes owned
 * by it, making the application first when possible.
 */
#include "installer/frame/InstallerWindow.h"

#include "platform/qt/application.h"

namespace tarnwick {

namespace {

platform::WindowHandle g_window = 0;

}  // namespace

void SetInstallerWindow(platform::WindowHandle window) { g_window = window; }

platform::WindowHandle InstallerWindow() { return g_window; }

bool EnsureInstallerUi() { return platform::qt::EnsureApplication() != nullptr; }

int ShowInstallerBox(const std::u16string& text, const std::u16string& caption, uint32_t flags, bool owned) {
  EnsureInstallerUi();
  // With owned false, 0 is passed as the owner.
  return platform::MessageBox(owned ? g_window : 0, text, caption, flags);
}

}  // namespace tarnwick
