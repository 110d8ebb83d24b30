// The menu description file: entry lines, property lines, encodings and line
// ends, and the queries of the entry list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/streams/TStream.h"
#include "core/text/codec.h"
#include "core/textfiles/TEncoding.h"
#include "menu/loader/DataLoaderError.h"
#include "menu/loader/DataLoaderOptions.h"
#include "menu/model/cMenuList.h"
#include "tests/menu/model/support/menu_loader.h"
#include "tests/testsupport/peak_memory.h"
#include "tests/testsupport/sanitizer.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// Fills a memory stream with the bytes and reads the list from it.
void LoadBytes(cMenuList& list, const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Rewinds after writing, since LoadFromStream reads from the current position.
  stream.SetPosition(0);
  list.LoadFromStream(stream);
}

// Prepends the UTF-8 preamble so the bytes carry their encoding mark.
void LoadText(cMenuList& list, const String& text) { LoadBytes(list, TEncoding::UTF8()->GetPreamble() + UnicodeToUtf8(text)); }

// The entry of one line.
std::unique_ptr<cMenuItem> Line(const String& line) { return cMenuItem::FileCreate(line); }

// A line whose field n (1-based) is the text, the others empty.
String LineWithField(int n, const String& value) {
  String line;
  // n-1 tabs, then the value: n=3 and "x" give "\t\tx", so the value lands in the third
  // tab-separated field.
  for (int i = 1; i < n; ++i) line += u'\t';
  return line + value;
}

// Every field of an entry, for comparing whole entries.
std::vector<String> Fields(const cMenuItem& m) {
  // Integers and flags are turned into text so one vector holds all eighteen fields, and a
  // mismatch prints the differing field.
  auto num = [](int32_t v) { return Utf8ToUnicode(std::to_string(v)); };
  return {num(m.FId),     num(m.FParId),  m.FdTxt,         m.FfTxt,          m.FiTxt,
          m.FProgName,    m.FBitmap,      num(m.FListBox), num(m.FGerman),   num(m.FFrench),
          num(m.FItal),   num(m.FJump),   m.FNewsD,        m.FNewsF,         m.FNewsI,
          m.FKvTarJahr,   num(m.FIdxDefinition),           num(m.FIsNewInstallation)};
}

std::vector<std::vector<String>> AllFields(const cMenuList& list) {
  std::vector<std::vector<String>> all;
  for (int32_t i = 0; i < list.Count(); ++i) all.push_back(Fields(*list.GetItem(i)));
  return all;
}

}  // namespace

TEST(MenuDescription, EntryLineFields) {
  // Twenty tab fields: the first eighteen fill the members in order and the last two are dropped;
  // field 16 "7" becomes "07".
  auto m = Line(u"12\t-1\tBuchhaltung\tComptabilit\u00E9\tContabilit\u00E0\tBUCH\\SETUP.EXE /s\tbuch.bmp\t1\t1\t0\t1\t"
                u"7\tnews_d.txt\tnews_f.txt\tnews_i.txt\t7\t5\t1\tignored\tmore");
  EXPECT_EQ(m->FId, 12);
  EXPECT_EQ(m->FParId, -1);
  EXPECT_EQ(m->FdTxt, u"Buchhaltung");
  EXPECT_EQ(m->FfTxt, u"Comptabilit\u00E9");
  EXPECT_EQ(m->FiTxt, u"Contabilit\u00E0");
  EXPECT_EQ(m->FProgName, u"BUCH\\SETUP.EXE /s");
  EXPECT_EQ(m->FBitmap, u"buch.bmp");
  EXPECT_TRUE(m->FListBox);
  EXPECT_TRUE(m->FGerman);
  EXPECT_FALSE(m->FFrench);
  EXPECT_TRUE(m->FItal);
  EXPECT_EQ(m->FJump, 7);
  EXPECT_EQ(m->FNewsD, u"news_d.txt");
  EXPECT_EQ(m->FNewsF, u"news_f.txt");
  EXPECT_EQ(m->FNewsI, u"news_i.txt");
  EXPECT_EQ(m->FKvTarJahr, u"07");
  EXPECT_EQ(m->FIdxDefinition, 5);
  EXPECT_TRUE(m->FIsNewInstallation);
  // Field 18 is 1 here, so this entry is no update; q below, with field 18 missing, is one.
  EXPECT_FALSE(m->isUpdate());

  // Fields are not trimmed or unquoted; missing fields are empty.
  auto q = Line(u"3\t1\t \"Text\" ");
  EXPECT_EQ(q->FdTxt, u" \"Text\" ");
  EXPECT_EQ(q->FProgName, u"");
  EXPECT_EQ(q->FKvTarJahr, u"");
  EXPECT_TRUE(q->isUpdate());
}

