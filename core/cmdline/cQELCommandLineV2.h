// The process-wide command-line parser.
//
// cQELCommandLineV2::getInstance parses the process's command line once, on
// its first call, with case-sensitive names. Linux has no single
// command-line text, so the text is rebuilt from the argument vector
// (BuildCommandLine): an argument without "=" becomes one word (quoted when
// needed), an argument "name=value" a pair whose name and value are encoded
// separately, so that "fileSystem=local" stays a pair and a value with
// blanks stays one value. Programs hand their argv over at start-up with
// SetProcessArguments; without that, /proc/self/cmdline is read.
//
// Parsing (see cQELCmdLineParaList.h for the text form): the first token is
// the program path as typed; then a word followed by "=" and a value becomes
// a pair, any other word a bare word. "name=value=x" gives the pair
// name=value, a bare "=" and a bare x; a name followed by "=" at the end
// gets an empty value; an empty quoted word is a bare word, except as the
// last token, where it is dropped. An unterminated quote takes the rest.
#pragma once

#include <memory>
#include <vector>

#include "core/cmdline/cQELCmdLineParaList.h"

class cQELCommandLineV2 {
 public:
  // The process-wide parser (created on the first call, never re-read).
  static cQELCommandLineV2& getInstance();

  // Parses GetCommandLineW().
  explicit cQELCommandLineV2(bool upperCaseNames);
  // An empty parser (for parsing texts with loadFromPChar).
  cQELCommandLineV2(bool upperCaseNames, bool parseProcessCommandLine);
  cQELCommandLineV2(const cQELCommandLineV2&) = delete;
  cQELCommandLineV2& operator=(const cQELCommandLineV2&) = delete;

  // Clears the list and parses the text (up to its first zero character).
  void loadFromPChar(StringView s);
  String AsString(const String& name, const String& defaultValue);
  String getAsStringExt(const String& zwiString) const { return FParams->getAsStringExt(zwiString); }
  cQELCmdLineParaList& Params() { return *FParams; }

 private:
  std::unique_ptr<cQELCmdLineParaList> FParams;
};

// Hands the program's arguments to the process-wide parser; call it first
// thing in main, before anything asks getInstance.
void SetProcessArguments(int argc, const char* const* argv);
// The arguments handed over, else the running program's (/proc/self/cmdline).
std::vector<String> ProcessArguments();
// The command-line text of an argument vector (see above); the first
// argument, the program path, is always one word.
String BuildCommandLine(const std::vector<String>& arguments);
// BuildCommandLine(ProcessArguments()).
String GetCommandLineW();
