/*
 * Tests cNamedList, a list of cNamedListEle entries each holding a name (FName) and an integer tag
 * (FTag), in its unsorted and sorted forms, and cPStringList, which is used through the same name
 * and tag calls to hold lines of text. AddNames gives tags 1, 2, 3 in order, and the tag lookups
 * below rely on that. The tests fix the comparison rules (case-sensitive, ordinal), the text
 * conversions with CR LF line ends, and zero-padded names for numbers and timestamps that keep
 * their order under string comparison.
 */
#include <gtest/gtest.h>

#include "core/base/Exception.h"
#include "core/lists/cNamedList.h"
#include "core/lists/cPStringList.h"
#include "core/text/codec.h"

namespace {

std::vector<String> Names(const cNamedList& list) {
  std::vector<String> v;
  for (int32_t i = 0; i < list.Count(); ++i) v.push_back(list.GetName(i));
  return v;
}

void AddNames(cNamedList& list, std::initializer_list<const char16_t*> names) {
  intptr_t tag = 1;
  for (const char16_t* n : names) list.Add(new cNamedListEle(n, tag++));
}

}  // namespace

TEST(NamedList, LookupsAreCaseSensitiveAndOrdinal) {
  // The linear and the sorted lookup must give the same answers, so each check runs once per mode.
  for (bool sorted : {false, true}) {
    cNamedList list(sorted);
    AddNames(list, {u"Beta", u"alpha", u"Gamma"});
    EXPECT_EQ(list.IndexOf(u"BETA"), -1) << sorted;
    EXPECT_EQ(list.Find(u"beta"), nullptr) << sorted;
    ASSERT_NE(list.Find(u"Beta"), nullptr) << sorted;
    EXPECT_EQ(list.Find(u"Beta")->FTag, 1) << sorted;
    cNamedListEle fallback(u"none");
    // Find returns the given default instead of nullptr when no name matches.
    EXPECT_EQ(list.Find(u"x", &fallback), &fallback);
    EXPECT_EQ(list.tagOfName(u"Gamma", -1), 3);
    EXPECT_EQ(list.tagOfName(u"gamma", -1), -1);
    EXPECT_EQ(list.nameOfTag(2, u"?"), u"alpha");
    EXPECT_EQ(list.nameOfTag(9, u"?"), u"?");
  }
  cSortedNamedList sorted;
  AddNames(sorted, {u"b", u"a", u"B"});
  // Ordinal comparison of UTF-16 code units puts 'B' (0x42) before 'a' (0x61) and 'b'.
  EXPECT_EQ(Names(sorted), (std::vector<String>{u"B", u"a", u"b"}));  // upper case before lower case
}

TEST(NamedList, FirstLastAndTagSearches) {
  cSortedNamedList list;
  // On an empty list FirstIndexOf answers 0, the place where the name would go.
  EXPECT_EQ(list.FirstIndexOf(u"x"), 0);
  AddNames(list, {u"b", u"d", u"f"});
  struct Case {
    const char16_t* name;
    int32_t first;
  };
  // FirstIndexOf gives the first position whose name is not less than the argument: 'c' lands at 1
  // before 'd', 'z' at 3, which equals Count.
  for (const Case& c : {Case{u"d", 1}, Case{u"c", 1}, Case{u"a", 0}, Case{u"z", 3}, Case{u"f", 2}})
    EXPECT_EQ(list.FirstIndexOf(c.name), c.first) << UnicodeToUtf8(c.name);

  cNamedList dup;
  AddNames(dup, {u"x", u"y", u"x"});
  EXPECT_EQ(dup.IndexOf(u"x"), 0);
  EXPECT_EQ(dup.LastIndexOf(u"x"), 2);
  EXPECT_EQ(dup.LastIndexOf(u"q"), -1);
  // The third entry got tag 3 from AddNames, and no entry has tag 0.
  EXPECT_EQ(dup.IndexOfTag(3), 2);
  EXPECT_EQ(dup.IndexOfTag(0), -1);
  dup.SetTag(0, 42);
  dup.SetName(1, u"z");
  EXPECT_EQ(dup.GetTag(0), 42);
  EXPECT_EQ(dup.GetName(1), u"z");
  // Position 3 is one past the last entry; reading it raises EListError rather than returning an
  // empty name.
  EXPECT_THROW(dup.GetName(3), EListError);

  // DoMove applies to linear name searches.
  dup.SetDoMove(true);
  // With DoMove a found entry moves to the front: 'z' at position 1 is reported at 0 and the order
  // becomes z, x, x.
  EXPECT_EQ(dup.IndexOf(u"z"), 0);
  EXPECT_EQ(Names(dup), (std::vector<String>{u"z", u"x", u"x"}));
}

