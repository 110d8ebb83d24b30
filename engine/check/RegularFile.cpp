/*
 * Reads a file through the platform's regular-file read and turns the platform's view of what was
 * opened into a FileRead: a regular file is ok, nothing at the name sets missing, a failure gives
 * either missing rights or the error number with its text, and any other kind gives a German name
 * for what stands there. why stays empty only when the read is ok.
 */
#include "engine/check/RegularFile.h"

#include <string>

#include "platform/regular_file.h"

namespace idxcheck {

namespace {

// What stands at the name, in German, when it is no regular file.
std::string KindText(platform::OpenedKind kind) {
  switch (kind) {
    case platform::OpenedKind::kLink: return "eine symbolische Verknüpfung";
    case platform::OpenedKind::kFolder: return "ein Ordner";
    case platform::OpenedKind::kFifo: return "eine FIFO";
    case platform::OpenedKind::kDevice: return "eine Gerätedatei";
    case platform::OpenedKind::kSocket: return "ein Socket";
    default: return "keine reguläre Datei";
  }
}

}  // namespace

FileRead ReadRegularFile(const std::string& path, std::string* bytes) {
  // The platform call fills *bytes; callers use the bytes only when ok is set.
  const platform::RegularFileRead opened = platform::ReadRegularFile(path, bytes);
  FileRead read;
  switch (opened.kind) {
    case platform::OpenedKind::kRegular:
      read.ok = true;
      break;
    case platform::OpenedKind::kMissing:
      read.missing = true;
      read.why = "fehlt";
      break;
    case platform::OpenedKind::kFailed:
      read.why = opened.denied ? "keine Leserechte"
                               : "Lesefehler " + std::to_string(opened.error) + " (" +
                                     platform::ErrorNumberText(opened.error) + ")";
      break;
    default:
      read.why = KindText(opened.kind);
  }
  return read;
}

}  // namespace idxcheck