TEST(MenuDescription, LenientIntegersOfIdParentAndJump) {
  struct Case {
    const char16_t* text;
    int32_t value;
  };
  // Each text is tried as id, parent id and jump (fields 1, 2 and 12). The rows fix the lenient
  // rule: leading spaces and a sign are accepted, and reading stops at the first non-digit ("12x"
  // gives 12). "0x", "$", "x" and "X" start hex, but "0X" does not. "$FFFFFFFF" wraps to -1, and
  // digits stop before the value would overflow ("99999999999" gives 999999999, "$123456789" gives
  // 0x12345678).
  const Case cases[] = {
      {u"", 0},          {u"12", 12},         {u"12x", 12},        {u"  7", 7},
      {u"-3", -3},       {u"+4", 4},          {u"-", 0},           {u"x", 0},
      {u"0x1F", 31},     {u"$1f", 31},        {u"x1F", 31},        {u"X10", 16},
      {u"-$10", -16},    {u"$FFFFFFFF", -1},  {u"0X1F", 0},        {u"abc", 0},
      {u"1 2", 1},       {u"2147483647", 2147483647},              {u"-2147483648", INT32_MIN},
      {u"99999999999", 999999999},            {u"$123456789", 0x12345678},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8(c.text));
    EXPECT_EQ(Line(LineWithField(1, c.text))->FId, c.value);
    EXPECT_EQ(Line(LineWithField(2, c.text))->FParId, c.value);
    EXPECT_EQ(Line(LineWithField(12, c.text))->FJump, c.value);
  }
}

TEST(MenuDescription, StrictFieldsFlagsAndTariffYear) {
  // Field 17: a whole integer or 0.
  EXPECT_EQ(Line(LineWithField(17, u"12x"))->FIdxDefinition, 0);
  EXPECT_EQ(Line(LineWithField(17, u"12"))->FIdxDefinition, 12);
  EXPECT_EQ(Line(LineWithField(17, u"$10"))->FIdxDefinition, 16);
  EXPECT_EQ(Line(LineWithField(17, u"-4"))->FIdxDefinition, -4);
  // Field 18: true only for the integer 1.
  for (const char16_t* t : {u"1", u" 1", u"$1", u"01"}) EXPECT_TRUE(Line(LineWithField(18, t))->FIsNewInstallation) << UnicodeToUtf8(t);
  for (const char16_t* t : {u"", u"2", u"1x", u"-1", u"257"}) EXPECT_FALSE(Line(LineWithField(18, t))->FIsNewInstallation) << UnicodeToUtf8(t);
  // Flags: the low eight bits of a whole integer.
  struct Flag {
    const char16_t* text;
    bool set;
  };
  // 257 is 0x101, low byte 1, so set; 256 and $100 have low byte 0; -1 has low byte 0xFF, so set;
  // "1x" is not a whole integer, so clear.
  for (const Flag& f : {Flag{u"1", true}, Flag{u"256", false}, Flag{u"257", true}, Flag{u"-1", true},
                        Flag{u"0", false}, Flag{u"1x", false}, Flag{u"", false}, Flag{u"$100", false}}) {
    SCOPED_TRACE(UnicodeToUtf8(f.text));
    EXPECT_EQ(Line(LineWithField(8, f.text))->FListBox, f.set);
    EXPECT_EQ(Line(LineWithField(9, f.text))->FGerman, f.set);
    EXPECT_EQ(Line(LineWithField(10, f.text))->FFrench, f.set);
    EXPECT_EQ(Line(LineWithField(11, f.text))->FItal, f.set);
  }
  // Field 16: padded to two characters, an empty one stays empty.
  EXPECT_EQ(Line(LineWithField(16, u"7"))->FKvTarJahr, u"07");
  EXPECT_EQ(Line(LineWithField(16, u"23"))->FKvTarJahr, u"23");
  // Padding only lengthens; a three-character year is kept as is.
  EXPECT_EQ(Line(LineWithField(16, u"123"))->FKvTarJahr, u"123");
  EXPECT_EQ(Line(LineWithField(16, u""))->FKvTarJahr, u"");
}

