// The X session of the suites that run on a real X server (x_session_main.cpp):
// an Xvfb of their own and the QApplication on it.
#pragma once

#include <string>

namespace xtest {

// "" when the session runs; else why not (the tests skip with it).
const std::string& SessionError();

}  // namespace xtest
