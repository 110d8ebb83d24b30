/*
 * Implements the shared export helpers. Argument texts become UTF-16, with null as empty; text
 * results are held as Windows-1252 in each export's buffer; caught failures go to the installer
 * logger.
 */
#include "installer/frame/ExportFrame.h"

#include "core/base/Exception.h"
#include "core/logging/cScribo.h"
#include "core/text/codec.h"

namespace tarnwick {

cScriboLogger* InstallerLogger() {
  cScribo* root = cScribo::GetScribo();
  return root != nullptr ? root->GetLogger(u"qel.installer") : nullptr;
}

void LogExportFailure(const char* exportName, const std::exception* e) noexcept {
  try {
    cScriboLogger* logger = InstallerLogger();
    if (logger == nullptr) return;
    String text = AsciiToUnicode(exportName) + u": ";
    // Library exceptions log their class name and message; other standard exceptions log what()
    // read as UTF-8.
    if (const auto* own = dynamic_cast<const Exception*>(e)) {
      text += AsciiToUnicode(own->ClassName()) + u": " + own->Message();
    } else if (e != nullptr) {
      text += Utf8ToUnicode(e->what());
    } else {
      text += u"unknown exception";
    }
    logger->error(text);
  } catch (...) {
    // Logging must not let anything out of an export either.
  }
}

String ArgText(const char* text) { return text != nullptr ? AnsiToUnicode(text) : String(); }

String ArgText16(const char16_t* text) { return text != nullptr ? String(text) : String(); }

const char* TextResult::Set(StringView text) {
  // Replacing FBuffer invalidates the pointer that the previous Set of the same TextResult
  // returned.
  FBuffer = UnicodeToAnsi(text);
  return FBuffer.c_str();
}

const char* TextResult::Clear() noexcept {
  FBuffer.clear();
  return FBuffer.c_str();
}

}  // namespace tarnwick
