#include "tests/testsupport/scoped_environment.h"

#include "platform/env.h"

namespace qeltest {

ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string* value)
    : name_(name), had_(platform::GetEnvironmentVariable(name, &old_)) {
  platform::SetEnvironmentVariable(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() { platform::SetEnvironmentVariable(name_, had_ ? &old_ : nullptr); }

}  // namespace qeltest
