// cTextLineReader: the lines of a stream read piece by piece are those of
// cQELTurboTextFile (crIsNewLine set) over the whole text, in every encoding,
// also where a line end or a character falls on the reader's block boundary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/streams/TStream.h"
#include "core/textfiles/cQELTurboTextFile.h"
#include "core/textfiles/cTextLineReader.h"

namespace {

// Cases are built around this number so that a line end or a multi-byte character lands exactly on
// the boundary between two reads.
constexpr size_t kBlock = 65536;  // the reader's block size

// Reference result: cQELTurboTextFile over the whole text, with a lone CR ending a line as
// cTextLineReader does.
std::vector<String> WholeLines(const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  cQELTurboTextFile text(u"mem", stream);
  text.SetCrIsNewLine(true);
  std::vector<String> lines;
  while (!text.eof()) lines.push_back(text.readLnString());
  return lines;
}

// Also returns the encoding the reader detected from the start of the bytes.
std::vector<String> StreamedLines(const std::string& bytes, const TEncoding** encoding) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  cTextLineReader text(stream);
  *encoding = text.encoding();
  std::vector<String> lines;
  while (!text.eof()) lines.push_back(text.readLnString());
  return lines;
}

// `fill` bytes of "a" (whole code units of the encoding), then the tail.
std::string Filled(const std::string& preamble, size_t unit, size_t fill, const std::string& tail) {
  std::string bytes = preamble;
  // fill counts bytes and each step adds one unit, so unit 2 with fill 65532 gives 32766 "a\0"
  // units; with a 2-byte mark the tail then starts at byte 65534, the block's last unit.
  for (size_t i = 0; i < fill; i += unit) bytes += unit == 1 ? std::string("a") : std::string("a\0", 2);
  return bytes + tail;
}

}  // namespace

// Each case must give the same lines from both readers and the expected detected encoding.
TEST(TextLineReader, GivesTheLinesOfTheWholeText) {
  const std::string utf8 = "\xEF\xBB\xBF", le = "\xFF\xFE", be = "\xFE\xFF";
  struct Case {
    const char* what;
    std::string bytes;
    const TEncoding* encoding;
  };
  const Case cases[] = {
      {"empty", "", TEncoding::ANSI()},
      {"byte-order mark only", utf8, TEncoding::UTF8()},
      {"two bytes of a UTF-8 mark are 8-bit text", "\xEF\xBB", TEncoding::ANSI()},
      {"CR LF, LF, lone CR, last line without end", "a\r\nb\nc\rd", TEncoding::ANSI()},
      {"a last line end adds no line; CR at the end", "a\r\nb\r", TEncoding::ANSI()},
      {"empty lines", "\n\r\n\r\r\n", TEncoding::ANSI()},
      {"8-bit characters and NUL", std::string("Gr\xFC\xDF\x81\0e\r\n", 8), TEncoding::ANSI()},
      {"UTF-8 with broken sequences at line ends", utf8 + "\xC3\xA4\xC3\n\xE2\x82\r\n\xF0\x9F\x98\x80\xE2",
       TEncoding::UTF8()},
      {"UTF-16LE", le + std::string("a\0\r\0\n\0b\0\r\0c\0\n\0", 14), TEncoding::Unicode()},
      {"UTF-16LE: a 0x0A byte is no line end, odd last byte ignored", le + std::string("\x0A\x01\r\0x", 5),
       TEncoding::Unicode()},
      {"UTF-16BE with a surrogate pair", be + std::string("\xD8\x3D\xDE\x00\0\n\0z", 8), TEncoding::BigEndianUnicode()},
      // Line ends and characters on the block boundary.
      {"CR LF across the block boundary", Filled("", 1, kBlock - 1, "\r\nnext"), TEncoding::ANSI()},
      {"CR as the block's last byte, no LF", Filled("", 1, kBlock - 1, "\rnext\r"), TEncoding::ANSI()},
      {"UTF-8 character across the block boundary", Filled(utf8, 1, kBlock - 4, "\xC3\xA4\r\n"), TEncoding::UTF8()},
      {"UTF-16 CR as the block's last unit, LF in the next", Filled(le, 2, kBlock - 4, std::string("\r\0\n\0b\0", 6)),
       TEncoding::Unicode()},
      {"a line of several blocks", Filled("", 1, 3 * kBlock + 17, "\nend"), TEncoding::ANSI()},
  };
  // Compares whole vectors, so an extra empty line or a line split at a boundary also fails.
  for (const Case& c : cases) {
    const TEncoding* encoding = nullptr;
    EXPECT_EQ(StreamedLines(c.bytes, &encoding), WholeLines(c.bytes)) << c.what;
    EXPECT_EQ(encoding, c.encoding) << c.what;
  }
}

// The reader must not read the whole stream in advance: after two short lines only the first block
// may have been consumed.
TEST(TextLineReader, StopsReadingWithTheLinesTaken) {
  // The filler after the two lines is four blocks long, so reading it all would move the position
  // far past one block.
  const std::string bytes = "first\r\nsecond\r\n" + std::string(4 * kBlock, 'x');
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  cTextLineReader text(stream);
  EXPECT_EQ(text.readLnString(), u"first");
  EXPECT_EQ(text.readLnString(), u"second");
  // The position after two lines must be at most one block, showing that only the first block was
  // read.
  EXPECT_LE(stream.Position(), static_cast<int64_t>(kBlock));  // one block read, not the rest
}
