// The one codec module of the system.
//
// Windows-1252 is byte-transparent: the five bytes that the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to U+0081 ... U+009D and
// encode back to themselves, so any 8-bit data survives a round trip through
// UTF-16. A character that Windows-1252 cannot hold becomes "?" and the
// encoder reports that it lost something (never a best-fit substitute).
//
// UTF-8 is the form of text handed to POSIX (file names, environment, argv).
// Invalid UTF-8 and unpaired surrogates become U+FFFD.
#pragma once

#include "core/text/text.h"

// Windows-1252 bytes to UTF-16.
String AnsiToUnicode(AnsiStringView bytes);
char16_t AnsiCharToUnicode(unsigned char byte);

// UTF-16 to Windows-1252. When `lossy` is given it is set to true if any
// character had to be replaced by "?", else false.
AnsiString UnicodeToAnsi(StringView text, bool* lossy = nullptr);

// One UTF-16 unit to its Windows-1252 byte; false when it has none.
bool UnicodeCharToAnsi(char16_t c, unsigned char* byte);

// UTF-8 and UTF-16.
String Utf8ToUnicode(std::string_view utf8);
std::string UnicodeToUtf8(StringView text);

// Windows-1252 and UTF-8 directly (for 8-bit file names at the POSIX boundary).
std::string AnsiToUtf8(AnsiStringView bytes);
AnsiString Utf8ToAnsi(std::string_view utf8, bool* lossy = nullptr);

// An ASCII literal as UTF-16 (for texts built from char constants).
String AsciiToUnicode(std::string_view ascii);