TEST(MenuDescription, PropertyLinesAndEmptyLines) {
  cMenuList list;
  // One PRP- line holds two pairs. Values end at a space unless quoted, so a is "b" and c is "x
  // y"; property values are unquoted, unlike entry fields.
  LoadText(list, u"PRP-a=b c= \"x y\"\r\nPRP-\r\n\r\n5\t-1\tF\u00FCnf\r\n");
  // "PRP-a=b" is a property line; "PRP-" alone and the empty line are entries.
  EXPECT_EQ(list.FJavaProperties.GetValue(u"a"), u"b");
  EXPECT_EQ(list.FJavaProperties.GetValue(u"c"), u"x y");
  // The three entries are the bare "PRP-" line, the empty line and the Fünf line; the first two
  // parse with id 0 and no language flag.
  ASSERT_EQ(list.Count(), 3);
  for (int32_t i = 0; i < 2; ++i) {
    const cMenuItem* e = list.GetItem(i);
    EXPECT_EQ(e->FId, 0);
    EXPECT_EQ(e->FParId, 0);
    EXPECT_EQ(e->FdTxt, u"");
    EXPECT_FALSE(e->FGerman || e->FFrench || e->FItal || e->FListBox);
    EXPECT_FALSE(e->shouldShowMenu(-1, true, true, true));
  }
  EXPECT_EQ(list.GetItem(2)->FdTxt, u"F\u00FCnf");
  // The Fünf entry under -1 sets no German flag, so no entry at that level offers language 1.
  EXPECT_FALSE(list.HasLang(-1, 1));

  // Reading again starts from scratch.
  LoadText(list, u"PRP-z=1\n");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.FJavaProperties.Count(), 1);
  EXPECT_EQ(list.FMaxId, 0);
}

TEST(MenuDescription, SortedByIdAndMaxIdOverIdsAndJumps) {
  cMenuList list;
  // Entry 10 has 55 in field 12 (its jump), so FMaxId takes jumps into account as well as ids.
  LoadText(list, u"30\t-1\tC\n10\t-1\tA\t\t\t\t\t\t1\t\t\t55\n20\t-1\tB\n");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(0)->FdTxt, u"A");
  EXPECT_EQ(list.GetItem(1)->FdTxt, u"B");
  EXPECT_EQ(list.GetItem(2)->FdTxt, u"C");
  EXPECT_EQ(list.FMaxId, 55);  // the jump number of entry 10
  // A single id of -5 leaves FMaxId at 0.
  LoadText(list, u"-5\t-1\n");
  EXPECT_EQ(list.FMaxId, 0);
  LoadText(list, u"");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.FMaxId, 0);
}

TEST(MenuDescription, EveryEncodingAndLineEndGivesTheSameEntries) {
  const std::vector<String> lines = {
      u"PRP-version=3",
      u"1\t-1\tProgramme \u00FCbersicht\tProgrammes\tProgrammi\t\tprog.bmp\t0\t1\t1\t1",
      u"",
      u"2\t1\tBuchf\u00FChrung \u20AC\tComptabilit\u00E9\t\tBUCH\\SETUP.EXE\t\t0\t1\t1\t0\t0\t\t\t\t7\t4\t1",
      u"3\t1\tHilfe\t\t\tBUCH?.HLP/20\t\t1\t1\t0\t0\t9",
  };
  // The reference is read from UTF-8 with CRLF; every other encoding and line end must give the
  // same entries field for field.
  cMenuList reference;
  {
    String text;
    for (const String& l : lines) text += l + u"\r\n";
    LoadText(reference, text);
  }
  ASSERT_EQ(reference.Count(), 4);
  EXPECT_EQ(reference.GetItem(2)->FdTxt, u"Buchf\u00FChrung \u20AC");
  EXPECT_EQ(reference.FJavaProperties.GetValue(u"version"), u"3");

  struct Encoding {
    const char* name;
    const TEncoding* encoding;
  };
  // Every character of the lines (ü, é, €) exists in Windows-1252, so the ANSI form keeps the text
  // whole.
  const Encoding encodings[] = {{"UTF-8", TEncoding::UTF8()},
                                {"UTF-16LE", TEncoding::Unicode()},
                                {"UTF-16BE", TEncoding::BigEndianUnicode()},
                                {"Windows-1252", TEncoding::ANSI()}};
  for (const Encoding& enc : encodings) {
    for (const char16_t* end : {u"\r\n", u"\n", u"\r"}) {
      for (bool endAfterLast : {true, false}) {
        String text;
        // With endAfterLast false, the last line has no line end and must still be read as an
        // entry.
        for (size_t i = 0; i < lines.size(); ++i)
          if (i + 1 < lines.size() || endAfterLast) text += lines[i] + end;
          else text += lines[i];
        SCOPED_TRACE(std::string(enc.name) + " line end " + std::to_string(String(end).size()) +
                     (endAfterLast ? " with" : " without") + " a last line end");
        cMenuList list;
        LoadBytes(list, enc.encoding->GetPreamble() + enc.encoding->GetBytes(text));
        EXPECT_EQ(AllFields(list), AllFields(reference));
        // 9 is the jump (field 12) of entry 3 and is above every id.
        EXPECT_EQ(list.FMaxId, 9);
        EXPECT_EQ(list.FJavaProperties.GetValue(u"version"), u"3");
      }
    }
  }
}