TEST(NamedList, NamesTextAndSorts) {
  cNamedList list;
  AddNames(list, {u"one", u"two"});
  TStringList lines;
  lines.Add(u"keep");
  // The first call appends after the existing line and stores each tag as the line's object; the
  // second call replaces the contents and stores zero objects.
  list.GetNames(lines, true, false);
  EXPECT_EQ(lines.Text(), u"keep\r\none\r\ntwo\r\n");
  EXPECT_EQ(lines.Objects(2), 2);
  list.GetNames(lines, false, true);
  EXPECT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines.Objects(1), 0);

  lines.Clear();
  lines.AddObject(u"a", 7);
  lines.AddObject(u"b", 8);
  // SetNames rebuilds the entries from the lines; the flag decides whether the line objects become
  // tags or the tags stay 0.
  list.SetNames(lines, true);
  EXPECT_EQ(list.GetTag(1), 8);
  list.SetNames(lines, false);
  EXPECT_EQ(list.GetTag(1), 0);

  EXPECT_EQ(list.Text(), u"a\r\nb\r\n");
  // LF, CR LF and a lone CR all end a line, and the trailing CR adds no empty line.
  list.SetText(u"x\ny\r\nz\r");
  EXPECT_EQ(Names(list), (std::vector<String>{u"x", u"y", u"z"}));

  cNamedList words;
  AddNames(words, {u"beta", u"Alpha", u"cc", u"Delta"});
  // lowerCaseSort and upperCaseSort both ignore case and give the same order; Sortiere compares
  // ordinally and puts the capitalized names first.
  words.lowerCaseSort();
  EXPECT_EQ(Names(words), (std::vector<String>{u"Alpha", u"beta", u"cc", u"Delta"}));
  words.upperCaseSort();
  EXPECT_EQ(Names(words), (std::vector<String>{u"Alpha", u"beta", u"cc", u"Delta"}));
  // stringLengthSort orders by length: 'cc' with 2 characters first, a 5-character name last.
  words.stringLengthSort();
  EXPECT_EQ(words.GetName(0), u"cc");
  EXPECT_EQ(words.GetName(3).size(), 5u);
  words.Sortiere();
  EXPECT_EQ(Names(words), (std::vector<String>{u"Alpha", u"Delta", u"beta", u"cc"}));
}

TEST(NamedList, ElementNames) {
  // FormatInt pads to ten characters; a minus sign takes the place of one digit, and INT32_MAX
  // fills all ten.
  EXPECT_EQ(cNamedListEle::FormatInt(5), u"0000000005");
  EXPECT_EQ(cNamedListEle::FormatInt(-5), u"-000000005");
  EXPECT_EQ(cNamedListEle::FormatInt(INT32_MAX), u"2147483647");
  EXPECT_EQ(cNamedListEle(int32_t{42}).FName, u"0000000042");
  const TDateTime dt = EncodeDateTime({2024, 2, 29, 13, 5, 9, 7});
  // A timestamp becomes year, month, day, hour, minute, second and a three-digit millisecond
  // without separators, so string order is time order.
  EXPECT_EQ(cNamedListEle::FormatDateTime(dt), u"20240229130509007");
  EXPECT_EQ(cNamedListEle(dt).FName, u"20240229130509007");
  cNamedListEle src(u"n", 3);
  cNamedListEle copy(&src);
  EXPECT_EQ(copy.FName, u"n");
  EXPECT_EQ(copy.FTag, 3);
  cNamedListEle other;
  other.assign(&src);
  EXPECT_EQ(other.compare(&src), 0);
  // Names of numbers sort like the numbers.
  cSortedNamedList numbers;
  // Padding makes 9 sort before 25 and 100; unpadded, '100' would sort first.
  for (int32_t v : {100, 9, 25}) numbers.Add(new cNamedListEle(v));
  EXPECT_EQ(Names(numbers), (std::vector<String>{u"0000000009", u"0000000025", u"0000000100"}));
}

TEST(PStringList, AddStringTable) {
  struct Case {
    const char16_t* text;
    std::vector<String> lines;
  };
  // A trailing separator ends the last line without adding an empty one, while a leading or
  // doubled separator yields empty lines; empty text gives no lines, and every line gets tag 0.
  const Case cases[] = {
      {u"a;b;", {u"a", u"b"}},   // no empty last line
      {u"a;;b", {u"a", u"", u"b"}},
      {u"", {}},
      {u"a", {u"a"}},
      {u";x", {u"", u"x"}},
  };
  for (const Case& c : cases) {
    cPStringList list(c.text, u';');
    EXPECT_EQ(Names(list), c.lines) << UnicodeToUtf8(c.text);
    for (int32_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.GetTag(i), 0);
  }
}

