// Process-wide settings for one scope: an environment variable, the
// working folder. Each puts the old one back at its end.
#pragma once

#include <string>

namespace qeltest {

class ScopedEnvironment {
 public:
  // A null value removes the variable for the scope.
  ScopedEnvironment(const std::string& name, const std::string* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_;
};

// Changes the working folder for one scope (a test that removes the folder
// afterwards would otherwise leave later tests in a folder that is gone).
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::string& folder);
  ~ScopedWorkingFolder();
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

 private:
  std::string previous_;
};

}  // namespace qeltest
