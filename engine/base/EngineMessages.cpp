/*
 * Holds the silent switch in an atomic flag and sends each error report to a fatal log line and,
 * unless silent, to a host message box.
 */
#include "engine/base/EngineMessages.h"

#include <atomic>

#include "core/text/codec.h"
#include "engine/base/EngineLog.h"

namespace {

std::atomic<bool> g_silent{false};

}  // namespace

bool EngineSilent() { return g_silent.load(); }

bool SetEngineSilent(bool on) { return g_silent.exchange(on); }

int ShowError(engine_log::cScriboLogger* logger, AnsiString message, AnsiString place, uint32_t style) {
  if (message.empty()) message = "Unbekannter Fehler";
  if (place.empty()) place = "Unbekannter Fehlerort";
  // Zero characters are removed after the empty check, so a message made only of them ends up
  // empty instead of getting the default text.
  std::erase(message, '\0');
  if (logger != nullptr) logger->fatal(message + " - " + place);
  if (EngineSilent()) return platform::kIdCancel;
  try {
    return platform::MessageBox(AnsiToUnicode(message), AnsiToUnicode(place), style);
  } catch (...) {
    return 0;
  }
}

void ReportWithPlace(engine_log::cScriboLogger* logger, const AnsiString& message, const AnsiString& place) {
  ShowError(logger, message, place, platform::kMbOk | platform::kMbIconError);
}
