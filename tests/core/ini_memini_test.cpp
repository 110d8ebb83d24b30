/*
 * Tests the in-memory ini file. Each TQELMemIniFile names a file and loads it lazily on its first
 * read or write; Loaded stays false until then. It keeps sections and keys in memory and writes
 * them back only through UpdateFile. The fixture scales platform time down so retry pauses pass at
 * once, and writes BLINIT.INI into a per-test temporary directory. The cases cover the reader's
 * parsing rules, byte order marks, the writer's output format and replacement by rename, text that
 * would break the layout, and locked files that must neither load as empty nor be overwritten.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "core/config/TQELMemIniFile.h"
#include "core/config/cIniReader.h"
#include "core/files/Win32Exceptions.h"
#include "core/streams/TStream.h"
#include "core/text/codec.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// Converts UTF-8 test text to the library's String, so paths, sections and keys can be written as
// plain literals.
String U(const std::string& utf8) { return Utf8ToUnicode(utf8); }

// Copies a TStringList into a vector, so a whole list compares in one EXPECT_EQ and prints on
// failure.
std::vector<String> Lines(const TStringList& list) {
  std::vector<String> lines;
  for (int32_t i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  return lines;
}

class MemIni : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetTimeScale(0.001); }  // retry pauses of 100 ms pass at once
  // Restores real time so pauses in later tests are not shortened.
  void TearDown() override { platform::SetTimeScale(1.0); }
  // Every call targets the same BLINIT.INI path, so a later Write replaces the earlier bytes.
  std::string Write(const std::string& bytes) {
    const std::string file = dir_.file("BLINIT.INI");
    qeltest::WriteFileBytes(file, bytes);
    return file;
  }
  qeltest::TempDir dir_;
};

TEST_F(MemIni, ReaderRules) {
  // The input mixes CRLF with one bare LF line. It also has a key before any section, a second
  // Login section in other case, and a final header with no line end.
  const std::string file = Write(
      "stray=before any section\r\n"
      "[ Login ]\r\n"
      "; comment\r\n"
      "  UserKuerz = AB  \r\n"
      "a = b ; c\n"
      "x=1\r\n"
      "X=2\r\n"
      "Quoted=\"q\"\r\n"
      "Tabbed=t \t\t\r\n"
      "NoEquals\r\n"
      "\tLeft=x\r\n"
      "\r\n"
      "[login]\r\n"
      "Late=1\r\n"
      "[Other]\r\n"
      "k=\xE4\r\n"
      "[Last]");
  TQELMemIniFile ini(U(file));
  // Constructing reads nothing; the file is loaded by the first lookup below.
  EXPECT_FALSE(ini.Loaded());
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* expected;
  };
  // Section and key lookups ignore case and surrounding blanks, so "LOGIN" with " userkuerz "
  // finds UserKuerz. A semicolon after a value stays part of it. "<def>" shows that the lookup
  // fell back to the default.
  const Case cases[] = {
      {u"Login", u"UserKuerz", u"AB"},   {u"LOGIN", u" userkuerz ", u"AB"},
      {u"Login", u"a", u"b ; c"},        {u"Login", u"x", u"1"},  // the first of x and X wins
      {u"Login", u"Quoted", u"\"q\""},   // the memory ini keeps quotes
      {u"Login", u"Tabbed", u"t"},       // trailing tabs go, then the value is trimmed of blanks
      {u"Login", u"\tLeft", u"x"},       // a tab at the left belongs to the key
      {u"Login", u"Left", u"<def>"},
      {u"Login", u"NoEquals", u""},      {u"Login", u"Late", u"<def>"},  // the second Login is dropped
      {u"Other", u"k", u"\u00e4"},       {u"Login", u"stray", u"<def>"},
      {u"Last", u"x", u"<def>"},         {u"None", u"x", u"<def>"},
  };
  // The key is printed on failure to tell the cases apart.
  for (const Case& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, u"<def>"), c.expected) << UnicodeToUtf8(c.key);
  TStringList list;
  ini.ReadSections(list);
  EXPECT_EQ(Lines(list), (std::vector<String>{u"Login", u"Other"}));  // a header on the last line is not loaded
  ini.ReadSection(u"login", list);
  // ReadSection lists keys in file order with their original spelling. It keeps both x and X, the
  // key without '=' and the key with a leading tab, even though reads return only the first of x
  // and X.
  EXPECT_EQ(Lines(list), (std::vector<String>{u"UserKuerz", u"a", u"x", u"X", u"Quoted", u"Tabbed", u"NoEquals", u"\tLeft"}));
  // A line without '=' loads as a key with an empty value; size and ValueIsEmpty must agree on
  // that.
  EXPECT_FALSE(ini.Sections().FindSection(u"Login")->Entries.FindKey(u"NoEquals")->Value.size());
  EXPECT_TRUE(ini.Sections().FindSection(u"Login")->Entries.FindKey(u"NoEquals")->ValueIsEmpty());
}

TEST_F(MemIni, ByteOrderMarksAndMissingFile) {
  // A UTF-8 byte order mark followed by UTF-8 text: the mark is skipped and the value decodes to
  // one character.
  const std::string file = Write("\xEF\xBB\xBF[S]\r\nk=\xC3\xA4\r\n");
  TQELMemIniFile utf8(U(file));
  EXPECT_EQ(utf8.ReadString(u"S", u"k", u""), u"\u00e4");
  // The length 16 is given because the literal holds NUL bytes that would end it early. The
  // content is UTF-16 little-endian with LF line ends.
  qeltest::WriteFileBytes(file, std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0v\0", 16));
  TQELMemIniFile utf16(U(file));
  EXPECT_EQ(utf16.ReadString(u"S", u"k", u""), u"v");

  // A missing file gives defaults and still counts as loaded after the first read.
  TQELMemIniFile missing(U(dir_.file("MISSING.INI")));
  EXPECT_EQ(missing.ReadString(u"S", u"k", u"d"), u"d");
  EXPECT_TRUE(missing.Loaded());
  missing.UpdateFile();  // nothing collected: nothing written
  struct stat st;
  // stat still fails: UpdateFile did not create the file.
  EXPECT_NE(stat(dir_.file("MISSING.INI").c_str(), &st), 0);
}

TEST_F(MemIni, WritesAndTheWriterFormat) {
  // The leading comment line is dropped when the file is rewritten below.
  const std::string file = Write("; comments are not kept\r\n[Login]\r\nUserKuerz=AB\r\nx=1\r\nX=2\r\n[Other]\r\nk=v\r\n");
  TQELMemIniFile ini(U(file));
  // The key matches case-insensitively the first of x and X, and the value is trimmed, so x
  // becomes "3" while X keeps "2".
  ini.WriteString(u"login", u"X", u"  3  ");  // the first x, value trimmed
  // The key is trimmed to "New" and appended at the end of Login.
  ini.WriteString(u"Login", u" New ", u"n");
  // A section that does not exist is created and written after all loaded sections.
  ini.WriteString(u"Neu", u"a", u"b");
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(ini.ReadString(u"Login", u"x", u""), u"3");
  // DeleteKey ignores case; Other is left empty but keeps its header in the output.
  ini.DeleteKey(u"Other", u"K");
  // The inode before the update is kept to show below that the file was replaced.
  struct stat before;
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  ini.UpdateFile();
  EXPECT_FALSE(ini.Modified());
  // The writer emits CRLF, no blanks around '=', and sections in loaded order followed by new
  // ones.
  EXPECT_EQ(qeltest::ReadFileBytes(file),
            "[Login]\r\nUserKuerz=AB\r\nx=3\r\nX=2\r\nNew=n\r\n[Other]\r\n[Neu]\r\na=b\r\n");
  struct stat after;
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);  // replaced by rename, never rewritten in place

  // All sections erased: nothing is collected and the file stays as it is.
  ini.EraseSection(u"LOGIN");
  ini.EraseSection(u"Other");
  ini.EraseSection(u"Neu");
  ini.EraseSection(u"NotThere");
  // Erasing marks the object modified, and erasing a section that is absent raises nothing.
  EXPECT_TRUE(ini.Modified());
  // With no sections left, UpdateFile leaves the earlier bytes instead of writing an empty file.
  ini.UpdateFile();
  EXPECT_EQ(qeltest::ReadFileBytes(file),
            "[Login]\r\nUserKuerz=AB\r\nx=3\r\nX=2\r\nNew=n\r\n[Other]\r\n[Neu]\r\na=b\r\n");

  // An object that never loaded never writes.
  TQELMemIniFile untouched(U(file));
  // UpdateFile on an object that never read anything does not trigger a load.
  untouched.UpdateFile();
  EXPECT_FALSE(untouched.Loaded());
}

TEST_F(MemIni, SectionValuesValuesListsAndStreams) {
  // Section L uses keys 0 and 1 as a numbered value list for readValues and writeValues.
  const std::string file = Write("[S]\r\na=1\r\nb=2\r\n[L]\r\n0=x\r\n1=y\r\n");
  TQELMemIniFile ini(U(file));
  TStringList list;
  // An empty list receives each entry as name=value in file order.
  ini.ReadSectionValues(u"S", list);
  EXPECT_EQ(Lines(list), (std::vector<String>{u"a=1", u"b=2"}));
  list.Clear();
  list.Add(u"B=old");
  list.Add(u"c=3");
  ini.ReadSectionValues(u"S", list);  // a list with lines: values set by name
  // B=old matched key b regardless of case and now carries the section's spelling and value. c=3,
  // which is not in S, stays, and a=1, not in the list, is appended.
  EXPECT_EQ(Lines(list), (std::vector<String>{u"b=2", u"c=3", u"a=1"}));

  // readValues replaces the list content with just the values of L, in key order.
  ini.readValues(u"L", list);
  EXPECT_EQ(Lines(list), (std::vector<String>{u"x", u"y"}));
  TStringList values;
  values.Add(u"p");
  values.Add(u"q");
  values.Add(u"r");
  // writeValues replaces section L with keys numbered from 0, one per line of the list.
  ini.writeValues(u"L", values);
  // The list still holds the values from readValues, so this call only updates by name. The list
  // is then cleared to read L plainly.
  ini.ReadSectionValues(u"L", list);  // list not empty: updates
  list.Clear();
  ini.ReadSectionValues(u"L", list);
  EXPECT_EQ(Lines(list), (std::vector<String>{u"0=p", u"1=q", u"2=r"}));

  TMemoryStream stream;
  const std::string text = "[T]\r\nk=streamed\r\n";
  stream.Write(text.data(), static_cast<int64_t>(text.size()));
  stream.SetPosition(0);
  // Loading from a stream replaces all sections, so S is gone, and leaves the object unmodified.
  ini.LoadFromStream(stream);
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(ini.ReadString(u"T", u"k", u""), u"streamed");
  EXPECT_EQ(ini.ReadString(u"S", u"a", u"gone"), u"gone");
}

TEST_F(MemIni, TextThatWouldBreakTheFileIsRefused) {
  const std::string original = "[Login]\r\nk=v\r\n";
  const std::string file = Write(original);
  TQELMemIniFile ini(U(file));
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  };
  // These are refused: line breaks in values, '=' in keys, keys starting with '[' or with ';'
  // after blanks, and section names holding ']' or CR.
  const Case cases[] = {
      {u"Login", u"k", u"a\r\n[Evil]\r\nx=1"}, {u"Login", u"k", u"a\nb"}, {u"Login", u"k=x", u"v"},
      {u"Log]in", u"k", u"v"},                 {u"Login", u"[k", u"v"},   {u"Login", u" ;k", u"v"},
      {u"Lo\rgin", u"k", u"v"},
  };
  for (const Case& c : cases) EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), EIniFileException);
  TStringList bad;
  bad.Add(u"ok");
  bad.Add(u"line\nbreak");
  // One bad line refuses the whole list.
  EXPECT_THROW(ini.writeValues(u"Login", bad), EIniFileException);
  EXPECT_EQ(ini.ReadString(u"Login", u"k", u""), u"v");  // the section survives the refused writeValues
  // Nothing was accepted, so the file bytes must stay exactly as written.
  ini.UpdateFile();
  EXPECT_EQ(qeltest::ReadFileBytes(file), original);
}

// A BLINIT.INI that another process is writing (held without sharing) must
// not load as empty and then be overwritten with what little was written.
TEST_F(MemIni, BusyFileIsNotWiped) {
  const std::string original = "[Login]\r\nUserKuerz=AB\r\nOffPfad=C:\\OFF\r\n";
  const std::string file = Write(original);
  // Share mode 0 keeps every other open of the file failing while this handle is held.
  platform::FileHandle writer =
      platform::CreateFile(file, platform::kGenericWrite, 0, platform::kOpenExisting, platform::kFileAttributeNormal);
  ASSERT_NE(writer, platform::kInvalidFileHandle);

  TQELMemIniFile ini(U(file));
  try {
    // The write triggers the lazy load, which must fail with EWin32FileIsLocked rather than load
    // an empty file.
    ini.WriteString(u"Login", u"EXEPfad", u"C:\\EXE");
    FAIL() << "a busy file loaded";
  } catch (const EWin32FileIsLocked& e) {
    // The exception carries the error number and a message naming the file.
    EXPECT_EQ(e.ErrNo(), 32u);
    EXPECT_NE(e.Message().find(u"Datei kann nicht ge\u00f6ffnet werden Datei: "), String::npos);
  }
  // The failed load leaves Loaded false, which is what keeps UpdateFile from writing.
  EXPECT_FALSE(ini.Loaded());
  ini.UpdateFile();  // not loaded: not written
  ASSERT_TRUE(platform::CloseHandle(writer));
  EXPECT_EQ(qeltest::ReadFileBytes(file), original);

  // Loaded while free, written while a reader lets nobody write: the writer
  // tries 5 times, then raises, and the file keeps its content.
  TQELMemIniFile later(U(file));
  // This load succeeds while the file is free; the new key stays queued in memory.
  later.WriteString(u"Login", u"EXEPfad", u"C:\\EXE");
  // The reader shares read access only, so replacing the file fails while it is open.
  platform::FileHandle reader = platform::CreateFile(file, platform::kGenericRead, platform::kFileShareRead,
                                                     platform::kOpenExisting, platform::kFileAttributeNormal);
  ASSERT_NE(reader, platform::kInvalidFileHandle);
  EXPECT_THROW(later.UpdateFile(), EWin32FileIsLocked);
  ASSERT_TRUE(platform::CloseHandle(reader));
  EXPECT_EQ(qeltest::ReadFileBytes(file), original);
  // Once the reader is closed, the same object writes, and the queued key lands at the end of
  // Login.
  later.UpdateFile();
  EXPECT_EQ(qeltest::ReadFileBytes(file), original + "EXEPfad=C:\\EXE\r\n");
}

TEST_F(MemIni, ReaderOnlyKeepsTheFirstSectionAndFirstKeyInLargeFiles) {
  // Enough entries that lookups go through the index bisection.
  std::string text = "[A]\r\n";
  // 200 lines cycle through k0..k49, so each key appears four times with values i, i+50, i+100 and
  // i+150; reads must return the first, i.
  for (int i = 0; i < 200; ++i) text += "k" + std::to_string(i % 50) + "=" + std::to_string(i) + "\r\n";
  // [a] repeats A in other case and is dropped; B after it must still load.
  text += "[a]\r\nk0=dropped\r\n[B]\r\nz=1\r\n";
  TQELMemIniFile ini(U(Write(text)));
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(ini.ReadString(u"A", U("K" + std::to_string(i)), u""), U(std::to_string(i)));
  EXPECT_EQ(ini.ReadString(u"b", u"Z", u""), u"1");
}

}  // namespace
