// Search, replace, trimming and padding of texts.
//
// Texts are UTF-16 unless a function is marked 8-bit (AnsiString, Windows-1252
// bytes). Positions count UTF-16 code units from 1; 0 means "not found".
// "Blank" is the space character alone (code 32), never a tab. Every function
// answers a new text and leaves its input unchanged.
#pragma once

#include <cstdint>

#include "core/text/text.h"

// Position of the last ch; 0 when absent. With useStop, also 0 when stopCh
// occurs after that position (scanning from the end, a stopCh met before any
// ch ends the search).
int32_t LastPosOfCharExt(char16_t ch, StringView text, char16_t stopCh, bool useStop);
int32_t LastPosOfChar(char16_t ch, StringView text);
// 0-based index of the last of the first n characters that differs from ch;
// -1 when all n equal ch (the used length of a blank-padded field is the
// answer plus one).
int32_t LastIdxNotChar(const char16_t* values, int32_t n, char16_t ch);

String ReplaceChar(StringView text, char16_t ch, char16_t newCh);
// The first occurrence of oldStr replaced; unchanged when oldStr is empty or
// equals newStr.
String ReplaceFirstStr(StringView text, StringView oldStr, StringView newStr);
// Every occurrence replaced, scanning on after each inserted text.
String ReplaceAllStr(StringView text, StringView oldStr, StringView newStr);
// Replaces oldStr again and again, searching from the start each time, until
// it no longer occurs. When newStr contains oldStr this would never end, so
// then every occurrence is replaced once (as ReplaceAllStr does).
void ReplaceAllStrInPlace(String& text, StringView oldStr, StringView newStr);
String EraseChar(StringView text, char16_t ch);

// At least 2 characters, beginning with first and ending with last.
bool IsEnclosedBy(StringView text, char16_t first, char16_t last);
String EraseEnclosing(StringView text, char16_t first, char16_t last);
// Every occurrence of quote doubled.
String DoubleQuoteChars(StringView text, StringView quote);
// quote + DoubleQuoteChars(text, quote) + quote.
String QuoteString(StringView text, StringView quote);
String IfThenStr(bool cond, StringView a, StringView b);

String TrimCharLeft(StringView text, char16_t ch);
String TrimCharRight(StringView text, char16_t ch);
String TrimBlanksLeft(StringView text);
String TrimBlanksRight(StringView text);
// Blanks and control characters (code units up to U+0020) removed at both
// ends: the platform's Trim.
String Trim(StringView text);
AnsiString TrimAnsiCharRight(AnsiStringView text, char ch);  // 8-bit
AnsiString TrimAnsiBlanksRight(AnsiStringView text);         // 8-bit

// A shorter text is extended with ch to exactly len characters; a longer one
// is cut to len only when cut is set.
String PadCharRight(StringView text, int32_t len, char16_t ch, bool cut);
String PadBlankRight(StringView text, int32_t len, bool cut);
// 8-bit forms. PadAnsiCharRight pads through UTF-16 (same result for 1252).
AnsiString PadAnsiCharRight(AnsiStringView text, int32_t len, char ch, bool cut);
AnsiString PadAnsiStrRight(AnsiStringView text, int32_t len, uint8_t fillByte, bool cut);
AnsiString PadAnsiBlankRight(AnsiStringView text, int32_t len, bool cut);

// After an optional "+" or "-", leading zeros are removed while a zero is
// followed by a character that is not decSep: "-007" gives "-7", "00.5"
// gives "0.5", "000" gives "0".
String EraseLeadingZeros(StringView text, char16_t decSep);
// ch appended unless the text ends with it; the empty text becomes ch.
String AddCharIfMissing(StringView text, char16_t ch);
String AddBackSlash(StringView text);
