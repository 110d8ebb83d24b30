/*
 * Checks the tokenizer, the number and boolean text conversions and the literal codec, mostly by
 * tables of input and expected output. A failing row is printed with its input converted to UTF-8
 * by U8. Tokenizer cases pass a 1-based position by reference and check both the returned token
 * and where the position ends up, so that repeated calls can walk through a line. The float cases
 * depend on the decimal separator held by FormatSettings(); one test switches it to a point and
 * then back to a comma.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/base/Exception.h"
#include "core/base/FormatSettings.h"
#include "core/strings/Conversions.h"
#include "core/strings/Literal.h"
#include "core/strings/Tokens.h"
#include "core/text/codec.h"

namespace {
// Converts UTF-16 test input to UTF-8 so gtest can print it beside a failed expectation.
std::string U8(StringView s) { return UnicodeToUtf8(s); }
}  // namespace

TEST(Tokenizer, GetTokenExtTable) {
  // posAfter is where the call leaves pos. For "a ;b";c the closing quote is at 6 and the
  // separator at 7, so pos becomes 8. The next call reads c, finds no separator and leaves pos at
  // 10, two past the 8-character text. A start already past the end, 5 in abc, only moves on to 6.
  struct Case {
    const char16_t* text;
    int32_t pos;
    bool quoted;
    const char16_t* token;
    int32_t posAfter;
  };
  const Case cases[] = {
      {u"\"a ;b\";c", 1, true, u"a ;b", 8},  // quoted part with blank and separator
      {u"\"a ;b\";c", 8, true, u"c", 10},
      {u"\"a\"\"b\";c", 1, true, u"a\"b", 8},  // a doubled quote is one quote
      {u"x\"y\";z", 1, true, u"x\"y\"", 6},    // not starting with a quote: quotes are ordinary
      {u"\"a\"b;c", 1, true, u"ab", 6},        // a closing quote followed by text
      {u"\"a\" ;c", 1, true, u"a ", 6},        // blanks are never trimmed
      {u"\"ab\"", 1, true, u"ab", 6},
      {u"\"abc", 1, true, u"abc", 6},          // unterminated: the rest
      {u"\"", 1, true, u"\"", 3},              // a quote as the very last character is ordinary
      {u"\"a;b\";c", 1, false, u"\"a", 4},     // quoting off
      {u"a;;b", 1, false, u"a", 3},
      {u"a;;b", 3, false, u"", 4},
      {u"a;;b", 4, false, u"b", 6},
      {u"abc", 0, false, u"abc", 5},  // 0 counts as 1
      {u"abc", 5, false, u"", 6},     // beyond the end
      {u"", 1, true, u"", 2},
  };
  for (const Case& c : cases) {
    // The copy is needed because GetTokenExt advances pos in place, and the original start is
    // still printed on failure.
    int32_t pos = c.pos;
    EXPECT_EQ(GetTokenExt(c.text, pos, u';', c.quoted, u'"'), c.token) << U8(c.text) << " @" << c.pos;
    EXPECT_EQ(pos, c.posAfter) << U8(c.text) << " @" << c.pos;
  }
  int32_t pos = 1;
  // GetQuotedToken gets no quote character and still strips double quotes. GetToken with quoting
  // on uses whatever quote it is given, here the apostrophe.
  EXPECT_EQ(GetQuotedToken(u"\"x;y\";z", pos, u';'), u"x;y");
  pos = 1;
  EXPECT_EQ(GetToken(u"'x;y';z", pos, u';', true, u'\''), u"x;y");
}

TEST(Tokenizer, TokenStrAndWalkingAText) {
  // GetTokenStr splits on a two-character separator. From 1 in a::b:: the first :: is at 2, so pos
  // skips both characters to 4. The trailing :: leaves pos at 7, one past the end, and one more
  // call yields an empty token.
  int32_t pos = 1;
  EXPECT_EQ(GetTokenStr(u"a::b::", pos, u"::"), u"a");
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(GetTokenStr(u"a::b::", pos, u"::"), u"b");
  EXPECT_EQ(pos, 7);
  EXPECT_EQ(GetTokenStr(u"a::b::", pos, u"::"), u"");
  pos = 0;
  // Start 0 counts as 1. With no separator the rest is returned and pos becomes the length plus
  // one, 5 for rest, not plus two as in GetTokenExt.
  EXPECT_EQ(GetTokenStr(u"rest", pos, u"::"), u"rest");
  EXPECT_EQ(pos, 5);

  // Walking all tokens of a line.
  const String line = u"1;\"two;2\";;four";
  std::vector<String> tokens;
  // The loop stops once pos passes the 15-character line. The empty field between the two
  // separators is kept, and the quoted field keeps its inner separator.
  for (pos = 1; pos <= static_cast<int32_t>(line.size());) tokens.push_back(GetQuotedToken(line, pos, u';'));
  EXPECT_EQ(tokens, (std::vector<String>{u"1", u"two;2", u"", u"four"}));
}

TEST(Tokenizer, TypedTokens) {
  struct IntCase {
    const char16_t* text;
    int32_t expected;
  };
  // GetTokenInt returns the default, -1 here, for text that is not a whole number. Leading blanks
  // are accepted but trailing ones are not. $ and 0x both mark hexadecimal, 2147483648 is out of
  // range while -2147483648 is accepted, and quotes are not stripped.
  const IntCase ints[] = {
      {u"$1F", 31},        {u"", -1},          {u" 12", 12},         {u"12 ", -1},  {u"-5", -5},
      {u"+7", 7},          {u"0x10", 16},      {u"abc", -1},         {u"2147483647", 2147483647},
      {u"2147483648", -1}, {u"-2147483648", INT32_MIN},               {u"$FFFFFFFF", -1},
      {u"$100000000", -1}, {u"1.5", -1},       {u"\"5\"", -1},
  };
  for (const IntCase& c : ints) {
    int32_t pos = 1;
    EXPECT_EQ(GetTokenInt(c.text, pos, u';', -1), c.expected) << U8(c.text);
  }
  int32_t pos = 1;
  // Calls on the same pos read the fields in order: 3, then $A as 10.
  EXPECT_EQ(GetTokenInt(u"3;$A", pos, u';', 0), 3);
  EXPECT_EQ(GetTokenInt(u"3;$A", pos, u';', 0), 10);
  pos = 1;
  EXPECT_EQ(GetTokenInt64(u"9223372036854775807;x", pos, u';', 0), INT64_MAX);
  // pos now points at x, which is not a number, so the given default 7 comes back.
  EXPECT_EQ(GetTokenInt64(u"9223372036854775807;x", pos, u';', 7), 7);

  struct FloatCase {
    const char16_t* text;
    double expected;
  };
  // GetTokenFloat yields 0 for unreadable text. 1,5 counts as unreadable even though FloatToStr
  // below writes a comma.
  const FloatCase floats[] = {{u"1.5", 1.5}, {u"1,5", 0}, {u"x", 0}, {u"-2.5e3", -2500}, {u".5", 0.5}, {u"", 0}};
  for (const FloatCase& c : floats) {
    pos = 1;
    EXPECT_EQ(GetTokenFloat(c.text, pos, u';'), c.expected) << U8(c.text);
  }
  struct BoolCase {
    const char16_t* text;
    bool expected;
  };
  // 256 is false and 257 and -1 are true, which matches a test of the low byte only: 256 is 0x100
  // and 257 is 0x101.
  const BoolCase bools[] = {{u"1", true}, {u"0", false}, {u"256", false}, {u"257", true}, {u"x", false}, {u"-1", true}};
  for (const BoolCase& c : bools) {
    pos = 1;
    EXPECT_EQ(GetTokenBool(c.text, pos, u';'), c.expected) << U8(c.text);
  }
}

TEST(Conversions, ZeroConversions) {
  // StrToIntZero also accepts $ hexadecimal, and it yields 0 rather than throwing for text that is
  // not a number.
  EXPECT_EQ(StrToIntZero(u" 12 "), 12);  // second attempt with blanks trimmed
  EXPECT_EQ(StrToIntZero(u"x"), 0);
  EXPECT_EQ(StrToIntZero(u"$ff"), 255);
  // StrToCardinalZero gives 0 for text that is not a number. Numbers outside 0..4294967295 raise
  // ERangeError instead, so negative or overflowing input is never folded into 0.
  EXPECT_EQ(StrToCardinalZero(u"4294967295"), 4294967295u);
  EXPECT_EQ(StrToCardinalZero(u"nix"), 0u);
  EXPECT_THROW(StrToCardinalZero(u"-1"), ERangeError);
  EXPECT_THROW(StrToCardinalZero(u"4294967296"), ERangeError);
  EXPECT_EQ(StrToInt64Zero(u" -9000000000 "), -9000000000ll);
  EXPECT_EQ(StrToFloatZero(u" 2.5 "), 2.5);
  EXPECT_EQ(StrToFloatZero(u"2,5"), 0.0);
  EXPECT_THROW(StrToInt(u"x1"), EConvertError);
  try {
    StrToInt(u"1a");
  } catch (const EConvertError& e) {
    // The message quotes the rejected input in apostrophes.
    EXPECT_EQ(e.Message(), u"'1a' is not a valid integer value");
  }
}

TEST(NumberTexts, PaddingAndBases) {
  struct Case {
    int64_t value;
    int32_t base, minLen;
    const char16_t* expected;
  };
  // IntToStrBase counts the sign toward minLen: -5 with minLen 4 gives -005, four characters in
  // all. Zero with minLen 0 gives an empty text, unlike IntToStrZeroPad below. Values wider than
  // 32 bits keep every digit.
  const Case cases[] = {
      {-5, 10, 4, u"-005"},       {0, 10, 0, u""},     {0, 10, 3, u"000"},      {255, 16, 0, u"FF"},
      {255, 16, 4, u"00FF"},      {5, 2, 0, u"101"},   {8, 8, 0, u"10"},        {-5, 10, 0, u"-5"},
      {-5, 3, 4, u"-000"},        {12, 10, 10, u"0000000012"},
      {INT32_MIN, 10, 0, u"-2147483648"},               {INT64_MIN, 16, 0, u"-8000000000000000"},
      {0x123456789AB, 16, 8, u"123456789AB"},  // pointer-width values keep all digits
  };
  for (const Case& c : cases) EXPECT_EQ(IntToStrBase(c.value, c.base, c.minLen), c.expected) << c.value << "/" << c.base;

  struct Pad {
    int32_t value, width;
    const char16_t* expected;
  };
  // IntToStrZeroPad never truncates, so 12345 in width 3 keeps all five digits. Width 0 still
  // prints 0, and a negative width raises ERangeError.
  const Pad pads[] = {{-5, 4, u"-005"}, {5, 4, u"0005"}, {12345, 3, u"12345"}, {0, 0, u"0"}, {-5, 1, u"-5"}, {-12, 3, u"-12"}};
  for (const Pad& p : pads) EXPECT_EQ(IntToStrZeroPad(p.value, p.width), p.expected) << p.value << "/" << p.width;
  EXPECT_THROW(IntToStrZeroPad(1, -1), ERangeError);

  // Values 0..9 become digits and 10..35 become the capitals A..Z.
  EXPECT_EQ(DigitToChar(9), u'9');
  EXPECT_EQ(DigitToChar(10), u'A');
  EXPECT_EQ(DigitToChar(35), u'Z');
  EXPECT_EQ(IntToString(-42), u"-42");
  EXPECT_EQ(LongToStr(7), u"7");
  EXPECT_EQ(CardinalToString(4294967295u), u"4294967295");
  EXPECT_EQ(Int64ToString(INT64_MIN), u"-9223372036854775808");
  EXPECT_EQ(BoolToString(true), u"TRUE");
  EXPECT_EQ(BoolToString(false), u"FALSE");
}

TEST(NumberTexts, FixedAndGeneralFloats) {
  struct Case {
    int32_t width, decimals;
    bool noLeading;
    double value;
    const char16_t* expected;
  };
  // FloatToStrFixed rounds halves away from zero on the stored binary value: 0.125 is exact and
  // gives 0.13, and 2.5 gives 3. Width adds leading blanks unless noLeading is set, and it never
  // cuts, so 123.0 in width 2 stays 123.0. A carry can add a digit: 999.96 becomes 1000.0.
  const Case cases[] = {
      {5, 2, false, 1.5, u" 1.50"},   {5, 2, true, 1.5, u"1.50"},     {0, 2, false, 0.125, u"0.13"},  // ties away from zero
      {0, 2, false, 2.675, u"2.67"},  // 2.675 is 2.67499999... in binary
      {0, 0, false, 2.5, u"3"},       {0, 0, false, -2.5, u"-3"},     {0, 3, false, 0, u"0.000"},
      {8, 3, false, -12.3456, u" -12.346"}, {0, 1, false, 999.96, u"1000.0"}, {2, 1, false, 123.0, u"123.0"},
      {0, 2, false, 1e-9, u"0.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToStrFixed(c.width, c.decimals, c.noLeading, c.value), c.expected) << c.value;

  // The general format uses the decimal separator of the format settings (German ",").
  struct General {
    double value;
    const char16_t* expected;
  };
  // FloatToStr keeps 15 significant digits. In 1.23456789012345678E17 the digit after the 15th is
  // 6, so the last kept 5 rounds up to 6. Exponents are written without a plus sign or leading
  // zeros (1E20, 1,5E-7), while 0.0001 stays fixed.
  const General general[] = {{1.5, u"1,5"},     {100, u"100"},          {0.1, u"0,1"},  {-2.25, u"-2,25"},
                             {1e20, u"1E20"},   {1.5e-7, u"1,5E-7"},    {0, u"0"},      {0.0001, u"0,0001"},
                             {123456789012345678.0, u"1,23456789012346E17"}};
  for (const General& g : general) EXPECT_EQ(FloatToStr(g.value), g.expected) << g.value;
  FormatSettings().DecimalSeparator = u'.';
  EXPECT_EQ(FloatToStr(1.5), u"1.5");
  // FormatSettings() is shared by the later tests, which expect the comma, so it is put back.
  FormatSettings().DecimalSeparator = u',';
}

TEST(Literal, DecodeTable) {
  struct Case {
    const char16_t *literal, *text;
  };
  // Quoted parts use doubled apostrophes, and #n or #$n codes above FFFF become surrogate pairs.
  // Parts joined with + may have blanks or line breaks between them. Text with no quote or #
  // passes unchanged, and # inside quotes is plain text.
  const Case cases[] = {
      {u"'a'#9'b'", u"a\tb"},   {u"abc", u"abc"},      {u"''", u""},         {u"#65", u"A"},
      {u"#$41", u"A"},          {u"#$1F600", u"\U0001F600"},                 {u"'it''s'", u"it's"},
      {u"'a' + 'b'", u"ab"},    {u"'a'#13#10'b'", u"a\r\nb"},                {u"#65#66", u"AB"},
      {u"#49'x'", u"1x"},       {u"'#1'", u"#1"},      {u"C:\\Temp", u"C:\\Temp"},  {u"50%", u"50%"},
      {u"", u""},               {u"#$e4", u"\u00E4"},  {u"'a'\r\n+'b'", u"ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(LiteralToString(c.literal), c.text) << U8(c.literal);

  // Surrogate code points and values above 10FFFF raise EArgumentOutOfRangeException. Numbers that
  // do not fit raise ERangeError, and a # with no digits raises EConvertError.
  EXPECT_THROW(LiteralToString(u"#$D800"), EArgumentOutOfRangeException);
  EXPECT_THROW(LiteralToString(u"#$110000"), EArgumentOutOfRangeException);
  EXPECT_THROW(LiteralToString(u"#123456789012345678901"), ERangeError);  // 21 characters
  EXPECT_THROW(LiteralToString(u"#$FFFFFFFF"), ERangeError);              // negative
  EXPECT_THROW(LiteralToString(u"'a'#"), EConvertError);                 // no digits

  char16_t dst[32];
  int32_t len = -1;
  // The call returns dst itself. Reading dst back as a String needs a zero after the fourth unit,
  // which the call must write.
  EXPECT_EQ(LiteralToBuffer(u"'ab'#$1F600", dst, len), dst);
  EXPECT_EQ(len, 4);  // code units: a surrogate pair counts 2
  EXPECT_EQ(String(dst), u"ab\U0001F600");
}

TEST(Literal, EncodeTableAndRoundTrips) {
  struct Case {
    const char16_t* text;
    bool quoteResult, startQuoted;
    const char16_t* literal;
  };
  // Control characters and the apostrophe become #n codes. With startQuoted off, the leading plain
  // text stays bare, as in a#9'b'. A digit right after a code is written as a code too, so #9
  // followed by 1 cannot read back as #91. quoteResult quotes the finished literal once more and
  // doubles its apostrophes: 'x' becomes '''x'''.
  const Case cases[] = {
      {u"\t", false, false, u"#9"},
      {u"it's", false, true, u"'it'#39's'"},
      {u"a\tb", false, false, u"a#9'b'"},
      {u"abc", false, false, u"abc"},
      {u"abc", false, true, u"'abc'"},
      {u"a\t1", false, true, u"'a'#9#49"},  // a digit right after a code is a code
      {u"a\t1x", false, true, u"'a'#9#49'x'"},
      {u"x", true, true, u"'''x'''"},
      {u"", false, true, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StringToLiteral(c.text, c.quoteResult, c.startQuoted), c.literal) << U8(c.text);

  // Each text must survive the trip out and back with startQuoted on, including apostrophes, # and
  // control characters.
  for (const char16_t* t : {u"", u"it's", u"a\t1b", u"\x01", u"#1'", u"line1\r\nline2", u"\u00FC\u20AC"})
    EXPECT_EQ(LiteralToString(StringToLiteral(t, false, true)), t) << U8(t);
  // With startQuoted off, text before the first code stays outside quotes and
  // does not read back (callers that store text use startQuoted on).
  EXPECT_EQ(LiteralToString(StringToLiteral(u"a\tb", false, false)), u"\tb");
}
