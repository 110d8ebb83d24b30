/*
 * Sets the environment that points the code under test at a fake systemctl, with its unit and
 * script folders under the test's folder, and unsets it at the end. Script writes files into the
 * script folder. Calls reads back its "calls" file, and ForgetCalls deletes that file.
 */
#include "tests/testsupport/fake_systemctl.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/testsupport/temp_dir.h"

namespace qeltest {

namespace fs = std::filesystem;

ScopedFakeSystemctl::ScopedFakeSystemctl(const std::string& program, const std::string& folder) : folder_(folder) {
  fs::create_directories(Units());
  fs::create_directories(Fake());
  // The overwrite flag 1 replaces any value left by an earlier test.
  setenv("QEL_SYSTEMCTL", program.c_str(), 1);
  setenv("QEL_FAKE_SYSTEMCTL_DIR", Fake().c_str(), 1);
  setenv("QEL_SYSTEMD_UNIT_DIR", Units().c_str(), 1);
}

ScopedFakeSystemctl::~ScopedFakeSystemctl() {
  unsetenv("QEL_SYSTEMCTL");
  unsetenv("QEL_FAKE_SYSTEMCTL_DIR");
  unsetenv("QEL_SYSTEMD_UNIT_DIR");
}

void ScopedFakeSystemctl::Script(const std::string& name, const std::string& text) const {
  WriteFileBytes(Fake() + "/" + name, text);
}

std::vector<std::string> ScopedFakeSystemctl::Calls() const {
  std::vector<std::string> lines;
  // A missing calls file means no calls so far, not an error.
  if (!fs::exists(Fake() + "/calls")) return lines;
  std::istringstream in(ReadFileBytes(Fake() + "/calls"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void ScopedFakeSystemctl::ForgetCalls() const { fs::remove(Fake() + "/calls"); }

}  // namespace qeltest
