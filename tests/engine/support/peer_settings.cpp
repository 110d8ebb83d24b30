/*
 * Decodes the helpers' shared text commands. RunSettingCommand changes process-wide settings
 * (clock scale, network record, silence). RunTaskCommand calls one engine export for an
 * already-read task and gives back its result as text. A caller tries one and then the other, and
 * each returns false without reading anything when the command is not its own.
 */
#include "tests/engine/support/peer_settings.h"

#include "engine/base/EngineMessages.h"
#include "include/vornix32.h"
#include "engine/net/NetworkRecord.h"
#include "platform/clock.h"

namespace enginetest {

bool RunSettingCommand(const std::string& cmd, std::istream& in) {
  if (cmd == "scale") {
    // A missing or unreadable argument leaves the scale at 1.
    double scale = 1;
    in >> scale;
    platform::SetTimeScale(scale);
    return true;
  }
  if (cmd == "network") {
    int on = 0;
    in >> on;
    // The "register" command reads this setting, so a test sends "network" before the first
    // registration.
    NetworkRecord::Instance().SetInstalled(on != 0);
    return true;
  }
  if (cmd == "silent") {
    SetEngineSilent(true);
    return true;
  }
  return false;
}

bool RunTaskCommand(const std::string& cmd, int32_t task, std::istream& in, const char* user, std::string* answer) {
  std::string text;
  if (cmd == "register") {
    in >> text;
    // In the mode the "network" command chose (the first task's
    // registration sets the process's mode).
    *answer = std::to_string(InitIdxForProcessExt(task, text.c_str(), NetworkIsInstalled() ? 1 : 0, user, "PC", "PEER"));
    return true;
  }
  if (cmd == "create" || cmd == "open") {
    in >> text;
    *answer = std::to_string(cmd == "create" ? IdxCreate(task, text.c_str()) : IdxOpen(task, text.c_str()));
    return true;
  }
  if (cmd == "quit") {
    *answer = std::to_string(QuitIdxForProcess(task));
    return true;
  }
  if (cmd == "hold" || cmd == "release") {
    int32_t file = 0;
    in >> file;
    // The third argument is always 1. The export's answer goes back as text.
    if (cmd == "hold") {
      *answer = std::to_string(IdxDangerLockFileExclusiv(task, file, 1));
    } else {
      // This export's result is not used, so the answer is always "0".
      IdxDangerUnLockFileExclusiv(task, file);
      *answer = "0";
    }
    return true;
  }
  return false;
}

}  // namespace enginetest
