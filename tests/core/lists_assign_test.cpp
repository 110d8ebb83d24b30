/*
 * Tests the integer list cLongList, the string list cStrList, and TStringList with SplitLines. The
 * lists grow on demand and, when constructed sorted, insert in order and search by bisection.
 * Assign and the copy constructors accept only lists of the same class, and Assign fires a single
 * change notification. ExtIndexOf stores its case and partial-match flags on the list. Copying
 * through the cStrList constructor keeps those flags, while copying through the cAssignList
 * constructor does not.
 */
#include <gtest/gtest.h>

#include "core/base/Exception.h"
#include "core/base/StringList.h"
#include "core/lists/cLongList.h"
#include "core/lists/cStrList.h"
#include "core/text/codec.h"

namespace {

// Reads every value through GetLong so a whole list compares in one expectation.
std::vector<int32_t> Values(const cLongList& list) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < list.Count(); ++i) v.push_back(list.GetLong(i));
  return v;
}

// Reads every item through GetString, as Values does for numbers.
std::vector<String> Texts(const cStrList& list) {
  std::vector<String> v;
  for (int32_t i = 0; i < list.Count(); ++i) v.push_back(list.GetString(i));
  return v;
}

}  // namespace

TEST(LongList, ValuesAndLookups) {
  cLongList list;
  // An empty list reports 0 as its maximum.
  EXPECT_EQ(list.getMaxValue(), 0);
  // Setting past the end grows the list and fills the gap with zeros.
  list.SetLong(3, 7);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{0, 0, 0, 7}));
  list.SetLong(1, -4);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{0, -4, 0, 7}));
  // A negative index raises EListError and leaves the list as it was.
  EXPECT_THROW(list.SetLong(-1, 1), EListError);
  EXPECT_EQ(list.getMaxValue(), 7);
  EXPECT_EQ(list.IndexOf(7), 3);
  EXPECT_EQ(list.IndexOfExt(-4), 1);
  EXPECT_EQ(list.IndexOfExt(5), -1);
  // AddOnce returns false for a value already present; a new value is appended at the end.
  EXPECT_FALSE(list.AddOnce(7));
  EXPECT_TRUE(list.AddOnce(8));
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Items(4), 8);

  // Init resizes to 3 entries all set to -2, and the maximum follows the new content.
  list.Init(3, -2);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{-2, -2, -2}));
  EXPECT_EQ(list.getMaxValue(), -2);
}

TEST(LongList, SortedSearchesBisect) {
  // true makes the list sorted, so each Add inserts in ascending order.
  cLongList list(true);
  for (int32_t v : {50, 10, 40, 20, 30}) list.Add(v);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{10, 20, 30, 40, 50}));
  struct Case {
    int32_t value, index, right;
  };
  // Each case gives a value, its index or -1, and the insert position left in right. 35 falls
  // between 30 and 40, giving 3; 5 gives 0; 99 gives 5, which is Count.
  for (const Case& c : {Case{30, 2, 2}, Case{35, -1, 3}, Case{5, -1, 0}, Case{99, -1, 5}}) {
    int32_t right = -1;
    EXPECT_EQ(list.doBinFindExt(c.value, right), c.index) << c.value;
    EXPECT_EQ(right, c.right) << c.value;
    EXPECT_EQ(list.IndexOfExt(c.value), c.index) << c.value;
    EXPECT_EQ(list.IndexOf(c.value), c.index) << c.value;
  }
}

TEST(LongList, EqualityAssignAndCopy) {
  cLongList a, b;
  // nullptr never compares equal, while two empty lists do.
  EXPECT_FALSE(a.IsEqualTo(nullptr));
  EXPECT_TRUE(a.IsEqualTo(&b));
  a.Add(1);
  a.Add(2);
  EXPECT_FALSE(a.IsEqualTo(&b));
  b.Add(1);
  b.Add(3);
  // Equal counts with different values are still unequal.
  EXPECT_FALSE(a.IsEqualTo(&b));
  b.Assign(&a);
  EXPECT_TRUE(a.IsEqualTo(&b));
  b.Assign(&b);  // itself: nothing
  EXPECT_EQ(b.Count(), 2);
  // The pointer constructor copies the values of a.
  cLongList copy(&a);
  EXPECT_EQ(Values(copy), (std::vector<int32_t>{1, 2}));

  // Another class raises the conversion error.
  cStrList strings;
  try {
    a.Assign(&strings);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Cannot assign a cStrList to a cLongList");
  }
  // nullptr raises the same conversion error, and a keeps its values.
  EXPECT_THROW(a.Assign(nullptr), EConvertError);
  EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 2}));

  // Assign fires one change.
  int changed = 0;
  // The handler counts change notifications to show that Assign fires only one.
  b.SetOnChanged([&](cList*) { ++changed; });
  b.Assign(&copy);
  EXPECT_EQ(changed, 1);
}

