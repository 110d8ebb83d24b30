// X displays for tests: a virtual X server (Debian's Xvfb) started and
// stopped by the test, and the name of a display nobody serves.
#pragma once

#include <sys/types.h>

#include <string>

namespace qeltest {

// An Xvfb on a display number it picks itself among the free ones
// (-displayfd), 1024x768 at 24 bits, no TCP. Stopped (SIGTERM, then waited
// for) when the object goes.
class XvfbServer {
 public:
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Whether it runs; else error() says why (Xvfb missing, did not start).
  bool running() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  // ":<number>", for DISPLAY.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

// ":<n>" of a display number with neither an X socket nor an X lock file, so
// a connection to it fails at once.
std::string UnservedDisplay();

}  // namespace qeltest
