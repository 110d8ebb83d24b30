// A text read line by line from a stream: it holds one block of bytes and
// the line being read, never the whole text, so a reader that needs a few
// lines of a large file stops after them, and one that takes every line
// does not hold the text beside what it makes of it.
//
// The lines are those of cQELTurboTextFile over the same bytes with
// crIsNewLine set: a byte-order mark at the stream's position (UTF-8,
// UTF-16LE, UTF-16BE) chooses the encoding and is skipped, else the text is
// Windows-1252; LF ends a line, a CR directly before it is dropped, a lone CR
// ends a line too, and the end of the text ends the last line (a line end
// there adds no empty line). An odd last byte of UTF-16 text is ignored.
// A line is decoded on its own: CR and LF never occur inside a character's
// bytes in these encodings, so it decodes as it would within the whole text.
#pragma once

#include <cstddef>
#include <string>

#include "core/streams/TStream.h"
#include "core/text/text.h"
#include "core/textfiles/TEncoding.h"

class cTextLineReader {
 public:
  // Reads the byte-order mark at the stream's position; the stream must
  // outlive the reader. Read errors of the stream are raised.
  explicit cTextLineReader(TStream& stream);
  cTextLineReader(const cTextLineReader&) = delete;
  cTextLineReader& operator=(const cTextLineReader&) = delete;

  // No line is left.
  bool eof();
  // The next line without its line end ("" at the end).
  String readLnString();
  // The encoding chosen by the byte-order mark (ANSI without one).
  const TEncoding* encoding() const { return FEncoding; }

 private:
  // Whether a whole code unit is in the buffer at FPos, reading more when
  // not.
  bool haveUnit();
  char16_t unitAt(size_t pos) const;

  TStream& FStream;
  const TEncoding* FEncoding = TEncoding::ANSI();
  size_t FUnit = 1;  // bytes per code unit
  bool FBigEndian = false;
  std::string FBuf;  // bytes read and not yet handed out, from FPos on
  size_t FPos = 0;
  bool FStreamEnd = false;
};
