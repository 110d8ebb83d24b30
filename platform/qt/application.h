// The QApplication of a module, and the module's hooks on it.
//
// Hooks are per module: the menu program, the installer library and the
// patcher each link the platform layer statically, so each has its own
// message-box handler, message pump and event-loop timers
// (platform/ui_hooks.h). EnsureApplication gives the calling module a
// QApplication and registers the module's three hooks on it:
//   - the box handler platform::qt::QtMessageBox,
//   - the pump QCoreApplication::processEvents (platform::ProcessMessages),
//   - the event-loop timers on QTimer (so the logging library's mail filter
//     ticks on the program's loop).
//
// The QApplication is created on the caller's thread when none exists
// (a library called from a program without Qt), else the existing one is
// used. The module's hooks are removed before the QApplication goes:
// by ReleaseApplication, by the module's end, or, when another module owns
// the QApplication, from the QApplication's destructor (a Qt post routine).
// The module that created the QApplication deletes it in ReleaseApplication
// or at its end.
#pragma once

class QApplication;

namespace platform::qt {

// The QApplication, created when none exists. Registers this module's hooks
// (once; a second call changes nothing). Answers nullptr and registers
// nothing when a QCoreApplication without widgets exists, or when none
// exists and none can be made (ApplicationPossible): the module then shows
// its boxes on stderr (platform/ui_hooks.h).
QApplication* EnsureApplication();

// Whether this process has a QApplication or can make one: a Qt platform is
// chosen by hand (QT_QPA_PLATFORM), or the X display named by DISPLAY
// answers (display.h). Otherwise Qt would end the process on its start.
bool ApplicationPossible();

// Removes this module's hooks (the previous ones come back) and stops its
// timers; then deletes the QApplication when this module created it.
void ReleaseApplication();

// Whether this module's hooks are registered, and whether it created the
// QApplication.
bool ApplicationHooksRegistered();
bool ApplicationCreatedHere();

}  // namespace platform::qt
