// Environment variables (GetEnvironmentVariable, SetEnvironmentVariable).
//
// The system reads a few variables, among them "WORK_STATION_1" (the
// workstation number when the registry has none). Names and values are
// UTF-8; names compare case-sensitively, as POSIX does (Windows would not;
// the system always writes its names the same way). Not safe against other
// threads changing the environment at the same time.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

constexpr uint32_t kErrorEnvVarNotFound = 203;

// The value of the variable; false (203) when it is not set.
bool GetEnvironmentVariable(const std::string& name, std::string* value);

// The value, or "" when the variable is not set.
std::string EnvironmentValue(const std::string& name);

// Sets the variable for this process and the programs it starts; a null
// value removes it. An empty name or a name holding "=" fails with 87.
bool SetEnvironmentVariable(const std::string& name, const std::string* value);

}  // namespace platform
