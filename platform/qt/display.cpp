#include "platform/qt/display.h"

#include <xcb/xcb.h>

#include "platform/env.h"

namespace platform::qt {

std::string DisplayName() { return platform::EnvironmentValue("DISPLAY"); }

bool DisplayAnswers() {
  const std::string name = DisplayName();
  if (name.empty()) return false;
  xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
  // xcb_connect answers an error object, never null, when it fails.
  const bool answers = connection != nullptr && xcb_connection_has_error(connection) == 0;
  if (connection != nullptr) xcb_disconnect(connection);
  return answers;
}

}  // namespace platform::qt
