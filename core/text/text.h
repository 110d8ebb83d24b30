// The text types of the system.
//
// Text in the programs and libraries is UTF-16 (String, one char16_t per code
// unit); positions and lengths count code units, and positions count from 1
// where the system's functions say so. Text in the record engine, in ini, log
// and properties files is 8-bit Windows-1252 (AnsiString). Conversions between
// the two go through core/text/codec.h and nowhere else.
#pragma once

#include <string>
#include <string_view>

using String = std::u16string;
using StringView = std::u16string_view;
using AnsiString = std::string;  // Windows-1252 bytes
using AnsiStringView = std::string_view;
