// The installer's window and the library's own windows.
//
// The script names its window once (QELSetupUseWndHnd); the library's
// message boxes and its progress window are then owned by it, when it is a
// window of this process's toolkit (a handle the library cannot resolve is
// kept, but owns nothing).
//
// The library has no window of its own otherwise and may run in a host that
// uses no toolkit at all: before it shows anything it makes sure the module
// has a QApplication (platform::qt::EnsureApplication), but only when a
// window can be shown here at all (a QApplication exists already, a Qt
// platform is named in QT_QPA_PLATFORM, or the X display answers). Without
// one, boxes go to stderr and answer their default, and the progress window
// is left out; the work itself runs the same.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui_hooks.h"

namespace tarnwick {

// The installer's window (0: none).
void SetInstallerWindow(platform::WindowHandle window);
platform::WindowHandle InstallerWindow();

// True when the module has a QApplication now (made here when possible).
bool EnsureInstallerUi();

// A message box owned by the installer's window (owned: false for a box
// without owner).
int ShowInstallerBox(const std::u16string& text, const std::u16string& caption, uint32_t flags, bool owned = true);

}  // namespace tarnwick