TEST(StrList, ExtIndexOf) {
  cStrList list;
  for (const char16_t* s : {u"Alpha", u"beta", u"Gamma delta", u"x"}) list.Add(String(s));
  struct Case {
    const char16_t* s;
    bool upper, partial;
    int32_t index;
  };
  // upper compares case-insensitively, and partial accepts a substring anywhere, as "ph" in
  // "Alpha". The empty string matches the first item; text longer than an item never matches.
  const Case cases[] = {
      {u"beta", false, false, 1},     {u"BETA", false, false, -1},   {u"BETA", true, false, 1},
      {u"beta", true, false, 1},      {u"delta", false, true, 2},    {u"DELTA", true, true, 2},
      {u"DELTA", false, true, -1},    {u"", false, true, 0},         {u"ph", false, true, 0},
      {u"Gamma delta!", false, true, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.ExtIndexOf(c.s, c.upper, c.partial), c.index) << UnicodeToUtf8(c.s);
    EXPECT_EQ(list.UpperCase(), c.upper);  // the flags stay as set by the call
    EXPECT_EQ(list.Partial(), c.partial);
  }
  // After the loop, IndexOf still matches case-sensitively.
  EXPECT_EQ(list.IndexOf(u"x"), 3);
  EXPECT_EQ(list.IndexOf(u"X"), -1);
}

TEST(StrList, AddInsertCopyAndSize) {
  cStrList list;
  list.Add(u"ab");
  list.Add(u"cde");
  list.Insert(1, u"z");
  EXPECT_EQ(Texts(list), (std::vector<String>{u"ab", u"z", u"cde"}));
  // For items ab, z and cde, the expected size is their 6 characters plus 3 * 2, one 2 per item.
  EXPECT_EQ(list.calcDataSize(2), 2 + 1 + 3 + 3 * 2);
  // AddOnce returns the item already present instead of adding another.
  EXPECT_EQ(list.AddOnce(u"z"), list.GetItem(1));
  EXPECT_EQ(list.Count(), 3);
  list.SetString(1, u"y");
  EXPECT_EQ(list.GetString(1), u"y");

  // Sets both flags to true on list, so the copies below show which constructor carries them.
  list.ExtIndexOf(u"a", true, true);
  cStrList copy(&list);
  EXPECT_TRUE(copy.Partial());
  EXPECT_TRUE(copy.UpperCase());
  EXPECT_EQ(Texts(copy), Texts(list));
  cStrList copy2(static_cast<const cAssignList*>(&list));
  EXPECT_FALSE(copy2.Partial());
  EXPECT_EQ(Texts(copy2), Texts(list));

  TStringList lines;
  // CRLF and bare LF both end lines, and the last line needs no line end.
  lines.SetText(u"one\r\ntwo\nthree");
  list.AssignStrList(lines);
  EXPECT_EQ(Texts(list), (std::vector<String>{u"one", u"two", u"three"}));

  // A sorted cStrList orders ordinally, so upper case letters come before lower case ones.
  cStrList sorted(true);
  for (const char16_t* s : {u"b", u"B", u"a"}) sorted.Add(String(s));
  EXPECT_EQ(Texts(sorted), (std::vector<String>{u"B", u"a", u"b"}));  // ordinal
}

TEST(StringList, LinesAndText) {
  struct Case {
    const char16_t* text;
    std::vector<String> lines;
  };
  // CR, LF and CRLF all split. A trailing line end adds no empty last line, but an empty line
  // before it is kept.
  const Case cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\r\n", {u"a"}},
      {u"a\r\nb\nc\rd", {u"a", u"b", u"c", u"d"}},
      {u"a\r\n\r\n", {u"a", u""}},
      {u"\n\n", {u"", u""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << UnicodeToUtf8(c.text);
  TStringList list;
  list.SetText(u"x\ny");
  list.AddObject(u"z", 42);
  // Text ends every line with CRLF, including the last.
  EXPECT_EQ(list.Text(), u"x\r\ny\r\nz\r\n");
  EXPECT_EQ(list.Objects(2), 42);
  // TStringList's IndexOf ignores case.
  EXPECT_EQ(list.IndexOf(u"Y"), 1);
  // An index equal to Count raises EListError.
  EXPECT_THROW(list.Strings(3), EListError);
}
