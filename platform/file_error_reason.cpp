/*
 * Turns the Windows error number that a failed file step left into a few German words for a
 * message, and says whether that number means something was not found.
 */
#include "platform/file_error_reason.h"

#include "platform/win/win_error.h"

namespace platform {

std::string FileErrorReason(uint32_t error) {
  switch (error) {
    case kErrorSharingViolation: return "in Benutzung";
    case kErrorAccessDenied: return "Zugriff verweigert";
    case kErrorDiskFull: return "der Datenträger ist voll";
    case kErrorCantAccessFile: return "es ist keine reguläre Datei";
    case kErrorStoppedOnSymlink: return "eine Verknüpfung steht im Weg";
    // Any number without words of its own falls back to "Fehler" and the number in decimal, so 80
    // gives "Fehler 80".
    default: return "Fehler " + std::to_string(error);
  }
}

bool IsMissingError(uint32_t error) { return error == kErrorFileNotFound || error == kErrorPathNotFound; }

}  // namespace platform
