// Sets an environment variable for one scope and puts the old value back.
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

}  // namespace qeltest
