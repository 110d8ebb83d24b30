/*
 * Checks the UTF-16 text and path helpers: searching from the end, replacing and erasing, quoting,
 * trimming and padding, removing leading zeros, and building and splitting paths. LastPosOfChar
 * positions are 1-based with 0 for not found. LastIdxNotChar returns 0-based indexes with -1 for
 * none. Most tests are case tables run in a loop, and each failure names its input in UTF-8.
 */
#include <gtest/gtest.h>

#include "core/strings/Paths.h"
#include "core/strings/TextEdit.h"
#include "core/text/codec.h"

namespace {
// Converts to UTF-8 so failure messages show the input readably.
std::string U8(StringView s) { return UnicodeToUtf8(s); }
}  // namespace

TEST(StringSearch, LastPositions) {
  // 1-based: the last backslash in "C:\a\b.txt" is the fifth character.
  EXPECT_EQ(LastPosOfChar(u'\\', u"C:\\a\\b.txt"), 5);
  EXPECT_EQ(LastPosOfChar(u'x', u"abc"), 0);
  EXPECT_EQ(LastPosOfChar(u'x', u""), 0);
  // With a stop character: a stop met (from the end) before the character gives 0.
  EXPECT_EQ(LastPosOfCharExt(u'.', u"C:\\x.y\\file", u'\\', true), 0);
  // In "C:\x.y\file.txt" the dot after the last backslash is at position 12. With the final
  // argument false, the stop character is ignored, and the dot in "x.y" at position 5 is found.
  EXPECT_EQ(LastPosOfCharExt(u'.', u"C:\\x.y\\file.txt", u'\\', true), 12);
  EXPECT_EQ(LastPosOfCharExt(u'.', u"C:\\x.y\\file", u'\\', false), 5);

  const char16_t field[] = u"abc   ";
  // Only the first n characters are searched. For "abc   " with n = 6 the last non-blank is index
  // 2, and with n = 2 only "ab" is seen, giving 1.
  EXPECT_EQ(LastIdxNotChar(field, 6, u' '), 2);
  EXPECT_EQ(LastIdxNotChar(field, 2, u' '), 1);
  EXPECT_EQ(LastIdxNotChar(u"    ", 4, u' '), -1);
  EXPECT_EQ(LastIdxNotChar(field, 0, u' '), -1);
}

TEST(StringSearch, Replace) {
  struct Case {
    const char* fn;
    const char16_t *text, *oldS, *newS, *expected;
  };
  // "all" continues after the inserted text, so "aaa" with "aa" to "b" gives "ba", and a
  // replacement containing the search text cannot loop. "inplace" searches again from the start,
  // so "aaab" shrinks through "aab" and "ab" to "b". Yet with "a" to "aa" each original occurrence
  // is replaced once. An empty search text leaves the input unchanged.
  const Case cases[] = {
      {"char", u"a.b.c", u".", u"-", u"a-b-c"},
      {"first", u"aXbXc", u"X", u"YY", u"aYYbXc"},
      {"first", u"abc", u"", u"Z", u"abc"},
      {"first", u"abc", u"b", u"b", u"abc"},
      {"all", u"aXbXc", u"X", u"YY", u"aYYbYYc"},
      {"all", u"aaa", u"aa", u"b", u"ba"},  // scanning goes on after the inserted text
      {"all", u"aXa", u"a", u"aa", u"aaXaa"},
      {"all", u"abc", u"", u"Z", u"abc"},
      {"inplace", u"aaab", u"ab", u"b", u"b"},  // searched again from the start
      {"inplace", u"xAAy", u"A", u"", u"xy"},
      {"inplace", u"aXa", u"a", u"aa", u"aaXaa"},  // new contains old: once, never endless
      {"erase", u"a-b--c", u"-", u"", u"abc"},
  };
  for (const Case& c : cases) {
    String got;
    const std::string fn = c.fn;
    // ReplaceChar and EraseChar use only the first character of oldS and newS.
    if (fn == "char") got = ReplaceChar(c.text, c.oldS[0], c.newS[0]);
    if (fn == "first") got = ReplaceFirstStr(c.text, c.oldS, c.newS);
    if (fn == "all") got = ReplaceAllStr(c.text, c.oldS, c.newS);
    if (fn == "inplace") {
      got = c.text;
      ReplaceAllStrInPlace(got, c.oldS, c.newS);
    }
    if (fn == "erase") got = EraseChar(c.text, c.oldS[0]);
    EXPECT_EQ(got, c.expected) << fn << " " << U8(c.text);
  }
}

