/*
 * Reads and changes this process's environment with getenv, setenv and unsetenv, reporting
 * failures through the platform's last error.
 */
#include "platform/env.h"

#include <cerrno>
#include <cstdlib>

#include "platform/win/win_error.h"

namespace platform {

bool GetEnvironmentVariable(const std::string& name, std::string* value) {
  // An empty name counts as not set without asking getenv.
  const char* text = name.empty() ? nullptr : std::getenv(name.c_str());
  if (text == nullptr) {
    SetLastError(kErrorEnvVarNotFound);
    return false;
  }
  *value = text;
  return true;
}

std::string EnvironmentValue(const std::string& name) {
  std::string value;
  return GetEnvironmentVariable(name, &value) ? value : std::string();
}

bool SetEnvironmentVariable(const std::string& name, const std::string* value) {
  // POSIX setenv refuses a name holding "=", and a NUL would cut the C string handed to it short.
  if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos ||
      (value != nullptr && value->find('\0') != std::string::npos)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // The last argument 1 makes setenv overwrite an existing value.
  int r = value == nullptr ? unsetenv(name.c_str()) : setenv(name.c_str(), value->c_str(), 1);
  if (r != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

}  // namespace platform
