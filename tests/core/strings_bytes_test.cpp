/*
 * Checks the byte-level text helpers: the ANSI-to-OEM table and conversions, byte reversal, UTF-16
 * byte swapping, raw and range-checked byte comparison, LF to CR LF, and how each kind of TVarRec
 * is rendered as text. kCp850 gives the Unicode character for each OEM byte from 0x80 up. This
 * lets a table entry be checked by comparing characters through AnsiCharToUnicode rather than
 * hard-coding bytes.
 */
#include <gtest/gtest.h>

#include "core/base/Exception.h"
#include "core/base/FormatSettings.h"
#include "core/strings/Bytes.h"
#include "core/strings/Conversions.h"
#include "core/strings/VarRec.h"
#include "core/text/codec.h"

namespace {

// Code page 850 as Unicode, bytes 0x80 to 0xFF (the published code page).
constexpr char16_t kCp850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8,
    0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF,
    0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2,
    0x25A0, 0x00A0,
};

}  // namespace

// The table is indexed from 0x80, so entry b - 0x80 belongs to ANSI byte b. From 0xA1 on, each
// entry must be a high OEM byte showing the same character as the ANSI byte.
TEST(AnsiToOem, AllHighEntries) {
  // 0xA1..0xFF: the 850 byte that shows the same character as the 1252 byte.
  for (int b = 0xA1; b <= 0xFF; ++b) {
    const uint8_t oem = kAnsiToOemTable[b - 0x80];
    ASSERT_GE(oem, 0x80) << std::hex << b;
    EXPECT_EQ(kCp850[oem - 0x80], AnsiCharToUnicode(static_cast<unsigned char>(b))) << std::hex << b;
  }
  // 0x80..0xA0: fixed replacements (close ASCII signs, kept bytes).
  const uint8_t low[33] = {0x80, 0x81, 0x2C, 0x9F, 0x2C, 0x5F, 0xFD, 0xFC, 0x88, 0x25, 0x53, 0x3C, 0x4F, 0x8D, 0x8E,
                           0x8F, 0x90, 0x60, 0x27, 0x22, 0x22, 0xF9, 0x2D, 0x5F, 0x98, 0x99, 0x73, 0x3E, 0x6F, 0x9D,
                           0x9E, 0x59, 0x20};
  for (int b = 0x80; b <= 0xA0; ++b) EXPECT_EQ(kAnsiToOemTable[b - 0x80], low[b - 0x80]) << std::hex << b;

  AnsiString all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // All 256 byte values are converted. Bytes 0..127 must come back unchanged, since only the high
  // half goes through the table.
  const AnsiString oem = AnsiToOem(all);
  for (int b = 0; b < 128; ++b) EXPECT_EQ(static_cast<uint8_t>(oem[b]), b);  // ASCII unchanged
  EXPECT_EQ(AnsiToOem("M\xFCller \xC4\xDF"), "M\x81ller \x8E\xE1");
  char buf[3] = {'\xE4', '\xF6', 'x'};
  // Source and destination are the same buffer, so the conversion must work in place. The ASCII
  // third byte stays as it is.
  AnsiToOemBytes(buf, buf, 3);
  EXPECT_EQ(std::string(buf, 3), "\x84\x94x");
}