TEST(MenuDescription, MixedLineEndsInOneFile) {
  cMenuList list;
  // No preamble. Each \r, \n and \r\n ends one line: A, B and C, then "\r" and "\r\n" give two
  // empty lines, then D. The empty lines sort first with id 0, which is why A is item 2.
  LoadBytes(list, "1\t-1\tA\r2\t-1\tB\n3\t-1\tC\r\n\r\r\n4\t-1\tD");
  ASSERT_EQ(list.Count(), 6);  // 1, 2, 3, two empty lines, 4
  EXPECT_EQ(list.GetItem(0)->FId, 0);
  EXPECT_EQ(list.GetItem(1)->FId, 0);
  EXPECT_EQ(list.GetItem(2)->FdTxt, u"A");
  EXPECT_EQ(list.GetItem(5)->FdTxt, u"D");
}

TEST(MenuDescription, KindsOfEntries) {
  cMenuList list;
  LoadText(list,
           u"1\t-1\tParent\t\t\tx\n"
           u"2\t1\tJump\t\t\t12\n"
           u"3\t1\tZero\t\t\t0\n"
           u"4\t1\tNegative\t\t\t-3\n"
           u"5\t1\tHelp\t\t\tSetup/Hilfe?.hlp\n"
           u"6\t1\tHelp upper\t\t\tBUCH.HLP\n"
           u"7\t1\tNothing\n"
           u"8\t1\tProgram\t\t\tSETUP\\SETUP.EXE\n");
  // "x" on an entry that has children makes it a parent; a positive number is a jump; 0 and -3
  // count as programs; both .hlp names are help; an empty FProgName is none.
  const cMIProgType expected[] = {miParent, miJump, miProgram, miProgram, miHelp, miHelp, miNone, miProgram};
  ASSERT_EQ(list.Count(), 8);
  for (int32_t i = 0; i < list.Count(); ++i)
    EXPECT_EQ(list.TypeOfProg(list.GetItem(i)), expected[i]) << UnicodeToUtf8(list.GetItem(i)->FdTxt);
  EXPECT_EQ(list.GetItem(1)->ProgNameAsInt(), 12);
  // The non-jump numbers 0 and -3 both give -1.
  EXPECT_EQ(list.GetItem(2)->ProgNameAsInt(), -1);
  EXPECT_EQ(list.GetItem(3)->ProgNameAsInt(), -1);
  EXPECT_TRUE(list.IsParent(1));
  EXPECT_FALSE(list.IsParent(2));

  // The parent rule looks only at the list asked: without its child, entry 1
  // is no parent (its FProgName "x" makes it a program).
  cMenuList alone;
  alone.Add(new cMenuItem(list.GetItem(0)));
  EXPECT_EQ(alone.TypeOfProg(alone.GetItem(0)), miProgram);
}

