// What every export of the library shares: arguments in, results out, and
// no exception across the boundary.
//
// - Texts arrive as Windows-1252 (`const char*`) or UTF-16 (`const char16_t*`,
//   the action exports); a null pointer is empty text. Inside the library
//   text is UTF-16 (String).
// - A text result lives in its export's own TextResult: the pointer handed
//   out stays valid until that export is called again, whatever other
//   exports run in between.
// - Guard/GuardText/GuardProc run an export's body and catch everything: the
//   failure is logged on "qel.installer" (error level: the export, the class
//   and the message) and the export answers its neutral result.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "core/text/text.h"

class cScriboLogger;

namespace tarnwick {

// The library's logger ("qel.installer"); nullptr once the module's logging
// root is gone.
cScriboLogger* InstallerLogger();

// Logs a failure caught at an export (e is null for a non-standard one).
void LogExportFailure(const char* exportName, const std::exception* e) noexcept;

// Argument texts: Windows-1252 or UTF-16, a null pointer as empty text.
String ArgText(const char* text);
String ArgText16(const char16_t* text);
inline bool ArgBool(uint8_t value) { return value != 0; }

// The buffer of one text-returning export.
class TextResult {
 public:
  // Keeps the text as Windows-1252 (characters outside it become "?") and
  // answers its characters.
  const char* Set(StringView text);
  // Empty text; never fails.
  const char* Clear() noexcept;

 private:
  std::string FBuffer;
};

template <typename T, typename Body>
T Guard(const char* exportName, T failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    LogExportFailure(exportName, &e);
  } catch (...) {
    LogExportFailure(exportName, nullptr);
  }
  return failure;
}

template <typename Body>
void GuardProc(const char* exportName, Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    LogExportFailure(exportName, &e);
  } catch (...) {
    LogExportFailure(exportName, nullptr);
  }
}

// body answers a String; a failure answers empty text.
template <typename Body>
const char* GuardText(const char* exportName, TextResult& result, Body&& body) noexcept {
  try {
    return result.Set(body());
  } catch (const std::exception& e) {
    LogExportFailure(exportName, &e);
  } catch (...) {
    LogExportFailure(exportName, nullptr);
  }
  return result.Clear();
}

}  // namespace tarnwick