TEST(StringSearch, QuotesAndEnclosing) {
  EXPECT_TRUE(IsEnclosedBy(u"\"a\"", u'"', u'"'));
  EXPECT_TRUE(IsEnclosedBy(u"\"\"", u'"', u'"'));
  // Enclosing needs at least two characters, so a lone quote is not enclosed by itself, and
  // EraseEnclosing returns it unchanged.
  EXPECT_FALSE(IsEnclosedBy(u"\"", u'"', u'"'));  // one character is not enough
  EXPECT_FALSE(IsEnclosedBy(u"[a", u'[', u']'));
  EXPECT_EQ(EraseEnclosing(u"[ab]", u'[', u']'), u"ab");
  EXPECT_EQ(EraseEnclosing(u"\"", u'"', u'"'), u"\"");
  // Every quote character inside is doubled. QuoteString also puts the quote around the result, so
  // an empty text becomes two quotes.
  EXPECT_EQ(DoubleQuoteChars(u"it's 'x'", u"'"), u"it''s ''x''");
  EXPECT_EQ(QuoteString(u"a\"b", u"\""), u"\"a\"\"b\"");
  EXPECT_EQ(QuoteString(u"", u"'"), u"''");
  EXPECT_EQ(IfThenStr(true, u"a", u"b"), u"a");
  EXPECT_EQ(IfThenStr(false, u"a", u"b"), u"b");
}

TEST(StringTrim, TrimAndPad) {
  EXPECT_EQ(TrimCharLeft(u"xxaxx", u'x'), u"axx");
  EXPECT_EQ(TrimCharRight(u"xxaxx", u'x'), u"xxa");
  EXPECT_EQ(TrimCharRight(u"xxx", u'x'), u"");
  // TrimBlanks* removes only the space. Trim also strips tabs, line breaks and control characters
  // such as 0x01 at both ends.
  EXPECT_EQ(TrimBlanksLeft(u"  \ta "), u"\ta ");  // a tab is no blank
  EXPECT_EQ(TrimBlanksRight(u" a \t  "), u" a \t");
  EXPECT_EQ(Trim(u" \t\r\na b\x01 \n"), u"a b");  // control characters go too
  EXPECT_EQ(Trim(u" \t "), u"");
  EXPECT_EQ(TrimAnsiBlanksRight("a\xFC  "), "a\xFC");
  EXPECT_EQ(TrimAnsiCharRight("a00", '0'), "a");

  struct Pad {
    const char16_t* text;
    int32_t len;
    bool cut;
    const char16_t* expected;
  };
  // Texts shorter than len are padded to len. Longer texts are shortened only when cut is true,
  // and len 0 with cut gives "".
  const Pad pads[] = {
      {u"ab", 5, false, u"ab..."}, {u"abcdef", 3, false, u"abcdef"}, {u"abcdef", 3, true, u"abc"},
      {u"abc", 3, true, u"abc"},   {u"", 2, false, u".."},            {u"ab", 0, true, u""},
  };
  for (const Pad& p : pads) EXPECT_EQ(PadCharRight(p.text, p.len, u'.', p.cut), p.expected) << U8(p.text) << p.len;
  EXPECT_EQ(PadBlankRight(u"a", 3, false), u"a  ");
  EXPECT_EQ(PadAnsiBlankRight("\xE4", 3, false), "\xE4  ");
  EXPECT_EQ(PadAnsiStrRight("abcd", 2, 'x', true), "ab");
  // With fill character 0 the result has embedded zero bytes, so the expected value needs an
  // explicit length.
  EXPECT_EQ(PadAnsiStrRight("a", 3, 0, false), std::string("a\0\0", 3));
  EXPECT_EQ(PadAnsiCharRight("a", 3, '\xFC', false), "a\xFC\xFC");
}

TEST(StringTrim, LeadingZerosAndAddedCharacters) {
  struct Case {
    const char16_t* text;
    char16_t decSep;
    const char16_t* expected;
  };
  // Zeros before the first other digit are dropped, but one stays before the decimal separator or
  // when the text is all zeros. A sign is kept. With '.' as separator, the comma in "00,5" is not
  // the separator, so both zeros go and ",5" remains.
  const Case cases[] = {{u"-007", u'.', u"-7"},   {u"00.5", u'.', u"0.5"}, {u"000", u'.', u"0"},
                        {u"0", u'.', u"0"},       {u"+0012", u'.', u"+12"}, {u"12", u'.', u"12"},
                        {u"", u'.', u""},         {u"-00,5", u',', u"-0,5"}, {u"00,5", u'.', u",5"}};
  for (const Case& c : cases) EXPECT_EQ(EraseLeadingZeros(c.text, c.decSep), c.expected) << U8(c.text);
  // An empty text counts as missing the character, so it gets one.
  EXPECT_EQ(AddCharIfMissing(u"", u';'), u";");
  EXPECT_EQ(AddCharIfMissing(u"a;", u';'), u"a;");
  EXPECT_EQ(AddBackSlash(u"C:\\x"), u"C:\\x\\");
  EXPECT_EQ(AddBackSlash(u"C:\\x\\"), u"C:\\x\\");
}

