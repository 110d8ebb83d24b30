// Starting the program of a menu entry.
//
// executeProgram (owner window, program text):
//  1. trailing blanks of the text go; then it splits into program part and
//     parameters: from the first "/" on everything is parameters; without a
//     "/", the text after the last blank; without either, no parameters;
//  2. trailing blanks and dots of the program part go (a Windows file name
//     cannot end in them), and the source folder of the data loader's
//     options is joined with it by exactly one backslash;
//  3. with parameters, a program "relayx.exe" (any case) is replaced by its
//     folder joined with the parameters, which are dropped;
//  4. the file (its name mapped to this platform's program name, "X.EXE" ->
//     "X") is resolved through the current data loader: a file under the
//     program folder is fetched into the cache ("SETUPCACHE") or used in
//     place; any other path is used as it is. Errors of the fetch reach the
//     caller. A program fetched into the cache folder gets execute
//     permission for its owner (files elsewhere are never changed);
//  5. unless the menu's own first parameter is "/oldload": "DoLoad32" is
//     logged and the file started as a process with the parameters, in the
//     menu's working folder; success ends here, any error leads on;
//  6. the file is opened through the shell (a program is started with the
//     parameters, another file handed to the desktop's opener); success ends
//     here;
//  7. on failure the last error decides: 1223 (the user cancelled) ends
//     silently; else the error is logged ("CallProgramm: " + file) and a box
//     owned by the window, captioned with the program text as passed, says
//     file, " ", parameters, "\r\nProgrammloaderror: " + the shell's result,
//     "\r\nLastError: " + the error number.
//
// The shell's result is what the system's shell answers for the error: 11
// for a file that is no program (193), 31 when nothing opens the file (1155),
// 26 for a sharing violation (32), the error itself below 32, else 0.
//
// The menu never waits for a started program. Logger
// "qel.install.progexecuter".
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "platform/ui_hooks.h"

class cMenuProgExecuter {
 public:
  // The parts of a program text (steps 1 to 3 without the folder).
  struct TProgramCall {
    String programPart;  // trailing blanks and dots removed
    String parameters;
  };

  static void executeProgram(platform::WindowHandle Owner, const String& ProgText);

  // Step 1 and the trimming of the program part.
  static TProgramCall splitProgramText(const String& ProgText);
  // Steps 2 and 3: the file to start in the source folder, and the
  // parameters left.
  static TProgramCall resolveProgramFile(const String& SourceDir, const String& ProgText);
  // The shell's result for a last error (see above).
  static int32_t shellResultOfError(uint32_t Error);
};
