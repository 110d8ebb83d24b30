/*
 * Checks the command-line parser cQELCommandLineV2 by copying each parsed parameter into a Param
 * and comparing whole lists against table rows. Further tests cover name lookups and erasing, the
 * quoting done by EncodeCmdLineText and getAsString with a write-then-reparse round trip, and
 * rebuilding a command line from an argv vector with BuildCommandLine. The process-wide instance
 * fed by SetProcessArguments is tested too. That test hands the program's own arguments back in a
 * destructor, so later tests in the same process that read the running program's arguments still
 * see them.
 */
#include <gtest/gtest.h>

#include "core/cmdline/cQELCommandLineV2.h"
#include "core/text/codec.h"

namespace {

// Plain copy of one parsed parameter, so gtest can compare lists with == and print mismatches;
// value is compared even when hasValue is false, so a bare word must carry an empty value to
// match.
struct Param {
  String name;
  bool hasValue;
  String value;
  bool operator==(const Param& o) const { return name == o.name && hasValue == o.hasValue && value == o.value; }
};

// Prints name, or name=value, in UTF-8; this is what EXPECT_EQ shows when two Param lists differ.
std::ostream& operator<<(std::ostream& os, const Param& p) {
  os << UnicodeToUtf8(p.name);
  if (p.hasValue) os << "=" << UnicodeToUtf8(p.value);
  return os;
}

// Bare is a word without a value and Pair a name=value parameter; an empty value still counts as a
// value, as the "name=" row shows.
Param Bare(const char16_t* n) { return Param{n, false, u""}; }
Param Pair(const char16_t* n, const char16_t* v) { return Param{n, true, v}; }

// Parses with a fresh parser for each call, so every row starts from an empty list, and copies
// every entry out by position in list order.
std::vector<Param> Parse(StringView text) {
  cQELCommandLineV2 cl(false, false);
  cl.loadFromPChar(text);
  std::vector<Param> out;
  for (int32_t i = 0; i < cl.Params().Count(); ++i) {
    const cQELCmdLinePara* p = cl.Params().getItems(i);
    out.push_back(Param{p->FName, p->FHasValue, p->FValue});
  }
  return out;
}

}  // namespace

TEST(CommandLine, ParseTable) {
  struct Case {
    const char* name;
    String text;
    std::vector<Param> params;
  };
  // Rows to note: text right after a closing quote starts a new token, so "a"b gives a and b;
  // name=value=x splits only at the first '=', leaving "=" and x as bare words; an empty quoted
  // word is kept in the middle but dropped at the end; and the length-7 String holds a zero after
  // "p a", where parsing stops, so b=c never appears.
  const Case cases[] = {
      {"program path alone", u"C:\\menu.exe", {Bare(u"C:\\menu.exe")}},
      {"quoted program path", u"\"C:\\Program Files\\menu.exe\"", {Bare(u"C:\\Program Files\\menu.exe")}},
      {"bare words and pairs", u"prog /oldload D:\\ fileSystem=local doUpdate=0",
       {Bare(u"prog"), Bare(u"/oldload"), Bare(u"D:\\"), Pair(u"fileSystem", u"local"), Pair(u"doUpdate", u"0")}},
      {"name = value with blanks", u"p a = b", {Bare(u"p"), Pair(u"a", u"b")}},
      {"quoted value", u"p zipFile=\"C:\\a b\\u.zip\"", {Bare(u"p"), Pair(u"zipFile", u"C:\\a b\\u.zip")}},
      {"doubled double quotes", u"p v=\"say \"\"hi\"\"\"", {Bare(u"p"), Pair(u"v", u"say \"hi\"")}},
      {"apostrophes with blank and doubled apostrophe", u"p v='it''s x'", {Bare(u"p"), Pair(u"v", u"it's x")}},
      {"quoted name", u"p \"a name\"=x", {Bare(u"p"), Pair(u"a name", u"x")}},
      {"name=value=x", u"p name=value=x", {Bare(u"p"), Pair(u"name", u"value"), Bare(u"="), Bare(u"x")}},
      {"name= at the end", u"p name=", {Bare(u"p"), Pair(u"name", u"")}},
      {"empty quoted word in the middle", u"p \"\" x", {Bare(u"p"), Bare(u""), Bare(u"x")}},
      {"empty quoted word at the end is dropped", u"p x \"\"", {Bare(u"p"), Bare(u"x")}},
      {"a tab belongs to the word", u"p a\tb", {Bare(u"p"), Bare(u"a\tb")}},
      {"quotes inside an unquoted word are ordinary", u"p a\"b", {Bare(u"p"), Bare(u"a\"b")}},
      {"text right after a closing quote is the next token", u"p \"a\"b", {Bare(u"p"), Bare(u"a"), Bare(u"b")}},
      {"unterminated quote takes the rest", u"p v=\"a b", {Bare(u"p"), Pair(u"v", u"a b")}},
      {"several blanks", u"  p   x  ", {Bare(u"p"), Bare(u"x")}},
      {"the text ends at its zero", String(u"p a\0b=c", 7), {Bare(u"p"), Bare(u"a")}},
      {"empty", u"", {}},
  };
  // The row's name goes into the failure message, so a failing row can be found in the table.
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.params) << c.name;
}

