// Why a file step failed, in a few German words for an administrator's
// message ("… kann jetzt nicht ersetzt werden (in Benutzung)"), from the
// last error the file layer and the folder toolkit leave
// (platform/win/win_error.h).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// "in Benutzung" (32), "Zugriff verweigert" (5), "der Datenträger ist
// voll" (112), "es ist keine reguläre Datei" (1920: a FIFO, a device, a
// file with a second name), "eine Verknüpfung steht im Weg" (681), else
// "Fehler <number>".
std::string FileErrorReason(uint32_t error);

// Whether the error says the file (2) or a folder on its way (3) is
// missing.
bool IsMissingError(uint32_t error);

}  // namespace platform
