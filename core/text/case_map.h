// Case mapping of the system.
//
// UTF-16 text uses the simple one-to-one mapping that Windows applies ("ß"
// stays "ß"; lengths never change). 8-bit text uses one shared pair of
// Windows-1252 tables (the code page's CharUpperBuffA/CharLowerBuffA). The
// record engine normalises case-insensitive keys with these tables, so they
// are part of the index file format: never change an entry.
#pragma once

#include <cstddef>

#include "core/text/text.h"
#include "platform/ansi_case.h"

char16_t UpCaseChar(char16_t c);
char16_t LowCaseChar(char16_t c);
String UpperCase(StringView text);
String LowerCase(StringView text);

// The 8-bit tables (platform/ansi_case.h): kAnsiUpper[b] is the upper case
// of byte b in Windows-1252.
using platform::kAnsiLower;
using platform::kAnsiUpper;

AnsiString AnsiUpperCase(AnsiStringView text);
AnsiString AnsiLowerCase(AnsiStringView text);
void AnsiUpperCaseInPlace(char* bytes, size_t count);  // CharUpperBuffA
void AnsiLowerCaseInPlace(char* bytes, size_t count);  // CharLowerBuffA
