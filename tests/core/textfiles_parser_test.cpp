#include <gtest/gtest.h>

#include "core/text/codec.h"
#include "core/textfiles/cParser.h"

namespace {

// A parser over a text, with SepChar ";" and the double quote as text separator.
std::unique_ptr<cParser> CsvParser(StringView text, bool crLfBreak = false, bool eat = false) {
  auto p = std::make_unique<cParser>();
  p->AssignUniCodeString(text);
  p->SetSepChar(u';');
  p->SetTextSeperators(u'"', eat);
  p->SetCrLfBreakTestSep(crLfBreak);
  return p;
}

}  // namespace

TEST(Parser, ReadUntilCharAndEnd) {
  cParser p;
  p.AssignUniCodeString(u"a;b");
  EXPECT_EQ(p.ReadUntilChar(u';'), u"a");
  EXPECT_TRUE(p.HasEndChar());
  EXPECT_TRUE(p.IsEndChar(u';'));
  EXPECT_EQ(p.ReadUntilChar(u';'), u"b");
  EXPECT_FALSE(p.HasEndChar());
  EXPECT_FALSE(p.IsEndChar(u';'));
  EXPECT_TRUE(p.IsEof());
  EXPECT_EQ(p.ReadUntilChar(u';'), u"");

  // End characters above U+00FF never match.
  p.AssignUniCodeString(u"x\u20ACy");
  EXPECT_EQ(p.ReadUntilChar(u'\u20AC'), u"x\u20ACy");
  EXPECT_FALSE(p.HasEndChar());
}

TEST(Parser, CsvQuotingKeepsSeparatorsAndQuotes) {
  struct Case {
    const char* name;
    String text;
    bool crLfBreak, eat;
    std::vector<String> lines;
  };
  const Case cases[] = {
      {"semicolon inside quotes", u"x;\"a;b\";y\r\nnext", false, false, {u"x;\"a;b\";y", u"next"}},
      {"CR LF inside quotes is part of the field", u"1;\"l1\r\nl2\";3\r\n4", false, false, {u"1;\"l1\r\nl2\";3", u"4"}},
      {"CR LF inside quotes ends the line", u"1;\"l1\r\nl2\";3\r\n4", true, false, {u"1;\"l1", u"l2\";3", u"4"}},
      {"doubled quotes stay doubled", u"a;\"x\"\"y\";b", false, false, {u"a;\"x\"\"y\";b"}},
      {"doubled quotes eaten to one", u"a;\"x\"\"y\";b", false, true, {u"a;\"x\"y\";b"}},
      {"unterminated quote runs to the end", u"a;\"x\r\ny", false, false, {u"a;\"x\r\ny"}},
      {"a quote not after the separator is ordinary", u"a\"x\r\ny", false, false, {u"a\"x", u"y"}},
  };
  for (const Case& c : cases) {
    auto p = CsvParser(c.text, c.crLfBreak, c.eat);
    std::vector<String> lines;
    while (!p->IsEof()) lines.push_back(p->ReadUntilCrLf());
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(Parser, QuotingRules) {
  // As the first character of a result a quote is ordinary: the field reader
  // stops at the semicolon inside it.
  auto p = CsvParser(u"\"a;b\";c");
  EXPECT_EQ(p->ReadUntilChar(u';'), u"\"a");
  EXPECT_EQ(p->ReadUntilChar(u';'), u"b\"");

  // With the blank as separator character quotes are ordinary.
  cParser blank;
  blank.AssignUniCodeString(u"a \"b|c\"|d");
  EXPECT_EQ(blank.ReadUntilChar(u'|'), u"a \"b");

  // With CrLfBreakTestSep a lone CR closes the quoted part.
  auto lone = CsvParser(u"a;\"x\ry|z\"|", true);
  EXPECT_EQ(lone->ReadUntilChar(u'|'), u"a;\"x\ry");
  auto noBreak = CsvParser(u"a;\"x\ry|z\"|", false);
  EXPECT_EQ(noBreak->ReadUntilChar(u'|'), u"a;\"x\ry|z\"");

  // The apostrophe is a default text separator too.
  cParser apos;
  apos.AssignUniCodeString(u"k;'v|w'|");
  apos.SetSepChar(u';');
  EXPECT_EQ(apos.ReadUntilChar(u'|'), u"k;'v|w'");
}

TEST(Parser, CharacterOperations) {
  cParser p;
  p.AssignUniCodeString(u"  abc;ENDE;x");
  EXPECT_FALSE(p.IsNextCharEqualTo(u'a', false));
  EXPECT_TRUE(p.IsNextCharEqualTo(u' ', false));
  EXPECT_TRUE(p.IsNextCharEqualTo(u' ', false));  // never consumed without doEat
  EXPECT_TRUE(p.IsNextCharEqualTo(u' ', true));
  EXPECT_EQ(p.Position(), 2);
  p.EatChars(u' ');
  EXPECT_EQ(p.Position(), 4);
  p.Skip();
  EXPECT_EQ(p.ReadUntilString(u"ende", u';'), u"ENDE");  // without regard to case
  EXPECT_EQ(p.ReadUntilChar(u';'), u"x");
  EXPECT_FALSE(p.IsNextCharEqualTo(u'x', true));  // at the end
  p.Reset();
  EXPECT_EQ(p.ReadUntilString(u"none", u';'), u"x");  // the end: the last part

  p.AssignUniCodeString(u"skip;rest");
  p.SetUseChar(false);
  EXPECT_EQ(p.ReadUntilChar(u';'), u"");
  EXPECT_TRUE(p.HasEndChar());
  p.SetUseChar(true);
  EXPECT_EQ(p.ReadUntilChar(u';'), u"rest");
}

TEST(Parser, BuffersStreamsAndFiles) {
  cParser p;
  p.AssignUniCodeBuffer("a\0b", 3);  // an odd last byte is never read
  EXPECT_EQ(p.ReadUntilChar(u';'), u"a");
  EXPECT_TRUE(p.IsEof());

  TMemoryStream s;
  s.WriteBuffer("x\0y\0z\0", 6);
  s.SetPosition(2);
  p.AssignUniCodeStream(s);
  EXPECT_EQ(s.Position(), 2);
  EXPECT_EQ(p.ReadUntilChar(u';'), u"yz");

  auto other = std::make_unique<TMemoryStream>();
  other->WriteBuffer("q\0", 2);
  p.SwapUniCodeStream(other);
  EXPECT_EQ(p.ReadUntilChar(u';'), u"q");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Size(), 4);  // the buffer the parser held: "yz"

  p.AssignFile(Utf8ToUnicode(std::string(QEL_TEST_DATA_DIR) + "/textfiles/ansi1252.txt"));
  EXPECT_EQ(p.ReadUntilCrLf(), u"Zeile 1: Gr\u00FC\u00DFe");
  EXPECT_EQ(p.ReadUntilCrLf(), u"Zeile 2: \u0081 Ma\u00DF");
}
