/*
 * Checks the value classes. It covers typed access and change events of cQELStrValueField,
 * parsing, sorting and quoting of name/value pairs in cQELStrValueList and cQELStrValue, and
 * ${name} substitution by cVariableFixup. It also loads Java-style properties files, with prefix
 * selection, fix-up and file-sharing errors. Pairs flattens a list into (name, value) in list
 * order, so each expectation also checks the order the list keeps.
 */
#include <gtest/gtest.h>

#include "core/files/cWin32File.h"
#include "core/text/codec.h"
#include "core/values/cJavaProperties.h"
#include "core/values/cVariableFixup.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// Lets gtest messages show a UTF-16 text as UTF-8.
std::string U8(StringView s) { return UnicodeToUtf8(s); }

std::vector<std::pair<String, String>> Pairs(const cQELStrValueList& list) {
  std::vector<std::pair<String, String>> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.emplace_back(list.GetItem(i)->GetName(), list.GetItem(i)->GetValue());
  return out;
}

using P = std::pair<String, String>;

}  // namespace

// Counts change events: the three typed setters each change the text, and setting the same text
// again does not count.
TEST(ValueField, TypedAccessAndChanges) {
  cQELStrValueField f;
  int changes = 0;
  f.SetOnChange([&](cQELValueField*) { ++changes; });
  f.SetAsDouble(1.5);
  // A double is formatted with two decimals and a leading blank.
  EXPECT_EQ(f.AsString(), u" 1.50");
  EXPECT_DOUBLE_EQ(f.AsDouble(), 1.5);
  f.SetAsInteger(-12);
  EXPECT_EQ(f.AsString(), u"-12");
  EXPECT_EQ(f.AsInteger(), -12);
  EXPECT_TRUE(f.AsBoolean());
  f.SetAsBoolean(false);
  EXPECT_EQ(f.AsString(), u"0");
  EXPECT_EQ(changes, 3);
  f.SetAsString(u"0");  // unchanged: no event
  EXPECT_EQ(changes, 3);
  f.SetAsString(u"abc ");
  // Text that is not a number reads as 0 for both integer and double.
  EXPECT_EQ(f.AsInteger(), 0);  // not a number
  EXPECT_EQ(f.AsDouble(), 0.0);
  f.SetEraseLastBlank(true);  // trims at once
  EXPECT_EQ(f.AsString(), u"abc");
  f.SetAsString(u"x  ");
  EXPECT_EQ(f.AsString(), u"x");
}

// One line holds several name=value pairs separated by blanks; quotes let a value contain blanks.
TEST(ValueList, OneLinePairs) {
  cQELStrValueList list;
  list.AddString(u"name= \"value with blanks\" name2=value2 ");
  EXPECT_EQ(Pairs(list), (std::vector<P>{{u"name", u"value with blanks"}, {u"name2", u"value2"}}));
  // AsString quotes every value and puts "= " between name and value; GetAsStringExt uses the
  // given separator between pairs in place of the blank.
  EXPECT_EQ(list.AsString(), u"name= \"value with blanks\" name2= \"value2\"");
  EXPECT_EQ(list.GetAsStringExt(u";"), u"name= \"value with blanks\";name2= \"value2\"");

  list.SetAsString(u"b = \"say \"\"x\"\"\" a=1 lonely");
  // The list is sorted by name, a doubled quote inside quotes becomes one, and a name without "="
  // gets an empty value.
  EXPECT_EQ(Pairs(list), (std::vector<P>{{u"a", u"1"}, {u"b", u"say \"x\""}, {u"lonely", u""}}));
  list.SetAsString(u"  ");
  EXPECT_EQ(list.Count(), 0);
}

TEST(ValueList, NamesWithoutRegardToCase) {
  cQELStrValueList list;
  list.Add(u"Key", u"1");
  // With unique items, adding a name that differs only in case replaces the value and keeps the
  // first spelling of the name.
  list.Add(u"KEY", u"2");  // unique: one pair with the last value
  EXPECT_EQ(Pairs(list), (std::vector<P>{{u"Key", u"2"}}));
  EXPECT_EQ(list.IndexOf(u"kEy"), 0);
  EXPECT_EQ(list.GetValue(u"key"), u"2");
  EXPECT_EQ(list.GetValue(u"none"), u"");
  EXPECT_EQ(list.GetTheValue(u"none", u"dflt"), u"dflt");
  list.Add(u"b", u"x");
  list.Add(u"A", u"y");
  EXPECT_EQ(Pairs(list), (std::vector<P>{{u"A", u"y"}, {u"b", u"x"}, {u"Key", u"2"}}));  // sorted without case

  // Turning uniqueness off lets Add create a second "b", but SetValue still finds an existing name
  // and replaces its value.
  list.SetUniqueItems(false);
  list.Add(u"b", u"second");
  EXPECT_EQ(list.Count(), 4);
  list.SetValue(u"B", u"third");  // uniqueness always on
  EXPECT_EQ(list.Count(), 4);
  EXPECT_FALSE(list.UniqueItems());

  // The constructor flag stores names in upper case; lookups still ignore case.
  cQELStrValueList upper(true);
  upper.Add(u"abc", u"1");
  EXPECT_EQ(upper.GetItem(0)->GetName(), u"ABC");
  EXPECT_EQ(upper.GetValue(u"aBc"), u"1");
}

