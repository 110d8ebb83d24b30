/*
 * Runs the command-line suggestion mode. checkForVorschlaege reads the switch. runSuggestionMode
 * builds the lines through the loaded menu, writes them when a file is named and turns the outcome
 * into an exit code. For the whole run, cMenuHeadlessBoxes takes every message box, so no window
 * is ever needed.
 */
#include "menu/visible/cMenuVorschlagChecker.h"

#include <cstdio>
#include <string>

#include "core/base/Exception.h"
#include "core/base/StringList.h"
#include "core/cmdline/cQELCommandLineV2.h"
#include "core/logging/cScribo.h"
#include "core/strings/Conversions.h"
#include "core/text/codec.h"
#include "menu/visible/cMenuHeadlessBoxes.h"
#include "menu/visible/cMenuMenuAndChecks.h"
#include "platform/path.h"
#include "platform/win/profile_file.h"
#include "platform/win/win_error.h"

namespace {

const char16_t kLogger[] = u"qel.install.menu";

void Log(TScriboLevel level, const String& text) {
  if (cScribo* scribo = cScribo::GetScribo()) scribo->GetLogger(kLogger)->Log(level, text);
}

// The lines as the file holds them: byte-order mark, then each line in
// UTF-8 ended by CR LF.
std::string FileBytes(const TStringList& lines) {
  // The UTF-8 byte-order mark comes first, so an empty list still writes these three bytes.
  std::string bytes = "\xEF\xBB\xBF";
  for (int32_t i = 0; i < lines.Count(); ++i) bytes += UnicodeToUtf8(lines.Strings(i)) + "\r\n";
  return bytes;
}

void WriteLines(const String& fileName, const TStringList& lines) {
  std::string native;
  // A path that cannot be resolved and a failed replace both raise, with the platform's last error
  // number in the text.
  if (!platform::ResolvePath(UnicodeToUtf8(fileName), &native) ||
      !platform::ReplaceFileAtomically(native, FileBytes(lines))) {
    const uint32_t error = platform::GetLastError();
    throw QEL_Exception(u"Die Datei " + fileName + u" kann nicht geschrieben werden (Fehler " +
                        IntToString(static_cast<int32_t>(error)) + u")");
  }
}

String ErrorText(const std::exception& e) {
  // The program's own exceptions give class name and message, any other std::exception its what()
  // text.
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return Utf8ToUnicode(own->ClassName()) + u": " + own->Message();
  return Utf8ToUnicode(e.what());
}

}  // namespace

bool cMenuVorschlagChecker::checkForVorschlaege(int& exitCode) {
  cQELCommandLineV2& commandLine = cQELCommandLineV2::getInstance();
  // Only the exact value 1 asks for the mode; a missing switch reads as an empty string.
  if (commandLine.AsString(u"vorschlagCheck", String()) != u"1") return false;
  exitCode = runSuggestionMode(commandLine.AsString(u"vorschlagCheckFileName", String()));
  return true;
}

int cMenuVorschlagChecker::runSuggestionMode(const String& outputFile) {
  // The headless handler is installed before the lines are built and stays until the function
  // returns, on the error path too.
  cMenuHeadlessBoxes boxes;
  try {
    TStringList lines;
    cMenuMenuAndChecks::getInstance()->fillDefaultEle(lines);
    if (!outputFile.empty()) WriteLines(outputFile, lines);
    Log(ScxLInfo, u"Setup-Vorschläge: " + IntToString(lines.Count()));
    // 0 without lines, 1 with any number of them.
    return lines.Count() == 0 ? kExitNoSuggestion : kExitSuggestions;
  } catch (const std::exception& e) {
    const String text = u"Setup-Vorschläge nicht ermittelt: " + ErrorText(e);
    // Only std::exception is caught here; the same text goes to the log and to standard error.
    Log(ScxLError, text);
    std::fprintf(stderr, "%s\n", UnicodeToUtf8(text).c_str());
    return kExitError;
  }
}