TEST(MenuDescription, Jumps) {
  cMenuList list;
  LoadText(list,
           u"40\t-1\tLater target\t\t\t\t\t\t\t\t\t12\n"
           u"30\t-1\tTarget\t\t\t\t\t\t\t\t\t12\n"
           u"10\t-1\tJumper\t\t\t12\n"
           u"11\t-1\tNowhere\t\t\t13\n"
           u"12\t-1\tNot a jump\t\t\tPROG.EXE\n");
  // Entries 40 and 30 both have jump 12; sorting by id puts 30 first, and the first match is
  // returned.
  EXPECT_EQ(list.GetIdOfJump(12), 30);  // the first in id order
  EXPECT_EQ(list.GetIdOfJump(13), -1);
  // Item 0 is id 10 after sorting; its FProgName "12" is looked up as a jump number.
  const cMenuItem* target = list.findJumpItem(list.GetItem(0));
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->FdTxt, u"Target");
  EXPECT_EQ(list.findJumpItem(list.GetItem(1)), nullptr);  // no entry has jump 13
  EXPECT_EQ(list.findJumpItem(list.GetItem(2)), nullptr);  // no jump at all

  // An entry with id -1 is found as a jump target like any other.
  cMenuList odd;
  // The lines sort as -1 then 2, so item 1 is the jumper whose FProgName 4 matches the jump of id
  // -1.
  LoadText(odd, u"-1\t5\tOdd target\t\t\t\t\t\t\t\t\t4\n2\t5\tJumper\t\t\t4\n");
  ASSERT_NE(odd.findJumpItem(odd.GetItem(1)), nullptr);
  EXPECT_EQ(odd.findJumpItem(odd.GetItem(1))->FdTxt, u"Odd target");
}

TEST(MenuDescription, TextsLanguagesAndSetupFile) {
  auto m = Line(u"1\t-1\tDeutsch\t\tItaliano\tSETUP\\SETUP.EXE\t\t0\t0\t1\t0\t0\tnd\t\tni");
  EXPECT_EQ(m->MenuText(1), u"Deutsch");
  EXPECT_EQ(m->MenuText(2), u"Deutsch");  // empty French caption: German
  EXPECT_EQ(m->MenuText(3), u"Italiano");
  EXPECT_EQ(m->MenuText(7), u"Deutsch");
  EXPECT_EQ(m->NewsOfSprache(1), u"nd");
  EXPECT_EQ(m->NewsOfSprache(2), u"");  // no fallback for news
  EXPECT_EQ(m->NewsOfSprache(3), u"ni");
  EXPECT_EQ(m->NewsOfSprache(9), u"nd");

  // The three flags stand for German, French and Italian. This entry sets only French, so it shows
  // whenever French is asked for; parent 0 does not match its parent -1.
  EXPECT_FALSE(m->shouldShowMenu(-1, true, false, true));
  EXPECT_TRUE(m->shouldShowMenu(-1, false, true, false));
  EXPECT_TRUE(m->shouldShowMenu(-1, true, true, true));
  EXPECT_FALSE(m->shouldShowMenu(0, true, true, true));

  // A trailing backslash on the folder is not doubled, and an empty folder leaves the name
  // relative.
  EXPECT_EQ(m->getSetupFile(u"C:\\MENU"), u"C:\\MENU\\SETUP\\SETUP.EXE");
  EXPECT_EQ(m->getSetupFile(u"C:\\MENU\\"), u"C:\\MENU\\SETUP\\SETUP.EXE");
  EXPECT_EQ(m->getSetupFile(u""), u"SETUP\\SETUP.EXE");
  m->FProgName = u"\\SETUP.EXE";
  EXPECT_EQ(m->getSetupFile(u"C:\\MENU\\"), u"C:\\MENU\\SETUP.EXE");

  cMenuItem copy(m.get());
  EXPECT_EQ(Fields(copy), Fields(*m));
  // compare orders by FId: 0 against 1 gives -1, and the reverse gives 1.
  EXPECT_EQ(copy.compare(m.get()), 0);
  copy.FId = 0;
  EXPECT_EQ(copy.compare(m.get()), -1);
  EXPECT_EQ(m->compare(&copy), 1);
}