TEST(ValueList, QuotesAndLines) {
  cQELStrValueList list;
  list.Add(u"q", u"\"quoted\"");
  list.Add(u"one", u"\"");
  list.Add(u"inner", u"a\"b\"");
  // Surrounding quotes are stripped when both are present; a lone quote or inner quotes stay.
  EXPECT_EQ(list.GetValue(u"q"), u"quoted");     // stored without its quotes
  EXPECT_EQ(list.GetValue(u"one"), u"\"");       // a single quote stays
  EXPECT_EQ(list.GetValue(u"inner"), u"a\"b\"");
  list.SetEraseHochKomma(false);
  list.SetValue(u"q", u"\"kept\"");
  EXPECT_EQ(list.GetValue(u"q"), u"\"kept\"");

  TStringList lines;
  // Each line is split at the first "=", names are trimmed and the value keeps its trailing
  // blanks; for "x=y=z" the value is "y=z".
  lines.SetText(u"abc\r\n def \r\n a = b \r\nx=y=z\r\n=v");
  cQELStrValueList fromLines;
  fromLines.AssignStrings(lines);
  // Lines without "=" become pairs with an empty name (one pair: the last wins);
  // the value keeps its trailing blanks.
  EXPECT_EQ(Pairs(fromLines), (std::vector<P>{{u"", u"v"}, {u"a", u"b "}, {u"x", u"y=z"}}));

  // The constructor trims the name; SetAsString splits at the first "=" and keeps the rest
  // unchanged, and GetAsString then quotes the value and doubles its quotes.
  cQELStrValue pair(&fromLines, u"  n  ", u"v");
  EXPECT_EQ(pair.GetName(), u"n");
  pair.SetAsString(u"k=\"v\"=w");
  EXPECT_EQ(pair.GetName(), u"k");
  EXPECT_EQ(pair.GetValue(), u"\"v\"");  // taken as it is
  EXPECT_EQ(pair.GetAsString(), u"k= \"\"v\"\"");
}

// Values may refer to other variables; "${!name}...${}" keeps its section only when name has a
// value that is not blank.
TEST(VariableFixup, Table) {
  cQELStrValueList vars;
  vars.Add(u"a", u"x${b}");
  vars.Add(u"b", u"y");
  vars.Add(u"blank", u"   ");
  vars.Add(u"twice", u"${b}${b}");
  vars.Add(u"deep", u"<${twice}>");
  vars.Add(u"self", u"x${self}y");
  vars.Add(u"p", u"${q}");
  vars.Add(u"q", u"${p}");
  // r starts with a section kept because b is "y", so "${r}" gives "on".
  vars.Add(u"r", u"${!b}on${}");
  struct Case {
    const char16_t *text, *expected;
  };
  const Case cases[] = {
      {u"${a}", u"xy"},
      {u"${zz}", u"${zz}"},  // unknown: as written
      {u"no variables", u"no variables"},
      {u"${A}", u"xy"},  // names without regard to case
      {u"${!b}text${}", u"text"},
      {u"${!blank}text${}", u""},  // blank value: section dropped
      {u"${!zz}text${}!", u"!"},
      {u"${!b}1${!zz}2${}3${}", u"13"},
      {u"${!zz}1${!b}2${}3${}4", u"4"},  // nested inside a dropped section stays dropped
      {u"x${}y", u"x<Varname expected>y"},
      {u"cost $5 ${b}", u"cost $5 y"},
      {u"a$", u"a$"},
      {u"${deep}", u"<yy>"},
      {u"${r}", u"on"},
      {u"${self}", u"x${self}y"},  // cyclic: the recurring reference stays as written
      {u"${p}", u"${p}"},
      {u"${q}", u"${q}"},
  };
  // The start, open and close characters are passed in, so the same table could be run with other
  // delimiters.
  for (const Case& c : cases) EXPECT_EQ(cVariableFixup::fixup(c.text, vars, u'$', u'{', u'}'), c.expected) << U8(c.text);

  // Another start character at the top; values are always fixed up with "$".
  cQELStrValueList other;
  other.Add(u"a", u"${b}");
  other.Add(u"b", u"z");
  other.Add(u"c", u"%{b}");
  // "%{a}" gives "${b}", which is fixed up with "$" to "z"; "%{c}" gives "%{b}", which stays as
  // written because "%" is not used for values.
  EXPECT_EQ(cVariableFixup::fixup(u"%{a}-%{c}", other, u'%', u'{', u'}'), u"z-%{b}");
}

