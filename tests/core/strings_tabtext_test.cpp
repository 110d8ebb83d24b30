#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/base/Exception.h"
#include "core/strings/TabText.h"

namespace {

std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The UTF-16LE bytes of an ASCII text.
std::string Wide(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

std::string Compressed(std::string text) {
  TabTextCompress(text, 8);
  return text;
}

std::string Expanded(std::string text, bool lfToCrLf) {
  TabTextExpand(text, 8, lfToCrLf);
  return text;
}

struct Golden {
  const char* name;
  std::string original;
  std::string compressed;
};

std::vector<Golden> GoldenCases() {
  return {
      {"ten blanks after two letters", "ab" + Blanks(10) + "c", "ab\t    c"},
      {"twenty blanks at a line start", Blanks(20) + "x", "\t\t    x"},
      {"a single blank reaching a stop stays", "abcdefg c", "abcdefg c"},
      {"two blanks reaching a stop", "abcdef  x", "abcdef\tx"},
      {"blanks not reaching a stop", "ab   c", "ab   c"},
      {"stops restart after each LF", "x\nab" + Blanks(10) + "c", "x\nab\t    c"},
      {"two runs in a line", "ab" + Blanks(10) + "c" + Blanks(10) + "d", "ab\t    c\t" + Blanks(7) + "d"},
      {"blank and CR before LF", "a \r\nb", "a\nb"},
      {"CR LF becomes LF", "a\r\nb\r\n", "a\nb\n"},
      {"trailing blanks disappear", "abc   ", "abc"},
      {"empty", "", ""},
      {"blank lines", "  \r\n\r\nx", "\n\nx"},
  };
}

}  // namespace

TEST(TabText, CompressGoldenBytes8Bit) {
  for (const Golden& g : GoldenCases()) EXPECT_EQ(Compressed(g.original), g.compressed) << g.name;
}

TEST(TabText, CompressGoldenBytesUtf16) {
  for (const Golden& g : GoldenCases()) EXPECT_EQ(Compressed(Wide(g.original)), Wide(g.compressed)) << g.name;
  // A "€" (AC 20) before the first blank does not make the text look 8-bit.
  const std::string euro = std::string("\xAC\x20", 2) + Wide(Blanks(9) + "x");
  EXPECT_EQ(Compressed(euro), std::string("\xAC\x20", 2) + Wide("\t  x"));
}

TEST(TabText, BufferFormAndZeroTerminatedForm) {
  char buf[32] = "ab          c";  // ten blanks
  int32_t newSize = -1;
  EXPECT_EQ(TabTextCompress(buf, 13, newSize, 8), buf);
  EXPECT_EQ(newSize, 8);
  EXPECT_EQ(std::string(buf, 8), "ab\t    c");

  // Size -1: 8-bit, the terminator counts as a character of the text.
  char z[32] = "ab          c";
  EXPECT_EQ(TabTextCompress(z, -1, newSize, 8), z);
  EXPECT_EQ(newSize, 9);
  EXPECT_EQ(std::string(z, 9), std::string("ab\t    c\0", 9));
  char trailing[8] = "ab \0";
  TabTextCompress(trailing, -1, newSize, 8);
  EXPECT_EQ(std::string(trailing, static_cast<size_t>(newSize)), std::string("ab \0", 4));

  EXPECT_THROW(TabTextCompress(buf, 3, newSize, 0), ERangeError);
}

TEST(TabText, ExpandGoldenBytes) {
  EXPECT_EQ(Expanded("ab\t    c", false), "ab" + Blanks(10) + "c");
  EXPECT_EQ(Expanded("\t\t    x", false), Blanks(20) + "x");
  EXPECT_EQ(Expanded("a\nb\n", true), "a\r\nb\r\n");
  EXPECT_EQ(Expanded("a\r\nb", true), "a\r\nb");  // an LF after CR gets no second CR
  EXPECT_EQ(Expanded("a\nb", false), "a\nb");
  EXPECT_EQ(Expanded("x\n\ty", false), "x\n" + Blanks(8) + "y");  // stops count from the line start
  EXPECT_EQ(Expanded(Wide("ab\t    c"), false), Wide("ab" + Blanks(10) + "c"));
  EXPECT_EQ(Expanded(Wide("a\tb\nc"), true), Wide("a" + Blanks(7) + "b\r\nc"));  // two-byte text without blanks
}

TEST(TabText, ExpandNeverWritesPastItsLimit) {
  // The record compressor's use: expand in place within the room left.
  char buf[24];
  std::memset(buf, '#', sizeof buf);
  std::memcpy(buf, "a\tb\n", 4);
  int32_t newSize = -1;
  // "a" + 7 blanks + "b" + CR LF needs 11 bytes. One byte less is refused
  // without touching the buffer; exactly enough room works.
  EXPECT_EQ(TabTextExpand(buf, 4, newSize, 8, true, 10), nullptr);
  EXPECT_EQ(newSize, 11);
  EXPECT_EQ(std::string(buf, 4), "a\tb\n");
  EXPECT_EQ(buf[4], '#');
  EXPECT_EQ(TabTextExpand(buf, 4, newSize, 8, true, 11), buf);
  EXPECT_EQ(newSize, 11);
  EXPECT_EQ(std::string(buf, 11), "a       b\r\n");
  EXPECT_EQ(buf[11], '#');
  EXPECT_THROW(TabTextExpand(buf, 4, newSize, 8, true, -1), ERangeError);  // no capacity given: refused
}

TEST(TabText, RoundTrips) {
  std::mt19937 rng(3);
  const char alphabet[] = "abc  \n";
  for (int n = 0; n < 300; ++n) {
    std::string text;
    const int len = static_cast<int>(rng() % 80);
    for (int i = 0; i < len; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
    // Lines keep no trailing blanks (those are dropped by design).
    std::string clean;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == ' ') {
        size_t j = i;
        while (j < text.size() && text[j] == ' ') ++j;
        if (j == text.size() || text[j] == '\n') {
          i = j - 1;
          continue;
        }
      }
      clean += text[i];
    }
    EXPECT_EQ(Expanded(Compressed(clean), false), clean) << clean;
    EXPECT_EQ(Expanded(Compressed(Wide(clean)), false), Wide(clean)) << clean;
  }
  // CR LF texts come back with lfToCrLf.
  const std::string crlf = "Pos. 1" + Blanks(12) + "12,50\r\nPos. 2" + Blanks(12) + "7,00\r\n";
  EXPECT_EQ(Expanded(Compressed(crlf), true), crlf);
}
