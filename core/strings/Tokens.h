// The tokenizers of the system.
//
// Each reads one token of a text from a 1-based position (0 counts as 1) and
// moves the position behind the separator that ended the token, or beyond
// the end of the text. Blanks are never trimmed.
#pragma once

#include <cstdint>

#include "core/text/text.h"

// The core tokenizer. With useQuote, a token that begins with quoteCh (and
// does not consist of that one last character) is read in quote mode: the
// separator inside quotes is an ordinary character, a doubled quote stands
// for one, and a quote followed by another character closes (or reopens) the
// quoted part. A token that does not begin with quoteCh keeps quote
// characters as ordinary characters.
String GetTokenExt(StringView text, int32_t& pos, char16_t sep, bool useQuote, char16_t quoteCh);
String GetToken(StringView text, int32_t& pos, char16_t sep, bool useQuote = false, char16_t quoteCh = u'"');
// GetTokenExt with quoting on and the double quote.
String GetQuotedToken(StringView text, int32_t& pos, char16_t sep);
// The text up to the next occurrence of sepStr; without one the rest.
String GetTokenStr(StringView text, int32_t& pos, StringView sepStr);
// GetToken without quoting, converted (decimal, or hexadecimal after "$" or
// "0x"; optional sign; leading blanks); def when that fails or is empty.
int32_t GetTokenInt(StringView text, int32_t& pos, char16_t sep, int32_t def);
int64_t GetTokenInt64(StringView text, int32_t& pos, char16_t sep, int64_t def);
// Point as decimal separator; 0 when the conversion fails.
double GetTokenFloat(StringView text, int32_t& pos, char16_t sep);
// GetTokenInt with default 0; true when the lowest byte is not zero (so 256
// is false).
bool GetTokenBool(StringView text, int32_t& pos, char16_t sep);