TEST(Paths, BackslashPaths) {
  struct Case {
    const char16_t *a, *b, *expected;
  };
  // ConcatPath leaves exactly one backslash between the parts, whatever they end or start with. An
  // empty part yields the other part unchanged, and a UNC prefix is kept.
  const Case concat[] = {
      {u"C:\\a\\", u"\\b", u"C:\\a\\b"}, {u"C:\\a", u"b", u"C:\\a\\b"},  {u"C:\\a\\", u"b", u"C:\\a\\b"},
      {u"C:\\a", u"\\b", u"C:\\a\\b"},   {u"", u"b", u"b"},              {u"C:\\a", u"", u"C:\\a"},
      {u"", u"", u""},                    {u"\\\\srv\\share", u"x.ini", u"\\\\srv\\share\\x.ini"},
  };
  for (const Case& c : concat) EXPECT_EQ(ConcatPath(c.a, c.b), c.expected) << U8(c.a) << " + " << U8(c.b);
  // ConcatWithSep: b beginning with a backslash suppresses the separator.
  EXPECT_EQ(ConcatWithSep(u"a", u"b", u';'), u"a;b");
  // A separator at both the end of a and the start of b appears only once in the result.
  EXPECT_EQ(ConcatWithSep(u"a;", u";b", u';'), u"a;b");
  EXPECT_EQ(ConcatWithSep(u"a", u"\\b", u';'), u"a\\b");

  // The extension may be given with or without its dot, and only the last one is replaced. The dot
  // is looked for only after the last "\" or "/", so the dot in folder "x.y" is never taken. An
  // empty extension removes the existing one.
  const Case ext[] = {
      {u"C:\\x.y\\f", u"txt", u"C:\\x.y\\f.txt"}, {u"C:\\d\\f.doc", u".txt", u"C:\\d\\f.txt"},
      {u"f.tar.gz", u"zip", u"f.tar.zip"},        {u"C:\\d\\f.doc", u"", u"C:\\d\\f"},
      {u"/srv/x.y/f", u"ini", u"/srv/x.y/f.ini"}, {u"noext", u"a", u"noext.a"},
  };
  for (const Case& c : ext) EXPECT_EQ(SetFileExt(c.a, c.b), c.expected) << U8(c.a);
  EXPECT_EQ(EraseFileExt(u"C:\\x.y\\f"), u"C:\\x.y\\f");
  EXPECT_EQ(EraseFileExt(u"C:\\x\\f.ini"), u"C:\\x\\f");
  // A name that is only an extension leaves the folder with its trailing backslash.
  EXPECT_EQ(EraseFileExt(u"C:\\x\\.ini"), u"C:\\x\\");
}

TEST(Paths, FolderNameAndExtensionParts) {
  struct Case {
    const char16_t *path, *folder, *name, *ext;
  };
  // The folder keeps its trailing separator and also ends after a drive colon, as in "C:A.B". The
  // extension includes its dot, and a folder-only path has an empty name.
  const Case cases[] = {
      {u"C:\\X\\A.DAT", u"C:\\X\\", u"A.DAT", u".DAT"},
      {u"C:\\X\\", u"C:\\X\\", u"", u""},
      {u"C:A.B", u"C:", u"A.B", u".B"},
      {u"A", u"", u"A", u""},
      {u"/srv/d.x/f", u"/srv/d.x/", u"f", u""},
      {u"D:\\DATA\\ADRVER", u"D:\\DATA\\", u"ADRVER", u""},
      {u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8(c.path));
    EXPECT_EQ(ExtractFilePath(c.path), c.folder);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
    EXPECT_EQ(ExtractFileExt(c.path), c.ext);
  }
}

TEST(Paths, ConcatPathPCharNeverWritesPastItsBuffer) {
  // The 8 cells after kConcatPathPCharCapacity are filled with '#', so any write beyond the
  // capacity shows up.
  char16_t buf[kConcatPathPCharCapacity + 8];
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(ConcatPathPChar(u"C:\\a", u"b.txt", buf), buf);
  EXPECT_EQ(String(buf), u"C:\\a\\b.txt");
  EXPECT_EQ(ConcatPathPChar(u"C:\\a\\", u"b", buf), buf);
  EXPECT_EQ(String(buf), u"C:\\a\\b");

  // 1024 characters fit exactly; one more is refused and the buffer ends at its capacity.
  const String folder(1000, u'f');
  const String name23(23, u'n');
  // 1000 characters, a backslash and 23 more make 1024, which fits. With 24 the result would be
  // 1025 and is refused.
  EXPECT_EQ(ConcatPathPChar(folder.c_str(), name23.c_str(), buf), buf);
  EXPECT_EQ(String(buf).size(), 1024u);
  std::fill(std::begin(buf), std::end(buf), u'#');
  const String name24(24, u'n');
  EXPECT_EQ(ConcatPathPChar(folder.c_str(), name24.c_str(), buf), nullptr);
  // After the refusal the text ends with a terminator at index 1024, and every cell from
  // kConcatPathPCharCapacity on still holds '#'.
  EXPECT_EQ(buf[1024], u'\0');
  for (size_t i = kConcatPathPCharCapacity; i < std::size(buf); ++i) EXPECT_EQ(buf[i], u'#') << i;

  char16_t small[4];
  // With capacity 4, "ab\cd" needs 6 cells and is refused. The buffer keeps what fit: "ab\" and
  // the terminator.
  EXPECT_EQ(ConcatPathPChar(u"ab", u"cd", small, 4), nullptr);
  EXPECT_EQ(String(small), u"ab\\");
}
