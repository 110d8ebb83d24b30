// The engine's message routine.
//
// What needs a person (dead locks, damaged files, inconsistent counters, a
// work error nobody took) is reported through ShowError: a fatal log line of
// the message, " - " and the place, and a message box captioned with the place
// unless the process-wide silent switch is on. The box goes through the host
// hook of platform/ui_hooks.h; without a host it is written to stderr and
// answered with its default button. The engine links no GUI library.
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "platform/ui_hooks.h"

namespace engine_log {
class cScriboLogger;
}

// The silent switch: off at load. Answers the previous setting.
bool EngineSilent();
bool SetEngineSilent(bool on);

// Logs "message - place" at level fatal on the logger (when given) and, unless
// silent, shows a box with the message as text and the place as caption.
// Answers the button pressed; 2 (cancel) when silent; 0 when showing failed.
// An empty message becomes "Unbekannter Fehler", an empty place
// "Unbekannter Fehlerort"; zero characters are removed from the message.
int ShowError(engine_log::cScriboLogger* logger, AnsiString message, AnsiString place,
              uint32_t style = platform::kMbOk | platform::kMbIconError);

// "Reported with a place": ShowError with an OK box and the error icon.
void ReportWithPlace(engine_log::cScriboLogger* logger, const AnsiString& message, const AnsiString& place);
