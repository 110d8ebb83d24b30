/*
 * Prints the help text, flushed, when any parameter after argv[0] is exactly "-h" or "--help".
 */
#include "core/cmdline/ProgramHelp.h"

#include <cstdio>
#include <cstring>

bool PrintHelpWhenAsked(int argc, char** argv, const char* text) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(text, stdout);
      std::fflush(stdout);
      return true;
    }
  }
  return false;
}
