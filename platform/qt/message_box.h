// The Qt handler of platform::MessageBox.
//
// The box is a QMessageBox with the icon, buttons and default button of the
// flags, owned by the widget named by platform::MessageBoxOwner() (when it
// is a live widget), modal, answering the Windows button numbers.
//
// With no screen a person can see (the platforms "offscreen" and "minimal")
// the handler writes the box to stderr and answers its default, as the
// headless handler does: a modal box nobody can answer must never stop a
// program or a library in a headless host. A box asked for on a thread other
// than the application's is answered the same way (widgets exist on that
// thread only, and waiting for it could dead-lock a worker the window waits
// for).
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui_hooks.h"

class QWidget;

namespace platform::qt {

int QtMessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags);

// True when nobody can see a box: no QGuiApplication, or the platform is
// "offscreen" or "minimal". Tests may force the answer.
bool IsHeadless();
// Forces IsHeadless() (0: false, 1: true, -1: detect again).
void SetHeadlessForTesting(int value);

// A widget as a window handle (its address) and back; WidgetOfHandle
// answers nullptr for 0 and for anything that is not a live widget.
platform::WindowHandle HandleOf(const QWidget* widget);
QWidget* WidgetOfHandle(platform::WindowHandle handle);

}  // namespace platform::qt
