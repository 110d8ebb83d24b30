#include "tests/testsupport/scoped_environment.h"

#include <filesystem>

#include "platform/env.h"

namespace qeltest {

ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string* value)
    : name_(name), had_(platform::GetEnvironmentVariable(name, &old_)) {
  platform::SetEnvironmentVariable(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() { platform::SetEnvironmentVariable(name_, had_ ? &old_ : nullptr); }

ScopedWorkingFolder::ScopedWorkingFolder(const std::string& folder)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(folder);
}

ScopedWorkingFolder::~ScopedWorkingFolder() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

}  // namespace qeltest
