// Path helpers with the system's backslash semantics ("C:\DORNAKE\BLDAT").
// The platform layer turns such paths into native ones at the file-system
// boundary; these functions never touch the file system.
#pragma once

#include <cstdint>

#include "core/text/text.h"

// Joins two non-empty parts with sep: sep is added unless a ends with it or b
// begins with a backslash; when a ends with sep and b begins with sep, b's
// first character is dropped. An empty part yields the other unchanged.
String ConcatWithSep(StringView a, StringView b, char16_t sep);
// Exactly one backslash between folder and name.
String ConcatPath(StringView folder, StringView name);

// The zero-terminated form for a caller buffer: source with a backslash
// appended unless it ends with one, then str, copied into dest (which holds
// destCapacity characters including the terminator; callers of the system
// pass a buffer of 1025). It never writes past destCapacity: when the result
// does not fit, dest holds the zero-terminated part that fits and nullptr is
// answered; otherwise dest.
constexpr int32_t kConcatPathPCharCapacity = 1025;
char16_t* ConcatPathPChar(const char16_t* source, const char16_t* str, char16_t* dest,
                          int32_t destCapacity = kConcatPathPCharCapacity);

// The path without the extension of its file name: the last dot after the
// last separator and everything behind it. Both "\" and "/" count as
// separators, so a dot in a folder name never counts.
String EraseFileExt(StringView path);
// The extension replaced: a non-empty ext is appended, with a dot in front
// unless it begins with one; an empty ext leaves the name without extension.
String SetFileExt(StringView path, StringView ext);

// The parts of a path around its last separator ("\", "/" or the drive's
// ":"): the folder with that separator ("C:\X\A.DAT" gives "C:\X\", "C:A"
// gives "C:"), and the file name behind it ("A.DAT"). Without a separator the
// folder is empty and the name is the whole path.
String ExtractFilePath(StringView path);
String ExtractFileName(StringView path);
// The extension of the file name with its dot (".DAT"), empty when none.
String ExtractFileExt(StringView path);