TEST(CommandLine, LookupsFirstWinsAndErase) {
  cQELCommandLineV2 cl(false, false);
  // Positions here: 0 menu, 1 doUpdate=0, 2 x=1, 3 flag, 4 x=2, 5 y=3.
  cl.loadFromPChar(u"menu doUpdate=0 x=1 flag x=2 y=3");
  EXPECT_EQ(cl.AsString(u"doUpdate", u"dflt"), u"0");
  EXPECT_EQ(cl.AsString(u"DOUPDATE", u"dflt"), u"dflt");  // names are case-sensitive
  EXPECT_EQ(cl.AsString(u"flag", u"dflt"), u"dflt");      // a bare word is never found
  EXPECT_EQ(cl.AsString(u"x", u""), u"1");                 // the first one wins
  cQELCmdLineParaList& params = cl.Params();
  // The same name gives 2 when the flag is true and 1 when it is false; with true, the bare word
  // flag is not found at all.
  EXPECT_EQ(params.indexOf(u"x", true), 2);
  EXPECT_EQ(params.indexOf(u"x", false), 1);
  EXPECT_EQ(params.indexOf(u"flag", true), -1);

  // Only the first x is erased, so x=2 is found next, and every later entry moves up by one: x=2
  // from 4 to 3, y=3 from 5 to 4.
  params.eraseParam(u"x");
  EXPECT_EQ(cl.AsString(u"x", u""), u"2");
  EXPECT_EQ(params.indexOf(u"x", true), 3);  // positions moved up
  EXPECT_EQ(cl.AsString(u"y", u""), u"3");
  EXPECT_EQ(params.indexOf(u"y", true), 4);
  EXPECT_EQ(params.getItems(params.indexOf(u"y", true))->FValue, u"3");
  // Erasing an absent name changes nothing: six entries minus the one x stay five.
  params.eraseParam(u"none");
  EXPECT_EQ(params.Count(), 5);
  // getAsStringExt joins the remaining entries with the given separator, each written in its
  // getAsString form.
  EXPECT_EQ(cl.getAsStringExt(u" "), u"menu doUpdate=0 flag x=2 y=3");

  // With true as the first constructor argument, lookups match the name whatever its case.
  cQELCommandLineV2 upper(true, false);
  upper.loadFromPChar(u"p Name=v");
  EXPECT_EQ(upper.AsString(u"NAME", u""), u"v");
  EXPECT_EQ(upper.AsString(u"name", u""), u"v");
}

TEST(CommandLine, EncodingReadsBack) {
  struct Case {
    const char16_t* text;
    const char16_t* encoded;
  };
  // In these rows a value is quoted when it holds a blank, an apostrophe, a double quote or '=',
  // or is empty; inner double quotes are doubled, while apostrophes stay single.
  const Case cases[] = {
      {u"plain", u"plain"},
      {u"a b", u"\"a b\""},
      {u"it's", u"\"it's\""},
      {u"say \"hi\"", u"\"say \"\"hi\"\"\""},
      {u"", u"\"\""},          // an empty value is written as ""
      {u"x=y", u"\"x=y\""},    // a value with "=" is quoted
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeCmdLineText(c.text), c.encoded) << UnicodeToUtf8(c.text);
  // getAsString writes name=value with the value encoded as above; a parameter without a value is
  // written as its name alone.
  EXPECT_EQ(cQELCmdLinePara(u"zipFile", u"C:\\a b.zip").getAsString(), u"zipFile=\"C:\\a b.zip\"");
  EXPECT_EQ(cQELCmdLinePara(u"bare").getAsString(), u"bare");

  // The menu hands its parameters to the updater and gets them back: every
  // parameter survives, empty values and values with "=" included.
  cQELCommandLineV2 first(false, false);
  // The list mixes a path with a blank, a bare switch, an empty value, a value with '=', blanks,
  // both quote kinds and an empty bare word; the empty word is followed by "last" because an empty
  // quoted word at the end would be dropped.
  first.Params().Add(u"C:\\Program Files\\menu.exe");
  first.Params().Add(u"/oldload");
  first.Params().Add(u"a", u"");
  first.Params().Add(u"b", u"1");
  first.Params().Add(u"c", u"x=y");
  first.Params().Add(u"d", u"two words");
  first.Params().Add(u"e", u"'quoted' \"too\"");
  first.Params().Add(u"");
  first.Params().Add(u"last");
  const String text = first.getAsStringExt(u" ");
  cQELCommandLineV2 second(false, false);
  second.loadFromPChar(text);
  // Writing the reparsed list again must give the same text, and each entry must keep its name,
  // its value and whether it has one.
  EXPECT_EQ(second.getAsStringExt(u" "), text);
  ASSERT_EQ(second.Params().Count(), first.Params().Count()) << UnicodeToUtf8(text);
  for (int32_t i = 0; i < first.Params().Count(); ++i) {
    EXPECT_EQ(second.Params().getItems(i)->FName, first.Params().getItems(i)->FName) << i;
    EXPECT_EQ(second.Params().getItems(i)->FValue, first.Params().getItems(i)->FValue) << i;
    EXPECT_EQ(second.Params().getItems(i)->FHasValue, first.Params().getItems(i)->FHasValue) << i;
  }
  // a="" reads back as a present, empty value, so the default "missing" is not returned.
  EXPECT_EQ(second.AsString(u"a", u"missing"), u"");
  EXPECT_EQ(second.AsString(u"c", u""), u"x=y");
}

