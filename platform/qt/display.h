// Whether a display answers, asked before Qt opens its platform.
//
// Qt ends the process (an abort, exit 134) when its platform cannot reach
// the display it is given: a DISPLAY that names no running X server, or no
// display at all. A program or library of the family must never end that
// way, so it asks here first, cheaply: the X server named by DISPLAY is
// connected to (libxcb, with the user's X authority) and the connection is
// closed again at once.
//
// Only X counts: Debian's Qt opens X (xcb) unless QT_QPA_PLATFORM names
// another platform, so a Wayland session without DISPLAY runs the windows
// with QT_QPA_PLATFORM=wayland (where that plugin is installed).
#pragma once

#include <string>

namespace platform::qt {

// True when DISPLAY is set and its X server accepts a connection.
bool DisplayAnswers();

// The value of DISPLAY ("" when unset), for messages.
std::string DisplayName();

}  // namespace platform::qt
