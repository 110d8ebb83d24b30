#include "engine/locking/ObjectRefusals.h"

#include <mutex>
#include <set>
#include <string>

#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "platform/ipc/named_object.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.uidxfile.lockobject"); }

}  // namespace

bool ReportRefusedObject(const char* place) {
  const std::string refusal = platform::ObjectRefusal();
  if (refusal.empty()) return false;
  static std::mutex mutex;
  static std::set<std::string> reported;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!reported.insert(refusal).second) {
      Log()->error(Utf8ToAnsi(refusal));
      return true;
    }
  }
  ShowError(Log(), Utf8ToAnsi(refusal), place);
  return true;
}
