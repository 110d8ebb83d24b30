// The definition file (".def"): the plain-text description of a record file
// from which the engine creates it. The dataset layer and the database
// patcher write it; the engine only reads it.
//
// FORMAT (8-bit Windows-1252 text)
//
//   A line ends at CR LF or at a lone CR; an LF without a CR belongs to the
//   line (so a file with LF line ends is a single line, and invalid). The
//   byte 26 (Ctrl-Z) ends the file. A TAB advances to the next column that is
//   a multiple of 8, with blanks in between; characters beyond column 255 are
//   dropped. Text after the last line end counts as a line when it is not
//   empty. Exactly 65 meaningful lines; more lines are ignored.
//
//   line    content                                  example
//   1..60   key k: offset,length,kind[,comment]      "0,10,A,Name"
//           offset: 0-based byte offset of the key in the record (for
//           variable-length files the 4-byte prefix counts); length in
//           bytes; kind: the first character of the rest after blanks are
//           trimmed at both ends: "N" binary number (little-endian), "A" text
//           compared as stored, "G" text compared upper-cased; upper case
//           only. Unused keys are written "0,0,A".
//   61      record length,comment                    "2048,Recordlänge"
//   62      number of keys used,comment              "2,Anz. verwendete Keys"
//   63      file number,comment                      "7,Filenummer"
//   64      file kind letter[,comment]               "I,Dateityp"
//   65      file version,comment (optional)          "3,Fileversion"
//
//   Numbers are decimal (blanks around them are allowed); on lines 61 to 63
//   and 65 the comma after the number is required. Line 61 must exist (the
//   file must not end after line 60). A missing line 65, one without a comma,
//   one that does not parse or one holding 0 gives version 1.
//
// CHECKS (every value must fit the index header it goes into; a value that
// does not is an invalid definition, never cut to fit):
//
//   - every key line parses (offset and length numbers, kind N, A or G);
//   - keys used 1..60; for each used key: offset 0..65535, length 1..255,
//     offset + length <= record length; unused keys are cleared;
//   - record length >= 1; for kinds V and W 4..65535 (it is stored in the
//     record's 16-bit length prefix);
//   - file number not 0;
//   - file kind I, J, V or W (the kinds the record operations know).
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/text.h"
#include "engine/index/IdxFile.h"

// The values of a definition file.
struct DefFileValues {
  IdxKeyTable keys{};  // keys beyond keys_used are cleared
  int32_t rec_len = 0;
  uint8_t keys_used = 0;
  int32_t file_no = 0;
  uint8_t file_type = 'I';
  int32_t file_vers = 1;
};

// The number of meaningful lines.
constexpr int kDefFileLines = 65;

// The lines of a definition file text by the reader's rules (at most
// max_lines).
std::vector<AnsiString> DefFileLines(AnsiStringView text, size_t max_lines = kDefFileLines);

// Parses and checks a definition file text. False with a reason (for the
// log) when it breaks a rule.
bool ParseDefFile(AnsiStringView text, DefFileValues* values, AnsiString* why);

// The text of a definition file with the writers' comments (CR LF line ends;
// unused keys "0,0,A"). Used by tests and tools.
AnsiString FormatDefFile(const DefFileValues& values);
