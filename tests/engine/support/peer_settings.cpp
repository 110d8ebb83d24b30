#include "tests/engine/support/peer_settings.h"

#include "engine/base/EngineMessages.h"
#include "engine/net/NetworkRecord.h"
#include "platform/clock.h"

namespace enginetest {

bool RunSettingCommand(const std::string& cmd, std::istream& in) {
  if (cmd == "scale") {
    double scale = 1;
    in >> scale;
    platform::SetTimeScale(scale);
    return true;
  }
  if (cmd == "network") {
    int on = 0;
    in >> on;
    NetworkRecord::Instance().SetInstalled(on != 0);
    return true;
  }
  if (cmd == "silent") {
    SetEngineSilent(true);
    return true;
  }
  return false;
}

}  // namespace enginetest
