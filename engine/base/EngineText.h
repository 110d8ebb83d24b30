// The record engine's 8-bit text and path helpers.
//
// Engine text is Windows-1252 (AnsiString) throughout, file names included.
// Paths come in Windows form ("C:\DATA\ADR.DAT", "\\server\share\x") or in
// native form ("/srv/data/ADR.DAT"); both "\" and "/" separate components.
// The helpers live in their own namespace: the core library has UTF-16
// helpers of similar names.
#pragma once

#include <cstdint>

#include "core/text/text.h"

namespace engine_text {

// The longest full path (in bytes) that the engine accepts for a file. Paths
// are never cut to identify a file: a longer path is refused by the callers.
constexpr size_t kMaxEnginePath = 259;

// The fixed available-memory figure that the engine's memory checks compare with.
int32_t MaxAvailStub();

bool IsPathSeparator(char c);

// Splits a name into its folder (with a trailing separator added when
// missing; empty when the name has no folder), its base name without the
// extension and its extension with the dot. Each output is optional.
void SplitFileName(AnsiStringView name, AnsiString* dir, AnsiString* base, AnsiString* ext);

// The full path of a name: a relative name is taken from the working folder;
// "." and ".." components are resolved and repeated separators collapsed.
// Windows-form names keep backslashes; native names use "/".
AnsiString ExpandFileNameP(AnsiStringView name);

// Position (1-based) of the last occurrence of c in text, 0 when none.
int32_t LastCharPos(char c, AnsiStringView text);

// Replaces the extension of the last path component (a dot in a folder name
// is not an extension) by ext; no second dot when ext starts with ".".
AnsiString ChangeExt(AnsiStringView name, AnsiStringView ext);
// Always appends "." and ext.
AnsiString AppendExt(AnsiStringView name, AnsiStringView ext);

AnsiString TrimLeftChar(AnsiStringView text, char c);
AnsiString TrimRightChar(AnsiStringView text, char c);
AnsiString TrimBlanks(AnsiStringView text);  // both ends

// a and b with exactly one sep between them.
AnsiString JoinPath(AnsiStringView a, AnsiStringView b, char sep = '\\');

AnsiString RemoveChar(AnsiStringView text, char c);

// Padded with c to length; cut to length when cut is set.
AnsiString PadRight(AnsiStringView text, size_t length, char c = ' ', bool cut = false);

// Digits of value in base 2, 8, 10 or 16 (upper-case letters), zero-padded to
// width. Other bases give only the zero padding. Negative values are written
// as their 32-bit two's complement in bases 2, 8 and 16 and with a minus sign
// in base 10.
AnsiString IntToBase(int32_t value, int32_t base, int32_t width);

// -1, 0 or 1 for the first differing byte (unsigned); 0 when n is 0.
int CompareBytes(const void* a, const void* b, size_t n);

// Every ":" and "\" replaced by "_" (names of mutexes and mappings).
AnsiString SanitizeName(AnsiStringView text);

AnsiString Int64ToStr(int64_t value);
AnsiString LongIntToStr(int32_t value);

// Printable form of key bytes for logs: a run of two or more equal bytes
// becomes "${" + the byte + "*" + count + "}", a byte below blank "#" + its
// decimal code (also inside a run), other bytes stay.
AnsiString KeyDump(AnsiStringView text);

// A new empty file in the temporary folder whose name starts with prefix
// (unique 0); with another unique number only the name is formed. Empty on
// failure.
AnsiString TempFileName(AnsiStringView prefix, uint32_t unique);

// Folder (with trailing separator), base name cut to 8 characters and
// extension (with its dot) cut to 4 characters.
struct DefName {
  AnsiString dir;
  AnsiString base;
  AnsiString ext;
};
DefName SplitDefName(AnsiStringView name);

}  // namespace engine_text