// Loads a properties file with a UTF-8 mark, mixed line ends, comments and a ${progpath}
// reference, then selects pairs by prefix.
TEST(Properties, LoadPrefixesAndFixup) {
  qeltest::TempDir dir;
  const std::string path = dir.file("menu.properties");
  qeltest::WriteFileBytes(path,
                          "\xEF\xBB\xBF  # not a comment\r\n"
                          "appender.w1=FileWriter\r\n"
                          "appender.w1.size = 100\n"
                          "Appender.w2=other\r\n"
                          "appender=root\r\n"
                          "appenderX=prefix only\r\n"
                          "category.qel=debug, w1\r\n"
                          "  indented =   value  \r\n"
                          "progpath=/opt/q\r\n"
                          "appender.w1.file=${progpath}/Gr\xC3\xBC\xC3\x9F" "e.log\r\n"
                          "\r\n"
                          "# Ende\r\n");
  cJavaProperties props;
  props.SetEraseComments(true);
  props.LoadFromFile(Utf8ToUnicode(path));
  // The name is trimmed, and only the blanks before the value are removed.
  EXPECT_EQ(props.GetValue(u"indented"), u"value  ");
  // Lines without "=" are pairs without a name; comments and empty lines are gone.
  EXPECT_EQ(props.GetValue(u""), u"  # not a comment");
  EXPECT_EQ(props.PropertieByName(u"appender.w1.file"), u"/opt/q/Gr\u00FC\u00DFe.log");
  EXPECT_EQ(props.GetInteger(u"appender.w1.size", -1), 100);
  EXPECT_EQ(props.GetInteger(u"category.qel", -1), -1);
  EXPECT_EQ(props.GetInteger(u"missing", -7), -7);

  cQELStrValueList sub;
  // The prefix is matched as written, so "Appender.w2" is left out while "appenderX" gives "X"; a
  // dot after the prefix is dropped, so "appender.w1.size" gives "w1.size".
  props.GetProperties(u"appender", sub, true);
  EXPECT_EQ(Pairs(sub), (std::vector<P>{{u"", u"root"},
                                        {u"w1", u"FileWriter"},
                                        {u"w1.file", u"/opt/q/Gr\u00FC\u00DFe.log"},
                                        {u"w1.size", u"100"},
                                        {u"X", u"prefix only"}}));
  // The target list is replaced, not added to: three w1 pairs remain.
  props.GetProperties(u"appender.w1", sub, false);
  EXPECT_EQ(sub.GetValue(u"file"), u"${progpath}/Gr\u00FC\u00DFe.log");  // no fix-up asked
  EXPECT_EQ(sub.Count(), 3);
  // With the fourth argument set, only the pair named exactly "appender" is selected.
  props.GetProperties(u"appender", sub, false, true);
  EXPECT_EQ(Pairs(sub), (std::vector<P>{{u"", u"root"}}));

  // Without EraseComments comment lines stay (as pairs without a name).
  cJavaProperties raw;
  raw.LoadFromFile(Utf8ToUnicode(path));
  // Comment lines and the first line all go to the empty name, so they make one pair and the
  // counts of both loads are equal.
  EXPECT_EQ(raw.GetValue(u""), u"# Ende");  // the last line without "=" wins
  EXPECT_EQ(raw.Count(), props.Count());

  // A reload replaces all pairs.
  qeltest::WriteFileBytes(path, "only=1\r\n");
  props.LoadFromFile(Utf8ToUnicode(path));
  EXPECT_EQ(props.Count(), 1);
}

// A missing file throws here, unlike cQELTurboTextFile, which reads a missing file as empty.
TEST(Properties, OpenErrorsAndSharing) {
  qeltest::TempDir dir;
  cJavaProperties props;
  EXPECT_THROW(props.LoadFromFile(Utf8ToUnicode(dir.file("missing.properties"))), EWin32FileOpen);

  // Read while another handle writes it (sharing read and write).
  const String path = Utf8ToUnicode(dir.file("busy.properties"));
  qeltest::WriteFileBytes(dir.file("busy.properties"), "k=v\r\n");
  cWin32File writer;
  writer.OpenReadWrite(path, -1);
  props.LoadFromFile(path);
  EXPECT_EQ(props.GetValue(u"k"), u"v");
  writer.Close();

  // A handle that shares nothing keeps it from being read: an error, not an empty list.
  cWin32File exclusive;
  exclusive.OpenExtended(path, platform::kOpenExisting, platform::kGenericRead, 0, platform::kFileAttributeNormal, -1);
  // A lock raises EWin32FileIsLocked, and the earlier pairs are still there after the failed load.
  EXPECT_THROW(props.LoadFromFile(path), EWin32FileIsLocked);
  EXPECT_EQ(props.GetValue(u"k"), u"v");
}
