#include <gtest/gtest.h>

#include "core/text/case_map.h"
#include "core/text/codec.h"

TEST(Codec1252, EveryByteSurvivesTheRoundTrip) {
  AnsiString all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  String text = AnsiToUnicode(all);
  ASSERT_EQ(text.size(), 256u);
  bool lossy = true;
  EXPECT_EQ(UnicodeToAnsi(text, &lossy), all);
  EXPECT_FALSE(lossy);
}

TEST(Codec1252, KnownCharacters) {
  struct Case {
    unsigned char byte;
    char16_t unicode;
  };
  const Case cases[] = {
      {0x41, u'A'},    {0x80, 0x20AC},  // euro sign
      {0x81, 0x0081},  {0x8D, 0x008D},  {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},  // undefined: transparent
      {0x8A, 0x0160},  {0x9F, 0x0178},  {0xA0, 0x00A0}, {0xC4, u'Ä'},   {0xDF, u'ß'},   {0xFC, u'ü'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiCharToUnicode(c.byte), c.unicode) << int(c.byte);
    unsigned char back = 0;
    EXPECT_TRUE(UnicodeCharToAnsi(c.unicode, &back));
    EXPECT_EQ(back, c.byte);
  }
}

TEST(Codec1252, UnmappableCharactersBecomeQuestionMarksWithTheFlag) {
  bool lossy = false;
  EXPECT_EQ(UnicodeToAnsi(u"a\u0100b", &lossy), "a?b");
  EXPECT_TRUE(lossy);
  // A character beyond the BMP is one "?" for its two units.
  EXPECT_EQ(UnicodeToAnsi(u"x\U0001F600y", &lossy), "x?y");
  EXPECT_TRUE(lossy);
  // A control character of the C1 range that 1252 uses for a letter is lost.
  EXPECT_EQ(UnicodeToAnsi(u"\u0080", &lossy), "?");
  EXPECT_TRUE(lossy);
}

TEST(CodecUtf8, RoundTripAndInvalidInput) {
  String text = u"Grüße \U0001F600 €";
  EXPECT_EQ(Utf8ToUnicode(UnicodeToUtf8(text)), text);
  EXPECT_EQ(UnicodeToUtf8(u"ä"), "\xC3\xA4");
  EXPECT_EQ(Utf8ToUnicode("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUnicode("\xC0\x80"), u"\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(Utf8ToUnicode("\xE2\x82"), u"\uFFFD\uFFFD");  // cut short
  EXPECT_EQ(UnicodeToUtf8(String(1, char16_t(0xD800))), "\xEF\xBF\xBD");  // lone surrogate
  EXPECT_EQ(AnsiToUtf8("\xFC"), "\xC3\xBC");
  EXPECT_EQ(Utf8ToAnsi("\xC3\xBC"), "\xFC");
}

TEST(CaseMap, SimpleMappingKeepsLengths) {
  EXPECT_EQ(UpperCase(u"straße müller"), u"STRAßE MÜLLER");
  EXPECT_EQ(LowerCase(u"ÄÖÜ ABC"), u"äöü abc");
  EXPECT_EQ(UpperCase(u"\U0001F600"), u"\U0001F600");
  EXPECT_EQ(UpCaseChar(u'é'), u'É');
  EXPECT_EQ(UpCaseChar(u'ÿ'), u'Ÿ');
}

TEST(CaseMap, AnsiTablesMatchTheUnicodeMapping) {
  // Every 8-bit pair of the tables is the 1252 image of the Unicode mapping,
  // except where the Unicode result has no 1252 byte (then the byte stays).
  for (int b = 0; b < 256; ++b) {
    char16_t u = AnsiCharToUnicode(static_cast<unsigned char>(b));
    unsigned char up = 0;
    if (!UnicodeCharToAnsi(UpCaseChar(u), &up)) up = static_cast<unsigned char>(b);
    if (b == 0xB5) up = 0xB5;  // micro sign: its upper case (Greek Mu) is not in 1252
    EXPECT_EQ(kAnsiUpper[b], up) << b;
  }
  EXPECT_EQ(AnsiUpperCase("m\xFCller"), "M\xDCLLER");
  EXPECT_EQ(AnsiUpperCase("\xDF"), "\xDF");
  EXPECT_EQ(AnsiLowerCase("\x8A\x9F"), "\x9A\xFF");
}
