// The setting commands the engine's helper programs answer alike, each with
// "OK":
//
//   scale <s>       the clock's time scale (platform::SetTimeScale)
//   network 0|1     whether the network record counts as installed
//   silent          the engine shows and logs no message boxes
#pragma once

#include <istream>
#include <string>

namespace enginetest {

// Runs `cmd` when it is one of the setting commands, reading its argument
// from `in`; false (nothing read) for any other command.
bool RunSettingCommand(const std::string& cmd, std::istream& in);

}  // namespace enginetest
