// The programs' help: "-h" or "--help" anywhere on the command line prints the
// program's command line and ends it with exit code 0, before it does
// anything else (no module start, no network, no folders made).
#pragma once

// When a parameter is "-h" or "--help": writes the text to standard output
// and answers true (the caller returns 0 from main). Else false.
bool PrintHelpWhenAsked(int argc, char** argv, const char* text);