// An argv element holding '=' is written as name=value with the value encoded, so a=b=c becomes
// a="b=c"; an element that is only "=" and the first element /x=y/prog are quoted whole and read
// back as bare words.
TEST(CommandLine, RebuiltFromArgv) {
  struct Case {
    std::vector<String> argv;
    String text;
    std::vector<Param> params;
  };
  const Case cases[] = {
      {{u"/opt/q/menu", u"fileSystem=local", u"doUpdate=0"},
       u"/opt/q/menu fileSystem=local doUpdate=0",
       {Bare(u"/opt/q/menu"), Pair(u"fileSystem", u"local"), Pair(u"doUpdate", u"0")}},
      {{u"/opt/my apps/menu", u"/oldload", u"D:\\Setup Files\\"},
       u"\"/opt/my apps/menu\" /oldload \"D:\\Setup Files\\\"",
       {Bare(u"/opt/my apps/menu"), Bare(u"/oldload"), Bare(u"D:\\Setup Files\\")}},
      {{u"Tolvane", u"runas", u"zipFile=/tmp/u p.zip", u"destDir=/opt/q", u"embedded=fileSystem"},
       u"Tolvane runas zipFile=\"/tmp/u p.zip\" destDir=/opt/q embedded=fileSystem",
       {Bare(u"Tolvane"), Bare(u"runas"), Pair(u"zipFile", u"/tmp/u p.zip"), Pair(u"destDir", u"/opt/q"),
        Pair(u"embedded", u"fileSystem")}},
      {{u"p", u"a=b=c", u"=", u"x=", u"it's"},
       u"p a=\"b=c\" \"=\" x=\"\" \"it's\"",
       {Bare(u"p"), Pair(u"a", u"b=c"), Bare(u"="), Pair(u"x", u""), Bare(u"it's")}},
      {{u"/x=y/prog", u"k=v"}, u"\"/x=y/prog\" k=v", {Bare(u"/x=y/prog"), Pair(u"k", u"v")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildCommandLine(c.argv), c.text);
    // The built text must also parse back into the same elements, with name=value elements split
    // into pairs.
    EXPECT_EQ(Parse(BuildCommandLine(c.argv)), c.params) << UnicodeToUtf8(c.text);
  }
}

TEST(CommandLine, ProcessWideParserUsesTheHandedArguments) {
  // What is handed stays for the process: afterwards the running program's
  // own arguments are handed, which later tests of this process read.
  const std::vector<String> own = ProcessArguments();
  // Restores the saved arguments when the test ends, even after a failed assertion; utf8 must
  // outlive argv, because argv holds pointers into its strings.
  struct HandOwnBack {
    const std::vector<String>& own;
    ~HandOwnBack() {
      std::vector<std::string> utf8;
      for (const String& a : own) utf8.push_back(UnicodeToUtf8(a));
      std::vector<const char*> argv;
      for (const std::string& a : utf8) argv.push_back(a.c_str());
      SetProcessArguments(static_cast<int>(argv.size()), argv.data());
    }
  } handBack{own};
  const char* argv[] = {"/opt/q/menu", "fileSystem=local", "vorschlagCheckFileName=/tmp/a b.txt", "flag"};
  // The value with a blank arrives as one argument and is read back whole, so the process-wide
  // parser keeps it together.
  SetProcessArguments(4, argv);
  EXPECT_EQ(ProcessArguments().size(), 4u);
  cQELCommandLineV2& cl = cQELCommandLineV2::getInstance();
  // getInstance returns the same object on each call.
  EXPECT_EQ(&cl, &cQELCommandLineV2::getInstance());
  EXPECT_EQ(cl.AsString(u"fileSystem", u""), u"local");
  EXPECT_EQ(cl.AsString(u"vorschlagCheckFileName", u""), u"/tmp/a b.txt");
  EXPECT_EQ(cl.Params().getItems(0)->FName, u"/opt/q/menu");
  EXPECT_EQ(cl.Params().Count(), 4);
}

TEST(CommandLine, WithoutHandedArgumentsTheRunningProgramsAreRead) {
  // The test program itself: its first argument is its own path.
  const std::vector<String> args = ProcessArguments();
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0].find(u"core_tests"), String::npos);
  // The parser built this way reads ProcessArguments, whose first entry is this test program's own
  // path.
  cQELCommandLineV2 cl(false);
  EXPECT_EQ(cl.Params().getItems(0)->FName, args[0]);
}