TEST(MenuDescription, HasLangByLevel) {
  cMenuList list;
  // Entry 1 (parent -1) sets German; entries 2 and 3 (parent 1) set French and Italian. HasLang
  // looks only at the entries of the parent asked.
  LoadText(list, u"1\t-1\tA\t\t\t\t\t0\t1\t0\t0\n2\t1\tB\t\t\t\t\t0\t0\t1\t0\n3\t1\tC\t\t\t\t\t0\t0\t0\t1\n");
  EXPECT_TRUE(list.HasLang(-1, 1));
  EXPECT_TRUE(list.HasLang(-1, 9));  // any other number: German
  EXPECT_FALSE(list.HasLang(-1, 2));
  EXPECT_FALSE(list.HasLang(-1, 3));
  EXPECT_FALSE(list.HasLang(1, 1));
  EXPECT_TRUE(list.HasLang(1, 2));
  EXPECT_TRUE(list.HasLang(1, 3));
}

TEST(MenuDescription, HelpCalls) {
  qeltest::TempDir dir;
  std::filesystem::create_directories(dir.file("HELP"));
  qeltest::WriteFileBytes(dir.file("HELP/BUCHF.HLP"), "f");
  qeltest::WriteFileBytes(dir.file("HELP/BUCHD.HLP"), "d");
  const String prog = Utf8ToUnicode(dir.path());
  struct Case {
    const char16_t* progName;
    int32_t language;
    const char16_t* file;
    int32_t command;
    int32_t id;
  };
  // The '?' in the file part becomes the language letter (1 d, 2 f, 3 i), and the file is looked
  // up in prog's HELP folder, falling back to the German name. A number after '/' (decimal or '$'
  // hex) gives command 1 with that id; otherwise command 3 with id 0. The file name comes back
  // lower-case.
  const Case cases[] = {
      {u"BUCH?.HLP/20", 2, u"buchf.hlp", 1, 20},  // found as BUCHF.HLP
      {u"BUCH?.HLP/20", 1, u"buchd.hlp", 1, 20},
      {u"BUCH?.HLP/20", 3, u"buchd.hlp", 1, 20},  // no BUCHI.HLP: German
      {u"BUCH?.HLP/x2", 2, u"buchf.hlp", 3, 0},
      {u"BUCH?.HLP", 2, u"buchf.hlp", 3, 0},
      {u"BUCH?.HLP/$10", 1, u"buchd.hlp", 1, 16},
      {u"Setup/Hilfe?.hlp", 2, u"setup", 3, 0},  // the file part is before the "/"
      {u"OTHER?.HLP", 2, u"otherd.hlp", 3, 0},    // neither exists: the German name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8(c.progName) + " language " + std::to_string(c.language));
    cMenuItem m;
    m.FProgName = c.progName;
    int32_t id = -7, command = -7;
    String file;
    // The program folder is passed explicitly here; the block below leaves it out.
    ASSERT_TRUE(m.HlpStartPara(c.language, u"HELP", id, command, file, prog));
    EXPECT_EQ(file, c.file);
    EXPECT_EQ(command, c.command);
    EXPECT_EQ(id, c.id);
  }
  {
    // Without a folder named: the program folder of the loader's options.
    menutest::ScopedMenuLoader loader(dir.path(), dir.path());
    cMenuItem m;
    m.FProgName = u"BUCH?.HLP";
    int32_t id = -7, command = -7;
    String file;
    ASSERT_TRUE(m.HlpStartPara(2, u"HELP", id, command, file));
    EXPECT_EQ(file, u"buchf.hlp");
    // No NOHELP folder exists, so the French file is not found and the German name is returned.
    ASSERT_TRUE(m.HlpStartPara(2, u"NOHELP", id, command, file));
    EXPECT_EQ(file, u"buchd.hlp");
  }
  cMenuItem program;
  program.FProgName = u"SETUP.EXE";
  int32_t id = -7, command = -7;
  String file = u"unchanged";
  // SETUP.EXE has no help form: the call returns false and leaves file and id as they were.
  EXPECT_FALSE(program.HlpStartPara(2, u"HELP", id, command, file, prog));
  EXPECT_EQ(file, u"unchanged");
  EXPECT_EQ(id, -7);
}