TEST(PStringList, LineOperations) {
  cPStringList list;
  for (const char16_t* s : {u"one", u"two  ", u"  three", u"", u"  "}) list.Add(s);
  cPStringList five;
  five.Assign(std::vector<String>{u"1", u"2", u"3", u"4", u"5"});
  // EraseLines keeps the first n lines; a count beyond Count changes nothing.
  five.EraseLines(2);
  EXPECT_EQ(Names(five), (std::vector<String>{u"1", u"2"}));
  five.EraseLines(7);
  EXPECT_EQ(five.Count(), 2);
  // MakeSureHaveAnzLines pads with empty lines up to the given count.
  five.MakeSureHaveAnzLines(4);
  EXPECT_EQ(Names(five), (std::vector<String>{u"1", u"2", u"", u""}));

  // The longest line is '  three' with its two leading blanks, 7 characters.
  EXPECT_EQ(list.GetMaxTextLength(), 7);
  // Only the trailing lines that are empty or blank go, here the last two.
  list.EraseLastBlankLines();
  EXPECT_EQ(list.Count(), 3);
  // With true each line loses its trailing blanks ('two  ' becomes 'two') but keeps leading ones;
  // no CR LF follows the last line.
  EXPECT_EQ(list.GetTextWithoutLastCrLf(true), u"one\r\ntwo\r\n  three");
  EXPECT_EQ(list.GetTextWithoutLastCrLf(false), u"one\r\ntwo  \r\n  three");
  list.Trim();
  EXPECT_EQ(Names(list), (std::vector<String>{u"one", u"two", u"three"}));
  // Each line is padded with the given character up to the longest length, 5.
  list.ExpandAllLinesToMaxLen(u'.');
  EXPECT_EQ(Names(list), (std::vector<String>{u"one..", u"two..", u"three"}));
  list.EraseLastBlanks();
  list.toUpperCase();
  EXPECT_EQ(list.GetName(0), u"ONE..");
  list.toLowerCase();
  EXPECT_EQ(list.GetName(2), u"three");

  cPStringList empty;
  EXPECT_EQ(empty.GetTextWithoutLastCrLf(false), u"");
  EXPECT_EQ(empty.GetMaxTextLength(), 0);

  cPStringList oem;
  oem.Add(u"M\u00FCller \u00C4");
  oem.ConvAnsiToOem();
  EXPECT_EQ(oem.GetName(0), u"M\u0081ller \u017D");  // 850 bytes 81, 8E kept as 1252 characters
}

TEST(PStringList, TagsAssignAndEquality) {
  cPStringList list;
  // AddOnce reports false and adds nothing when the name exists, so 'a' keeps tag 1 until setTag.
  EXPECT_TRUE(list.AddOnce(u"a", 1));
  EXPECT_FALSE(list.AddOnce(u"a", 2));
  EXPECT_TRUE(list.AddOnceExt(u"b"));
  list.setTag(u"a", 5);
  // setTag on an absent name appends it, which is why 'c' ends the list.
  list.setTag(u"c", 6);
  EXPECT_EQ(list.getTag(u"a", -1), 5);
  EXPECT_EQ(list.getTag(u"c", -1), 6);
  EXPECT_EQ(list.getTag(u"x", -1), -1);
  EXPECT_EQ(Names(list), (std::vector<String>{u"a", u"b", u"c"}));

  cPStringList copy;
  copy.Assign(list);
  EXPECT_EQ(copy.GetTag(0), 5);
  copy.Assign(copy);  // itself: unchanged
  EXPECT_EQ(copy.Count(), 3);
  copy.SetTag(1, 99);
  EXPECT_TRUE(copy.areEqual(&list));  // tags are not compared
  copy.SetName(1, u"B");
  EXPECT_FALSE(copy.areEqual(&list));
  // Comparing with nullptr gives false.
  EXPECT_FALSE(copy.areEqual(nullptr));

  TStringList lines;
  list.AssignTo(lines);
  EXPECT_EQ(lines.Text(), u"a\r\nb\r\nc\r\n");
  lines.Add(u"a");
  lines.Add(u"d");
  cPStringList fromLines;
  fromLines.Assign(lines);
  EXPECT_EQ(fromLines.Count(), 5);
  fromLines.Add(fromLines);  // appending itself doubles it once
  EXPECT_EQ(fromLines.Count(), 10);
  cPStringList once;
  // AddOnce with a list skips names already present: a, b, c, a, d keeps only the first 'a'.
  once.AddOnce(lines);
  EXPECT_EQ(Names(once), (std::vector<String>{u"a", u"b", u"c", u"d"}));
  // With true the lines are replaced, leaving the four names.
  once.fillIntoList(lines, true);
  EXPECT_EQ(lines.Count(), 4);

  cPStringList sorted(true);
  sorted.Add(u"b");
  sorted.Insert(0, u"c");  // a sorted list sorts again after Insert
  EXPECT_EQ(Names(sorted), (std::vector<String>{u"b", u"c"}));
}
