// The stand-in for systemctl of the service tests
// (tests/platform/helpers/fake_systemctl.cpp: it records its calls and plays
// scripted states), set up for one test: while an object lives, the
// settings QEL_SYSTEMCTL and QEL_SYSTEMD_UNIT_DIR name the fake and a unit
// folder of its own, and QEL_FAKE_SYSTEMCTL_DIR its script folder (both
// made in the given folder); at its end the three are unset.
#pragma once

#include <string>
#include <vector>

namespace qeltest {

class ScopedFakeSystemctl {
 public:
  // program: the fake's file; folder: a folder of the test.
  ScopedFakeSystemctl(const std::string& program, const std::string& folder);
  ~ScopedFakeSystemctl();
  ScopedFakeSystemctl(const ScopedFakeSystemctl&) = delete;
  ScopedFakeSystemctl& operator=(const ScopedFakeSystemctl&) = delete;

  // "<folder>/units" and "<folder>/fake".
  std::string Units() const { return folder_ + "/units"; }
  std::string Fake() const { return folder_ + "/fake"; }
  // Writes a file of the script folder ("<unit>.state", "exit-enable", ...).
  void Script(const std::string& name, const std::string& text) const;
  // The calls recorded so far, a line each; ForgetCalls starts the record anew.
  std::vector<std::string> Calls() const;
  void ForgetCalls() const;

 private:
  std::string folder_;
};

}  // namespace qeltest