TEST(MenuDescription, LoadFromFileGoesThroughTheLoader) {
  qeltest::ScopedPlatformRoot root;
  qeltest::TempDir dir;
  for (const char* folder : {"prog/MENUDATA", "server/MENUDATA", "work/MENUDATA"})
    std::filesystem::create_directories(dir.file(folder));
  // Three copies with different texts show which folder each read came from.
  qeltest::WriteFileBytes(dir.file("prog/MENUDATA/QELFOLIO.TXT"), "1\t-1\tim Programmordner\r\n");
  qeltest::WriteFileBytes(dir.file("server/MENUDATA/QELFOLIO.TXT"), "1\t-1\tvom Server\r\n2\t-1\tB\r\n");
  qeltest::WriteFileBytes(dir.file("work/MENUDATA/QELFOLIO.TXT"), "1\t-1\tim Arbeitsordner\r\n");

  cMenuList list;
  {
    // Without a loader nothing is read.
    EXPECT_THROW(list.LoadFromFile(u"MENUDATA\\QELFOLIO.TXT"), EDataLoaderError);
  }
  menutest::ScopedMenuLoader loader(dir.file("prog"), dir.file("server"));
  menutest::ScopedWorkingFolder work(dir.file("work"));

  // A name under the program folder comes from the loader's source.
  list.LoadFromFile(Utf8ToUnicode(dir.file("prog")) + u"\\MENUDATA\\QELFOLIO.TXT");
  // Two entries and "vom Server" show that the server copy was read, not the one in prog.
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItem(0)->FdTxt, u"vom Server");
  // A relative name is read from the working folder, never fetched.
  list.LoadFromFile(u"MENUDATA\\QELFOLIO.TXT");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->FdTxt, u"im Arbeitsordner");

  // A file the loader cannot fetch raises and leaves the list as it was.
  EXPECT_THROW(list.LoadFromFile(Utf8ToUnicode(dir.file("prog")) + u"\\MENUDATA\\MISSING.TXT"), std::exception);
  EXPECT_THROW(list.LoadFromFile(u"MENUDATA\\MISSING.TXT"), std::exception);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->FdTxt, u"im Arbeitsordner");
}

// The description is read one line at a time: a large file whose lines
// carry much text that no field keeps (after field 18) takes memory for its
// entries only, not for the whole text (read into memory and decoded, it
// would take several times the file's size).
TEST(MenuDescription, ALargeFileIsReadLineByLine) {
  constexpr int kLines = 2048;
  const std::string padding(16384, 'x');
  // Each line holds id, parent -1, the text, empty fields up to 18, then a 16384-byte field 19;
  // 2048 lines make about 32 MiB.
  std::string line = "\t-1\tEintrag";
  for (int field = 4; field <= 18; ++field) line += "\t";
  line += "\t" + padding + "\r\n";
  qeltest::ScopedPlatformRoot root;
  qeltest::TempDir dir;
  std::filesystem::create_directories(dir.file("prog/MENUDATA"));
  {
    std::ofstream out(dir.file("prog/MENUDATA/QELFOLIO.TXT"), std::ios::binary);
    for (int id = 1; id <= kLines; ++id) out << id << line;
  }
  const int64_t fileSize = static_cast<int64_t>(std::filesystem::file_size(dir.file("prog/MENUDATA/QELFOLIO.TXT")));
  menutest::ScopedMenuLoader loader(dir.file("prog"), dir.file("prog"));
  // Twice the file size keeps the file within the loader's list limit, so the read is not refused.
  cDataLoaderOptions::getInstance().FMaxListBytes = 2 * fileSize;  // within the limit

  cMenuList list;
  // Growth is measured from here, after the file was written and the loader set up.
  const qeltest::PeakMemoryGrowth growth;
  list.LoadFromFile(Utf8ToUnicode(dir.file("prog")) + u"\\MENUDATA\\QELFOLIO.TXT");
  const int64_t grown = growth.bytes();
  ASSERT_EQ(list.Count(), kLines);
  EXPECT_EQ(list.GetItem(kLines - 1)->FId, kLines);
  EXPECT_EQ(list.GetItem(kLines - 1)->FdTxt, u"Eintrag");
  if (qeltest::kAddressSanitizer)
    GTEST_SKIP() << "the memory bound: AddressSanitizer keeps freed blocks in quarantine, so every line read "
                    "stays in the peak";
  ASSERT_GE(grown, 0) << "the kernel tells no peak memory";
  // A quarter of the file leaves room for the entries and a line buffer, but not for the whole
  // file in memory.
  EXPECT_LT(grown, fileSize / 4) << "bytes grown";
}
