// Conversion of a text into the stored form of a field (TQELFieldArt), as
// field operations 4, 6 and 9 write it into the output record.
//
// The text is 8-bit (Windows-1252) record text; L is the field length.
// Bytes written at the destination:
//
//   afaString (0), and any other kind   L: the text padded with blanks or cut
//   afaInt (1), afaWord (2)             2: low 16 bits, most significant first
//   afaLong (3)                         4: most significant byte first
//   afaNum (4)                          L: |number| with leading zeros
//                                          ("-42", 5 gives "00042")
//   afaSign (5)                         L: leading zeros after the sign
//                                          ("-42", 5 gives "-0042")
//   afaStrWord (6)                      L: nothing for a blank text, else
//                                          as afaSign
//   afaUnicode (7)                     2L: the text in UTF-16 without
//                                          trailing blanks, low byte first,
//                                          the rest of the 2L bytes zero;
//                                          cut at L code units
//   afaUnicodeBE (8)                   2L: as 7, high byte first
//
// The number of a numeric kind is the text as a signed 32-bit integer,
// trimmed of blanks ("258  " is 258); a text that is no number gives 0.
// Digits that do not fit into L characters are cut on the right.
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "patcher/script/PatchTypes.h"
#include "patcher/worker/PatchRecord.h"

// The number of bytes a conversion writes (2 x L for the Unicode kinds).
int64_t FieldArtByteCount(TQELFieldArt kind, int64_t length);

// Writes the converted text at dest. Answers false and writes nothing when
// dest or length is negative or dest plus the byte count exceeds the record.
bool WriteFieldArt(PatchRecord out, int64_t dest, int64_t length, TQELFieldArt kind, AnsiStringView text);
