// The system's own ini text reader and writer.
//
// Ini text (8-bit Windows-1252; a file that starts with a UTF-8 or UTF-16
// byte-order mark is decoded accordingly), lines ended by CR LF, a LF alone
// also ending a line when reading:
// - each line is trimmed: leading blanks, trailing blanks, then trailing tabs
//   (only the blank counts as blank; a tab is removed only at the right end);
//   an empty line and a line beginning with ";" are skipped, and so are the
//   lines before the first section header;
// - a header is a line of at least 2 characters "[" ... "]", the name
//   trimmed of blanks;
// - any other line is an entry: the key before the first "=", the value
//   after it, both trimmed of blanks (no "=": an empty value). No quoting,
//   no escapes; a ";" inside a value belongs to it.
// - a section whose name (without regard to case) came before is read and
//   dropped; a header on the last line of the file is not loaded.
//
// The writer emits "[" OrgSection "]" CR LF and OrgKey "=" Value CR LF per
// entry (no blank lines, no comments) as Windows-1252, and writes only when
// at least one line was collected. The file is replaced atomically under the
// ini update lock (platform/win/profile.h ReplaceIniFile); a failed write is
// tried up to 5 times with 100 ms pauses, then raises EWin32FileCreate (or
// EWin32FileIsLocked for a file in use).
#pragma once

#include <string>
#include <vector>

#include "core/config/cIniSections.h"
#include "core/text/text.h"

class cIniReader {
 public:
  // Decodes bytes of an ini file (byte-order mark, else Windows-1252).
  static String DecodeIniBytes(const std::string& bytes);
  // Splits text into lines at CR LF or LF.
  static std::vector<String> SplitIniLines(StringView text);

  // Fills `sections` (cleared first) from the text.
  static void Load(StringView text, cIniSections& sections);
};

class cIniWriter {
 public:
  // The text the writer would write ("" when no line is collected).
  static String Format(const cIniSections& sections);
  // Writes the sections to the file when there is at least one line.
  static void Write(const String& fileName, const cIniSections& sections);
};
