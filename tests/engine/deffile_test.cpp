// The definition file reader: the text rules (line ends, Ctrl-Z, TAB,
// columns) and the value rules, as a table of files and their outcome.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data/DefFile.h"
#include "engine/keys/KeyDescriptor.h"

namespace {

// 65 lines of a valid definition: key 1 "0,10,A", key 2 "10,4,N", record
// length 100, two keys, file number 7, kind I, version 3.
std::vector<std::string> ValidLines() {
  std::vector<std::string> lines;
  lines.push_back("0,10,A,Name");
  lines.push_back("10,4,N,Nummer");
  // Unused key slots are filled as "0,0,A", so the file still has its full 60 key lines.
  for (int k = 3; k <= 60; ++k) lines.push_back("0,0,A");
  lines.push_back("100,Recordl\xE4nge");
  lines.push_back("2,Anz. verwendete Keys");
  lines.push_back("7,Filenummer");
  lines.push_back("I,Dateityp");
  lines.push_back("3,Fileversion");
  return lines;
}

std::string Join(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

// line is 1-based here (61 is the record length), while Edited takes 0-based indexes (60 is the
// same line).
std::string With(int line, const std::string& content) {
  std::vector<std::string> lines = ValidLines();
  lines[static_cast<size_t>(line - 1)] = content;
  return Join(lines);
}

// The valid file with lines (0-based) replaced.
std::string Edited(const std::vector<std::pair<size_t, std::string>>& edits) {
  std::vector<std::string> lines = ValidLines();
  for (const auto& [i, text] : edits) lines[i] = text;
  return Join(lines);
}

std::string FirstLines(size_t n) {
  std::vector<std::string> lines = ValidLines();
  lines.resize(n);
  return Join(lines);
}

// The defaults are the values of ValidLines, so a case states only the results that differ from
// them.
struct Case {
  const char* what;
  std::string text;
  bool valid;
  int32_t rec_len = 100;
  int32_t version = 3;
  uint8_t kind2 = kaNumerisch;  // the kind of key 2 when valid
  uint8_t file_type = 'I';
};

std::vector<Case> Cases() {
  std::vector<std::string> lf = ValidLines();
  return {
      {"the valid file", Join(ValidLines()), true},
      {"60 key lines and nothing after them", FirstLines(60), false},
      {"60 key lines and an empty line 61", FirstLines(60) + "\r\n", false},
      {"record length 2048 with comment", With(61, "2048,Recordl\xE4nge"), true, 2048},
      {"record length without a comma", With(61, "2048"), false},
      {"record length 0", With(61, "0,Recordl\xE4nge"), false},
      {"record length letters", With(61, "abc,x"), false},
      {"key kind lower-case n", With(2, "10,4,n"), false},
      {"key kind ' G ' with a comment", With(2, "10,4, G ,comment"), true, 100, 3, kaAlphaGross},
      {"key kind X", With(2, "10,4,X"), false},
      {"key line without a kind", With(2, "10,4"), false},
      {"key line with an empty kind", With(2, "10,4,  "), false},
      {"key offset not a number", With(2, "x,4,N"), false},
      {"blanks around the numbers", With(2, " 10 , 4 ,N"), true},
      {"an unused key line that does not parse", With(40, "0,zero,A"), false},
      {"version letters", With(65, "abc,Fileversion"), true, 100, 1},
      {"version 0", With(65, "0,Fileversion"), true, 100, 1},
      {"version without a comma", With(65, "5"), true, 100, 1},
      {"no line 65", FirstLines(64), true, 100, 1},
      {"no line 64", FirstLines(63), false},
      {"LF line ends make one line", Join(lf, "\n"), false},
      {"lone CR line ends", Join(lf, "\r"), true},
      {"Ctrl-Z ends the file before line 61", FirstLines(60) + "\x1A" + "100,x\r\n2,x\r\n7,x\r\nI,x\r\n", false},
      {"Ctrl-Z after the last line", Join(ValidLines()) + "\x1A" + "garbage", true},
      {"no line end after line 65", Join(ValidLines()).substr(0, Join(ValidLines()).size() - 2), true},
      {"a TAB before the kind", With(2, "10,4,\tN"), true},
      {"a TAB inside a number", With(2, "1\t0,4,N"), false},
      {"kind letter lower-case i", With(64, "i,Dateityp"), true},
      {"kind letter V", With(64, "V,Dateityp"), true, 100, 3, kaNumerisch, 'V'},
      {"kind letter X is refused", With(64, "X,Dateityp"), false},
      {"empty kind line", With(64, ""), false},
      // Values that do not fit the index header.
      {"keys used 0", With(62, "0,Anz"), false},
      {"keys used 61", With(62, "61,Anz"), false},
      {"keys used negative", With(62, "-1,Anz"), false},
      {"file number 0", With(63, "0,Filenummer"), false},
      {"negative record length", With(61, "-100,x"), false},
      {"used key of length 0", With(2, "10,0,N"), false},
      {"used key of length 256", With(2, "10,256,N"), false},
      {"used key offset 65536", With(2, "65536,4,N"), false},
      {"used key beyond the record", With(2, "98,4,N"), false},
      {"used key ending at the record's end", With(2, "96,4,N"), true},
      {"negative key offset", With(2, "-1,4,N"), false},
      {"number beyond 32 bits", With(63, "4294967296,Filenummer"), false},
      {"V record length 3", Edited({{0, "0,1,A"}, {1, "1,1,N"}, {60, "3,x"}, {63, "V,x"}}), false},
      {"V record length 65536", Edited({{60, "65536,x"}, {63, "W,x"}}), false},
      {"V record length 65535", Edited({{60, "65535,x"}, {63, "W,x"}}), true, 65535, 3, kaNumerisch, 'W'},
      {"I record length 65536", With(61, "65536,x"), true, 65536},
  };
}

}  // namespace

TEST(DefFileTest, TheReaderFollowsTheRulesOfTheFormat) {
  for (const Case& c : Cases()) {
    DefFileValues v;
    AnsiString why;
    // why receives the parser's reason, which is printed only when the outcome differs from the
    // expectation.
    bool ok = ParseDefFile(c.text, &v, &why);
    EXPECT_EQ(ok, c.valid) << c.what << " (" << why << ")";
    // Values are compared only for files that are valid and were expected to be valid.
    if (!ok || !c.valid) continue;
    EXPECT_EQ(v.rec_len, c.rec_len) << c.what;
    EXPECT_EQ(v.file_vers, c.version) << c.what;
    EXPECT_EQ(v.keys_used, 2) << c.what;
    EXPECT_EQ(v.file_no, 7) << c.what;
    EXPECT_EQ(v.file_type, c.file_type) << c.what;
    // keys[1] is the second key line, the one the key-kind cases edit.
    EXPECT_EQ(v.keys[1].kind, c.kind2) << c.what;
  }
}

TEST(DefFileTest, ValuesGoIntoTheKeyDescriptorsAndUnusedKeysAreCleared) {
  std::vector<std::string> lines = ValidLines();
  // Only two keys are used, so this third line is parsed but its values are not stored; keys[2]
  // stays zero.
  lines[2] = "500,200,G";  // a third key line, beyond the two used: not stored
  DefFileValues v;
  ASSERT_TRUE(ParseDefFile(Join(lines), &v, nullptr));
  EXPECT_EQ(v.keys[0].offset, 0);
  EXPECT_EQ(v.keys[0].length, 10);
  EXPECT_EQ(v.keys[0].kind, kaAlphaNumerisch);
  // The per-page entry count is derived from the key length by EntriesPerPage, not read from the
  // file.
  EXPECT_EQ(v.keys[0].n, IdxKeyDescriptor::EntriesPerPage(10));
  EXPECT_EQ(v.keys[1].offset, 10);
  EXPECT_EQ(v.keys[1].length, 4);
  EXPECT_EQ(v.keys[2].length, 0);
  EXPECT_EQ(v.keys[2].offset, 0);
}

TEST(DefFileTest, LinesAreCutAtColumn255AndTabsFillToMultiplesOfEight) {
  // Four lines come out: a tab pads to the next multiple of eight columns, the 300 z's are cut to
  // 255, and a bare "\n" stays inside the line that "\r\n" ends.
  std::vector<AnsiString> lines = DefFileLines("a\tb\r\n\tx\r\n" + std::string(300, 'z') + "\r\n\n\r\n", 10);
  ASSERT_EQ(lines.size(), 4u);
  // "a" sits in column 0, so the tab adds seven spaces and "b" starts at column 8.
  EXPECT_EQ(lines[0], "a       b");
  EXPECT_EQ(lines[1], "        x");
  EXPECT_EQ(lines[2], std::string(255, 'z'));
  EXPECT_EQ(lines[3], "\n") << "an LF alone belongs to the line";
}

TEST(DefFileTest, TheWritersFormReadsBack) {
  std::vector<std::string> lines = ValidLines();
  DefFileValues v;
  ASSERT_TRUE(ParseDefFile(Join(lines), &v, nullptr));
  DefFileValues again;
  // FormatDefFile's text parses back to the same values.
  ASSERT_TRUE(ParseDefFile(FormatDefFile(v), &again, nullptr));
  EXPECT_EQ(again.rec_len, v.rec_len);
  EXPECT_EQ(again.keys_used, v.keys_used);
  EXPECT_EQ(again.file_no, v.file_no);
  EXPECT_EQ(again.file_vers, v.file_vers);
  EXPECT_EQ(again.keys[1].kind, v.keys[1].kind);
  // The patcher's form: "200, RecLen" and "0,0,A, NotUsed".
  lines[60] = "200, RecLen";
  lines[10] = "0,0,A, NotUsed";
  ASSERT_TRUE(ParseDefFile(Join(lines), &v, nullptr));
  EXPECT_EQ(v.rec_len, 200);
}
