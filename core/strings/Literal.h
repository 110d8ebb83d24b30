// The literal text form in which configuration files and patch scripts store
// texts with special characters, as in 'abc'#9'def':
//
// - parts in apostrophes are taken as written, a doubled apostrophe standing
//   for one;
// - "#" followed by a decimal number, or "#$" by a hexadecimal one, is one
//   character of that code (above $FFFF a surrogate pair);
// - "+" joins parts; everything else outside apostrophes (blanks, line
//   ends) is ignored.
//
// A code of more than 20 characters or below 0 raises ERangeError; a code
// above $10FFFF or inside the surrogate range raises
// EArgumentOutOfRangeException; a "#" without digits raises EConvertError.
#pragma once

#include <cstdint>

#include "core/text/text.h"

// Decodes the zero-terminated literal into dst, which holds at least twice the
// literal's length in characters plus the terminator; len receives the number
// of decoded code units. Answers dst (zero-terminated).
char16_t* LiteralToBuffer(const char16_t* text, char16_t* dst, int32_t& len);
// Decodes a literal. When the result is empty and the text is not '' (two
// apostrophes), the text is decoded again inside apostrophes, so that a plain
// text stands for itself.
String LiteralToString(StringView text);
// Encodes a text: control characters (below 32) and the apostrophe as "#"
// codes, a digit directly after a code as a code too, every other character
// as written inside apostrophes. With startQuoted off, printable characters
// before the first code stay outside apostrophes (a text without special
// characters comes out unchanged). quoteResult puts the whole result through
// QuoteString with the apostrophe.
String StringToLiteral(StringView text, bool quoteResult, bool startQuoted);