TEST(ByteHelpers, ReverseSwapCompare) {
  uint8_t a[4] = {1, 2, 3, 4};
  uint8_t r[4];
  // ReverseBytes works into a separate buffer and, as the next call shows, in place.
  ReverseBytes(a, r, 4);
  EXPECT_EQ(std::vector<uint8_t>(r, r + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
  ReverseBytes(a, a, 4);  // in place
  EXPECT_EQ(std::vector<uint8_t>(a, a + 4), (std::vector<uint8_t>{4, 3, 2, 1}));

  char16_t units[2] = {0x1234, 0x00FC};
  // Swaps the two bytes of each unit: 0x1234 becomes 0x3412.
  SwapUnicodeBytes(units, 2);
  EXPECT_EQ(units[0], 0x3412);
  EXPECT_EQ(units[1], 0xFC00);

  const uint8_t x[3] = {1, 5, 9};
  const uint8_t y[3] = {1, 7, 2};
  // CompareBytesRaw returns the difference of the first pair of unequal bytes. A negative count
  // compares from the last byte backwards, so -3 meets 9 and 2 first and gives 7. A count of 1
  // sees only the equal first bytes. CompareBytes reduces the result to -1 or 1 and throws
  // ERangeError on a negative count.
  EXPECT_EQ(CompareBytesRaw(x, y, 3), 5 - 7);
  EXPECT_EQ(CompareBytesRaw(x, y, -3), 9 - 2);  // from the last byte backwards
  EXPECT_EQ(CompareBytesRaw(x, y, 1), 0);
  EXPECT_EQ(CompareBytesRaw(x, y, 0), 0);
  EXPECT_EQ(CompareBytes(x, y, 3), -1);
  EXPECT_EQ(CompareBytes(y, x, 3), 1);
  EXPECT_THROW(CompareBytes(x, y, -1), ERangeError);

  // An LF that already follows a CR is not given a second CR.
  EXPECT_EQ(LfToCrLf(u"a\nb\r\nc\n"), u"a\r\nb\r\nc\r\n");
  EXPECT_EQ(LfToCrLf(u"\n"), u"\r\n");
  EXPECT_EQ(UTF8BOM, "\xEF\xBB\xBF");
}

TEST(VarRec, TextsByKind) {
  int x = 0;
  // A small fixed address, so the pointer text is predictable: "$" followed by at least 8
  // hexadecimal digits.
  const void* ptr = reinterpret_cast<const void*>(static_cast<uintptr_t>(0xABCDEFull));
  struct Case {
    TVarRec rec;
    String expected;
  };
  // The expected texts fix the formatting. Decimals use a comma and thousands a dot, and doubles
  // show five decimals. Currency is scaled by 10000, so 12345678900 becomes 1.234.567,89 and -5000
  // becomes -0,50. Variant dates are day numbers: 45000 is 15.03.2023, and the fraction .75 adds
  // 18:00:00.
  const Case cases[] = {
      {TVarRec(int32_t{-7}), u"-7"},
      {TVarRec(int64_t{1} << 40), u"1099511627776"},
      {TVarRec(true), u"TRUE"},
      {TVarRec('\xFC'), u"\u00FC"},
      {TVarRec(u'\u20AC'), u"\u20AC"},
      {TVarRec(1.5), u"1,50000"},
      {TVarRec(String(u"text")), u"text"},
      {TVarRec(u"wide"), u"wide"},
      {TVarRec(AnsiString("M\xFCller")), u"M\u00FCller"},
      {TVarRec("plain"), u"plain"},
      {TVarRec(ptr), u"$00ABCDEF"},
      {TVarRec::Object("cList"), u"Instance of cList"},
      {TVarRec::Class("cList"), u"Class of cList"},
      {TVarRec::Currency(12345678900), u"1.234.567,89 \u20AC"},
      {TVarRec::Currency(-5000), u"-0,50 \u20AC"},
      {TVarRec(Variant{}), u"Variant:empty"},
      {TVarRec(Variant{int32_t{3}}), u"Variant:3"},
      {TVarRec(Variant{true}), u"Variant:1"},
      {TVarRec(Variant{2.5}), u"Variant:2,5"},
      {TVarRec(Variant{VarDate{45000.0}}), u"Variant:15.03.2023"},
      {TVarRec(Variant{VarDate{45000.75}}), u"Variant:15.03.2023 18:00:00"},
      {TVarRec::Interface(ptr), u"Interface:'$00ABCDEF"},
      {TVarRec::Unknown(), u"unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(VarRecToText(c.rec), c.expected) << UnicodeToUtf8(c.expected);
  // A pointer above 32 bits keeps all its digits.
  const String text = VarRecToText(TVarRec(static_cast<const void*>(&x)));
  EXPECT_EQ(text, u"$" + IntToStrBase(reinterpret_cast<intptr_t>(&x), 16, 8));
  // VariantToString renders false as "0" and an empty Variant as "", unlike VarRecToText's
  // "Variant:empty".
  EXPECT_EQ(VariantToString(Variant{String(u"s")}), u"s");
  EXPECT_EQ(VariantToString(Variant{false}), u"0");
  EXPECT_EQ(VariantToString(Variant{}), u"");
}
