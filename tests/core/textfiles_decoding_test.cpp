/*
 * Checks how text files are decoded and encoded. cUniCodeDeEncoder, cQELTurboTextFile and
 * TStringList must read four fixture files, which differ only in encoding and byte-order mark, to
 * the same text and lines. cTextFileEncoding is tested on its own: a mark wins over the default,
 * Windows-1252 is the fallback, each encoding and mark setting writes exact bytes, and the object
 * has a stream format and can be copied. Further tests cover saving files, reading missing, locked
 * and folder paths, and the line-end options of readLnString.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/base/StringList.h"
#include "core/files/cWin32File.h"
#include "core/lists/cPStringList.h"
#include "core/streams/cPersistentStreamer.h"
#include "core/text/codec.h"
#include "core/textfiles/cQELTurboTextFile.h"
#include "core/textfiles/cUniCodeDeEncoder.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// U+0081 is used because the codec maps byte 0x81 to it unchanged, so the same text exists in
// every fixture encoding, including the 1252 file.
const String kText = u"Zeile 1: Gr\u00FC\u00DFe\r\nZeile 2: \u0081 Ma\u00DF\r\nletzte Zeile ohne Ende";
const std::vector<String> kLines = {u"Zeile 1: Gr\u00FC\u00DFe", u"Zeile 2: \u0081 Ma\u00DF", u"letzte Zeile ohne Ende"};

// Builds the fixture path as UTF-8 and converts it, because the file classes take a UTF-16 String
// path.
String Fixture(const char* name) { return Utf8ToUnicode(std::string(QEL_TEST_DATA_DIR) + "/textfiles/" + name); }

// Copies the whole content of the memory stream, whatever its current position, so tests compare
// exact bytes.
std::string Bytes(TMemoryStream& s) { return std::string(s.Bytes().begin(), s.Bytes().end()); }

struct FixtureCase {
  const char* file;
  const char* encoding;
};
// Each fixture holds kText; the expected class name is what decoding must detect, from the mark
// or, for the 1252 file, from the absence of one.
const FixtureCase kFixtures[] = {
    {"utf8_bom.txt", "TUTF8Encoding"},
    {"utf16le.txt", "TUnicodeEncoding"},
    {"utf16be.txt", "TBigEndianUnicodeEncoding"},
    {"ansi1252.txt", "TMBCSEncoding"},  // bytes 0x81 and 0xFC, no mark
};

}  // namespace

TEST(TextDecoding, EveryFixtureReadsTheSameText) {
  for (const FixtureCase& c : kFixtures) {
    cTextFileEncoding enc;
    // A fresh encoding object has no detected Encoding until something has been decoded through
    // it.
    EXPECT_EQ(enc.Encoding(), nullptr);
    EXPECT_EQ(cUniCodeDeEncoder::loadStringFromFile(Fixture(c.file), enc, nullptr, platform::kFileShareRead), kText)
        << c.file;
    ASSERT_NE(enc.Encoding(), nullptr);
    EXPECT_STREQ(enc.Encoding()->ClassName(), c.encoding) << c.file;

    // The same file is then read line by line; HasCrLf reports whether the line just read ended
    // with CR LF.
    cQELTurboTextFile reader(Fixture(c.file));
    std::vector<String> lines;
    std::vector<bool> crlf;
    while (!reader.eof()) {
      lines.push_back(reader.readLnString());
      crlf.push_back(reader.HasCrLf());
    }
    EXPECT_EQ(lines, kLines) << c.file;
    // The last line has no line end, so its flag is false.
    EXPECT_EQ(crlf, (std::vector<bool>{true, true, false})) << c.file;

    TStringList list;
    list.LoadFromFile(Fixture(c.file));
    EXPECT_EQ(list.Count(), 3) << c.file;
    EXPECT_EQ(list.Strings(1), kLines[1]) << c.file;
  }
}

// Shows that detection relies only on the mark: UTF-8 bytes without one are misread until a
// default or an explicit encoding says UTF-8.
TEST(TextDecoding, Utf8WithoutMarkNeedsItsEncodingNamed) {
  // Without a byte-order mark the default (Windows-1252) applies ...
  cTextFileEncoding enc;
  const String asAnsi = cUniCodeDeEncoder::loadStringFromFile(Fixture("utf8_nobom.txt"), enc, nullptr,
                                                              platform::kFileShareRead);
  // The first 16 characters are enough to show the misreading: "Zeile 1: Gr" is 11, then C3 BC
  // becomes U+00C3 U+00BC and C3 9F becomes U+00C3 U+0178 (0x9F in 1252), then "e".
  EXPECT_EQ(asAnsi.substr(0, 16), u"Zeile 1: Gr\u00C3\u00BC\u00C3\u0178e");
  // ... so a UTF-8 file without mark is read with UTF-8 as default or as the given encoding.
  enc.SetDefaultEncoding(TEncoding::UTF8());
  EXPECT_EQ(cUniCodeDeEncoder::loadStringFromFile(Fixture("utf8_nobom.txt"), enc, nullptr, platform::kFileShareRead),
            kText);
  EXPECT_EQ(cUniCodeDeEncoder::loadStringFromFile(Fixture("utf8_nobom.txt"), TEncoding::UTF8()), kText);
  // A mark still wins over the default.
  EXPECT_EQ(cUniCodeDeEncoder::loadStringFromFile(Fixture("utf16be.txt"), enc, nullptr, platform::kFileShareRead),
            kText);
}

// With an encoding given, decode drops a leading mark only when it is that encoding's own mark.
TEST(TextDecoding, GivenEncodingSkipsOnlyItsOwnMark) {
  cTextFileEncoding enc;
  EXPECT_EQ(enc.decode(std::string("\xEF\xBB\xBF" "a\xC3\xBC"), TEncoding::UTF8()), u"a\u00FC");
  EXPECT_EQ(enc.decode(std::string("a\xC3\xBC"), TEncoding::UTF8()), u"a\u00FC");
  // Windows-1252 has no mark: the UTF-8 mark stays as three characters.
  EXPECT_EQ(enc.decode(std::string("\xEF\xBB\xBF" "a"), TEncoding::ANSI()), u"\u00EF\u00BB\u00BF" u"a");
  EXPECT_STREQ(enc.Encoding()->ClassName(), "TMBCSEncoding");
  // FF FE selects UTF-16LE; "a\0" gives 'a' and the fifth byte 'b' has no partner, so it is
  // dropped.
  EXPECT_EQ(enc.decode(std::string("\xFF\xFE" "a\0b", 5)), u"a");  // an odd last byte is ignored
  EXPECT_EQ(enc.decode(std::string()), u"");
  EXPECT_EQ(enc.decode(std::string("a\xFF" "b")), u"a\u00FF" u"b");  // no mark: 1252

  TMemoryStream out;
  out.WriteBuffer("xx", 2);
  // The mark is skipped and U+20AC is written as UTF-16LE bytes AC 20 after the existing "xx".
  enc.decode(std::string("\xEF\xBB\xBF\xE2\x82\xAC"), out, nullptr, true);
  EXPECT_EQ(out.Position(), 2);  // put back where writing began
  EXPECT_EQ(Bytes(out), std::string("xx\xAC\x20", 4));
}

TEST(TextDecoding, EncodeGoldenBytes) {
  struct Case {
    const TEncoding* encoding;
    bool bom;
    std::string bytes;
  };
  const Case cases[] = {
      {TEncoding::UTF8(), true, "\xEF\xBB\xBF" "A\xC3\xBC"},
      {TEncoding::UTF8(), false, "A\xC3\xBC"},
      {TEncoding::Unicode(), true, std::string("\xFF\xFE" "A\0\xFC\0", 6)},
      {TEncoding::BigEndianUnicode(), true, std::string("\xFE\xFF\0A\0\xFC", 6)},
      {TEncoding::ANSI(), true, "A\xFC"},  // no mark of its own
  };
  // A new encoding object per case, so a WriteBOM setting or a detected Encoding cannot carry over
  // into the next case.
  for (const Case& c : cases) {
    cTextFileEncoding enc;
    enc.SetWriteBOM(c.bom);
    TMemoryStream out;
    enc.encode(u"A\u00FC", c.encoding, out);
    EXPECT_EQ(Bytes(out), c.bytes) << c.encoding->ClassName() << c.bom;
  }
  cTextFileEncoding enc;
  TMemoryStream out;
  enc.encode(u"", TEncoding::UTF8(), out);
  enc.encode(u"abc", 0, TEncoding::UTF8(), out);
  EXPECT_EQ(out.Size(), 0);  // nothing for no characters, not even a mark
  enc.encode(u"\u20AC\u0100", nullptr, out);  // no Encoding yet: the default (1252)
  // U+20AC has the 1252 byte 0x80; U+0100 has none and becomes '?'.
  EXPECT_EQ(Bytes(out), "\x80?");
  TMemoryStream out2;
  // Decoding just a UTF-16BE mark sets Encoding, which a later encode with nullptr uses, mark
  // included.
  enc.decode(std::string("\xFE\xFF"));  // Encoding becomes UTF-16BE
  enc.encode(u"a", nullptr, out2);
  EXPECT_EQ(Bytes(out2), std::string("\xFE\xFF\0a", 4));
}

// Checks the byte layout saveToStream writes and that reading it back restores WriteBOM but not
// the encodings.
TEST(TextDecoding, EncodingObjectStreamsAndCopies) {
  cTextFileEncoding enc;
  enc.decode(std::string("\xEF\xBB\xBF"));
  enc.SetWriteBOM(false);
  cPersistentStreamer w(1);
  enc.saveToStream(w);
  // Skips the first eight bytes the streamer puts before the object's own data.
  const std::vector<uint8_t> body(w.Memory() + 8, w.Memory() + w.Size());
  std::vector<uint8_t> expected{1};
  // Appends a name as a 4-byte little-endian byte count, then UTF-16LE units; "TMBCSEncoding" has
  // 13 characters, so its count is 26 = 1A 00 00 00.
  auto addText = [&](const char* s) {
    const size_t n = std::strlen(s) * 2;
    for (int i = 0; i < 4; ++i) expected.push_back(static_cast<uint8_t>(n >> (8 * i)));
    for (const char* p = s; *p; ++p) {
      expected.push_back(static_cast<uint8_t>(*p));
      expected.push_back(0);
    }
  };
  addText("TMBCSEncoding");
  expected.push_back(1);
  addText("TUTF8Encoding");
  expected.push_back(0);  // WriteBOM
  EXPECT_EQ(body, expected);

  cPersistentStreamer r(w.Memory(), w.Size());
  cTextFileEncoding back(r);
  // Both encodings come back as nullptr, although their names are in the stream.
  EXPECT_EQ(back.DefaultEncoding(), nullptr);  // the names are read and dropped
  EXPECT_EQ(back.Encoding(), nullptr);
  EXPECT_FALSE(back.WriteBOM());
  EXPECT_TRUE(r.Eof());
  EXPECT_EQ(back.decode(std::string("\xFC")), u"\u00FC");  // an unset default decodes as 1252

  cTextFileEncoding copy(&enc);
  EXPECT_EQ(copy.Encoding(), TEncoding::UTF8());
  EXPECT_FALSE(copy.WriteBOM());
  copy.SetDefaultEncoding(nullptr);
  // Setting the default of a copy to nullptr gives ANSI back, unlike the object read from the
  // stream, whose default stays nullptr.
  EXPECT_EQ(copy.DefaultEncoding(), TEncoding::ANSI());
}

// Saving through cUniCodeDeEncoder with the UTF-8 encoding writes the UTF-8 mark; an explicit
// encoding passed as the last argument overrides it.
TEST(TextFiles, SaveAndWriteAnsi) {
  qeltest::TempDir dir;
  const String utf = Utf8ToUnicode(dir.file("out.txt"));
  cTextFileEncoding enc;
  enc.SetEncoding(TEncoding::UTF8());
  cUniCodeDeEncoder::saveStringToFile(utf, enc, u"\u00E4\r\n");
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("out.txt")), "\xEF\xBB\xBF\xC3\xA4\r\n");
  cUniCodeDeEncoder::saveStringToFile(utf, enc, u"x", TEncoding::Unicode());  // replaces
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("out.txt")), std::string("\xFF\xFEx\0", 4));

  const String ansi = Utf8ToUnicode(dir.file("ansi.txt"));
  // writeAnsiString writes 1252 bytes with no mark; an empty text leaves an empty file.
  cQELTurboTextFile::writeAnsiString(ansi, u"M\u00FCller\r\nx");
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("ansi.txt")), "M\xFCller\r\nx");
  cQELTurboTextFile::writeAnsiString(ansi, u"");
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("ansi.txt")), "");

  cPStringList lines;
  lines.LoadFromFile(Utf8ToUnicode(std::string(QEL_TEST_DATA_DIR) + "/textfiles/utf16le.txt"));
  EXPECT_EQ(lines.Count(), 3);
  // Lines loaded from a file get tag 0.
  EXPECT_EQ(lines.GetTag(0), 0);
}

// A missing file or a missing folder reads as empty text at eof, but a file that cannot be opened
// throws.
TEST(TextFiles, MissingReadsEmptyButUnreadableRaises) {
  qeltest::TempDir dir;
  cQELTurboTextFile missing(Utf8ToUnicode(dir.file("none.txt")));
  EXPECT_TRUE(missing.eof());
  EXPECT_EQ(missing.buffer(), u"");
  cQELTurboTextFile noFolder(Utf8ToUnicode(dir.file("nofolder/none.txt")));
  EXPECT_TRUE(noFolder.eof());

  // A file held by another handle that allows no reading cannot be read:
  // that is an error, never an empty text.
  const String busy = Utf8ToUnicode(dir.file("busy.ini"));
  qeltest::WriteFileBytes(dir.file("busy.ini"), "[Login]\r\nUserKuerz=AB\r\n");
  cWin32File holder;
  // Keeps the file open through a second handle so that the following reads cannot open it.
  holder.OpenExtended(busy, platform::kOpenExisting, platform::kGenericRead | platform::kGenericWrite, 0,
                      platform::kFileAttributeNormal, -1);
  try {
    cQELTurboTextFile reader(busy);
    FAIL() << "a busy file read as " << UnicodeToUtf8(reader.buffer());
  } catch (const EWin32FileOpen& e) {
    EXPECT_EQ(e.ErrNo(), 32u);
  }
  TStringList list;
  // TStringList raises the same open error rather than loading an empty list.
  EXPECT_THROW(list.LoadFromFile(busy), EWin32FileOpen);
  holder.Close();
  cQELTurboTextFile reader(busy);
  EXPECT_EQ(reader.readLnString(), u"[Login]");

  // A folder is no text file either.
  EXPECT_THROW(cQELTurboTextFile folder(Utf8ToUnicode(dir.path())), EWin32File);
}

// Reads texts from a memory stream with each combination of needCrLf, eatSingleLf and crIsNewLine,
// to pin down which characters end a line.
TEST(TextFiles, ReadLnStringTable) {
  struct Case {
    const char* name;
    String text;
    bool needCrLf, eatSingleLf, crIsNewLine;
    std::vector<String> lines;
  };
  const Case cases[] = {
      {"CR LF, LF and a last line without end", u"a\r\nb\nc", false, false, false, {u"a", u"b", u"c"}},
      {"a CR inside a line stays", u"x\ry\n", false, false, false, {u"x\ry"}},
      {"a last line end adds no line", u"a\r\n", false, false, false, {u"a"}},
      {"empty text", u"", false, false, false, {}},
      {"empty lines", u"\n\r\n", false, false, false, {u"", u""}},
      {"only CR LF ends, lone LF dropped", u"a\nb\r\nc", true, true, false, {u"ab", u"c"}},
      {"only CR LF ends, lone LF kept", u"a\nb\r\nc", true, false, false, {u"a\nb", u"c"}},
      {"CR as line end", u"a\rb\r\nc\r", false, false, true, {u"a", u"b", u"c"}},
  };
  for (const Case& c : cases) {
    const std::string bytes = UnicodeToUtf8(c.text);
    TMemoryStream stream;
    // The UTF-8 mark makes the reader decode the following bytes as UTF-8 rather than 1252.
    stream.WriteBuffer("\xEF\xBB\xBF", 3);
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    cQELTurboTextFile reader(u"mem", stream, c.needCrLf, c.eatSingleLf);
    reader.SetCrIsNewLine(c.crIsNewLine);
    std::vector<String> lines;
    while (!reader.eof()) lines.push_back(reader.readLnString());
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}
