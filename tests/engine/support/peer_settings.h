// The setting commands the engine's helper programs answer alike, each with
// "OK":
//
//   scale <s>       the clock's time scale (platform::SetTimeScale)
//   network 0|1     whether the network record counts as installed
//   silent          the engine shows and logs no message boxes
#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace enginetest {

// Runs `cmd` when it is one of the setting commands, reading its argument
// from `in`; false (nothing read) for any other command.
bool RunSettingCommand(const std::string& cmd, std::istream& in);

// The task commands the helpers answer alike, each with the export's answer:
//
//   register <task> <lock file>   InitIdxForProcessExt as `user`
//   create|open <task> <file>     IdxCreate / IdxOpen
//   quit <task>                   QuitIdxForProcess
//   hold <task> <file>            IdxDangerLockFileExclusiv for writing
//   release <task> <file>         IdxDangerUnLockFileExclusiv ("0")
//
// Runs `cmd` (its task already read) when it is one of them and sets
// `answer`; false (nothing read) for any other command.
bool RunTaskCommand(const std::string& cmd, int32_t task, std::istream& in, const char* user, std::string* answer);

}  // namespace enginetest
