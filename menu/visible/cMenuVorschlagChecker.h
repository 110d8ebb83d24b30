// The command-line suggestion mode: "vorschlagCheck=1" asks for it (compared
// exactly), "vorschlagCheckFileName=<file>" names the output file.
//
// The mode builds the suggestion lines (cMenuMenuAndChecks::fillDefaultEle;
// this creates the loaded menu from the data loader options' menu file) and,
// when a file is named, writes them as UTF-8 with a byte-order mark, each
// line ended by CR LF (a run without suggestion writes the byte-order mark
// alone). The file is written beside its place and renamed over it, so it is
// never half written.
//
// The process then ends with exit code 0 (no suggestion) or 1 (at least
// one). Any error (the menu file cannot be fetched, a check raises, the file
// cannot be written) is written to standard error and logged on
// "qel.install.menu", and the exit code is 2; an existing output file is
// then left as it was.
//
// The mode creates no window: every message box goes to standard error and
// to the log and is answered with its default button.
#pragma once

#include "core/text/text.h"

class cMenuVorschlagChecker {
 public:
  static constexpr int kExitNoSuggestion = 0;
  static constexpr int kExitSuggestions = 1;
  static constexpr int kExitError = 2;

  // False when the mode is not asked for. Otherwise runs it and answers true
  // with the exit code in exitCode; the caller ends the process with it (so
  // that the end of the run still frees what the modules hold).
  static bool checkForVorschlaege(int& exitCode);

  // The mode itself: the lines, written to outputFile when it is not empty;
  // answers the exit code (see above).
  static int runSuggestionMode(const String& outputFile);
};
