// Text field files: loading, editing, saving CSV and tab-stop files.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/files/Win32Exceptions.h"
#include "core/streams/cPersistentStreamer.h"
#include "core/text/codec.h"
#include "dataset/textfiles/ECSVException.h"
#include "dataset/textfiles/cCSVFile.h"
#include "dataset/textfiles/cTabStopFile.h"
#include "tests/dataset/support/textfield_support.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// Converters between the library's String and UTF-8 std::string, so that expectations can be
// written as narrow literals and compared with EXPECT_EQ.
std::string U8(const String& s) { return UnicodeToUtf8(s); }
String U16(const std::string& s) { return Utf8ToUnicode(s); }

// The expectations in this file show each record's raw line as stored, qualifiers included, with
// records joined by "|"; the title line is not part of it.
std::string Lines(const cTextFieldFile& file) { return qeltest::TextFieldLines(file); }

// For a tab-stop file without a title line these are the generated names "Spalte-0", "Spalte-1"
// and so on, one for each column of the widest line.
std::string Titles(const cTextFieldFile& file) {
  std::string out;
  for (int32_t i = 0; i < file.Fields()->Count(); ++i) {
    if (i > 0) out += "|";
    out += U8(file.Fields()->GetField(i)->Name());
  }
  return out;
}

// The values of a record, joined by "|".
std::string Record(cTextFieldFile& file, int32_t recNo) {
  // Moving the current record posts any pending change of the previous one, so this helper can
  // throw ECSVFieldNotWritable and can mark the file changed.
  file.SetRecNo(recNo);
  std::string out;
  for (int32_t i = 0; i < file.Fields()->Count(); ++i) {
    if (i > 0) out += "|";
    out += U8(file.Fields()->GetField(i)->AsString());
  }
  return out;
}

// Renders the save into memory, so the bytes can be compared without writing the file on disk.
std::string SavedBytes(cTextFieldFile& file) {
  TMemoryStream out;
  file.SaveAsEncodedStream(out, true);
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

// GetInstance picks the class by extension (.csv gives cCSVFile, anything else cTabStopFile) and
// loads nothing on its own; the load happens in SetFileName.
std::unique_ptr<cTextFieldFile> LoadFile(const qeltest::TempDir& dir, const std::string& name,
                                         const std::string& bytes) {
  const std::string path = dir.file(name);
  qeltest::WriteFileBytes(path, bytes);
  std::unique_ptr<cTextFieldFile> file = cTextFieldFile::GetInstance(U16(path));
  file->SetFileName(U16(path));
  return file;
}

// The lines field holds the expected raw lines; the record field holds the parsed values of record
// recNo, joined by "|".
struct LoadCase {
  const char* what;
  const char* name;  // .csv: cCSVFile, else cTabStopFile
  std::string bytes;
  const char* titles;
  const char* lines;
  int32_t recNo;
  const char* record;
};

TEST(CsvFile, LoadTable) {
  const LoadCase cases[] = {
      {"quoted separator in b", "a.csv", "a;b\r\n1;\"x;y\"\r\n", "a|b", "1;\"x;y\"", 0, "1|x;y"},
      {"doubled quote", "a.csv", "a;b\r\n1;\"say \"\"hi\"\"\"\r\n", "a|b", "1;\"say \"\"hi\"\"\"", 0,
       "1|say \"hi\""},
      {"CSV drops trailing separators and empty lines", "a.csv", "a;b\r\n1;2;;\r\n\r\n3;4\r\n", "a|b", "1;2|3;4", 1,
       "3|4"},
      {"tab-stop keeps them", "a.txt", "1\t2\t\t\r\n\r\n3\r\n", "Spalte-0|Spalte-1", "1\t2\t\t||3", 0, "1|2"},
      {"surplus columns become Spalte fields", "a.txt", "x\r\nx\ty\tz\r\n", "Spalte-0|Spalte-1|Spalte-2",
       "x|x\ty\tz", 1, "x|y|z"},
      {"a CR inside a quoted CSV field stays in its record", "a.csv", "a;b\r\n1;\"l1\rl2\"\r\n2;z\r\n", "a|b",
       "1;\"l1\rl2\"|2;z", 0, "1|l1\rl2"},
      {"a lone CR inside quotes stays in a tab-stop record", "a.txt", "1\t\"a\rb\"\r\n2\r\n",
       "Spalte-0|Spalte-1", "1\t\"a\rb\"|2", 0, "1|a\rb"},
      {"a CR LF inside quotes ends a tab-stop record", "a.txt", "1\t\"a\r\nb\"\r\n", "Spalte-0|Spalte-1",
       "1\t\"a|b\"", 0, "1|a"},
      {"LF alone does not end a line; it is read as CR LF and kept as LF", "a.csv", "a;b\r\n1;x\ny\r\n", "a|b",
       "1;x\ny", 0, "1|x\ny"},
      {"a qualifier opening the line does not protect the first field", "a.csv", "a;b\r\n\"1\r2\";3\r\n", "a|b",
       "\"1|2\";3", 1, "2\"|3"},
      {"a last line without line end", "a.txt", "1\r\n2", "Spalte-0", "1|2", 1, "2"},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    qeltest::TempDir dir;
    auto file = LoadFile(dir, c.name, c.bytes);
    EXPECT_EQ(Lines(*file), c.lines);
    EXPECT_EQ(Record(*file, c.recNo), c.record);
    EXPECT_EQ(Titles(*file), c.titles);
    // Loading, and moving between records without editing, must leave the file unchanged.
    EXPECT_FALSE(file->FileIsChanged());
  }
}

// A CSV load splits lines at CR LF or a lone CR, never at a lone LF; so with LF only, the whole
// text becomes one title line and no record.
TEST(CsvFile, AnLfAloneIsNoLineEnd) {
  qeltest::TempDir dir;
  auto file = LoadFile(dir, "a.csv", "a;b\n1;2\n3;4");
  // The whole text is one line: the title line.
  EXPECT_EQ(file->RecordCount(), 0);
  EXPECT_EQ(Titles(*file), "a|b\n1|2\n3|4");
  // The same text with lone CRs splits into a title line and two records.
  file = LoadFile(dir, "b.csv", "a;b\r1;2\r3;4");
  EXPECT_EQ(Lines(*file), "1;2|3;4");
}

TEST(CsvFile, WritingQualifiesByTheMode) {
  struct Case {
    TAddTextKennung mode;
    const char* expected;  // the bytes, or the refusal
  };
  const Case cases[] = {
      // Without qualifiers the separator in "x;y" would split the field.
      {atkNo, "ECSVFieldNotWritable Feld b kann nicht gespeichert werden: Trennzeichen im Wert"},
      {atkIfNeeded, "a;b\r\n1;\"x;y\"\r\n2;\"say \"\"hi\"\"\"\r\n3;plain\r\n"},
      {atkAlways, "\"a\";\"b\"\r\n\"1\";\"x;y\"\r\n\"2\";\"say \"\"hi\"\"\"\r\n\"3\";\"plain\"\r\n"},
  };
  for (const Case& c : cases) {
    qeltest::TempDir dir;
    auto file = LoadFile(dir, "a.csv", "a;b\r\n1;\"x;y\"\r\n2;\"say \"\"hi\"\"\"\r\n3;plain\r\n");
    file->SetAddTextKennung(c.mode);
    std::string result;
    try {
      // Each SetRecNo posts the record before it, and the last record is posted by the save. So
      // the refusal under atkNo can come from either, and both stay inside the try.
      for (int32_t i = 0; i < file->RecordCount(); ++i) {  // every record rebuilt under the mode
        file->SetRecNo(i);
        file->Fields()->SetChanged(true);
      }
      result = SavedBytes(*file);
    } catch (const ECSVException& e) {
      // Class name and message together check both the exception type and the field it names, here
      // field b.
      result = std::string(e.ClassName()) + " " + e.what();
    }
    EXPECT_EQ(result, c.expected) << c.mode;
  }
}

// Values with line breaks, separators and qualifiers: written so that they
// read back as they were (CR and LF now enclosed like the separator), and
// every other value in the bytes it always had.
TEST(TextFieldFile, ValuesWithLineBreaksSeparatorsAndQuotesReadBackAsWritten) {
  // Under atkIfNeeded, ";" is qualified only in CSV and TAB only in tab-stop files, while CR, LF
  // and quotes are qualified in both. A leading space is never qualified. The last value, given as
  // UTF-8, is expected in its single-byte saved form.
  struct Value {
    const char* text;
    const char* csv;  // as written in a CSV file (atkIfNeeded)
    const char* tab;  // as written in a tab-stop file with atkIfNeeded
  } const values[] = {
      {"plain", "plain", "plain"},
      {"", "", ""},
      {"a\rb", "\"a\rb\"", "\"a\rb\""},  // the lone CR that split the record
      {"\r", "\"\r\"", "\"\r\""},
      {"a\r", "\"a\r\"", "\"a\r\""},
      {"a\nb", "\"a\nb\"", "\"a\nb\""},
      {"a;b", "\"a;b\"", "a;b"},
      {"a\tb", "a\tb", "\"a\tb\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {"\"q", "\"\"\"q\"", "\"\"\"q\""},
      {" lead", " lead", " lead"},
      {"M\xC3\xBCller 12,5%", "M\xFCller 12,5%", "M\xFCller 12,5%"},
  };
  // The CSV run gets the title line "Nr;Text" and the tab-stop run none; either way column 1 is
  // the value column.
  for (const bool csv : {true, false}) {
    SCOPED_TRACE(csv ? "CSV" : "tab-stop");
    qeltest::TempDir dir;
    std::string original = csv ? "Nr;Text\r\n" : "";
    std::string expected = original;
    const char* separator = csv ? ";" : "\t";
    // Each loaded line holds the placeholder "x", and the expected bytes are built in step. For
    // example, i = 6 in CSV gives "6;\"a;b\"\r\n".
    for (size_t i = 0; i < std::size(values); ++i) {
      original += std::to_string(i) + separator + "x\r\n";
      expected += std::to_string(i) + separator + (csv ? values[i].csv : values[i].tab) + "\r\n";
    }
    auto file = LoadFile(dir, csv ? "a.csv" : "a.txt", original);
    file->SetAddTextKennung(atkIfNeeded);
    for (size_t i = 0; i < std::size(values); ++i) {
      file->SetRecNo(static_cast<int32_t>(i));
      // Each SetRecNo posts the edit of the previous record; Save posts the last one.
      file->Fields()->GetField(1)->SetAsString(U16(values[i].text));
    }
    file->Save();
    EXPECT_EQ(qeltest::ReadFileBytes(dir.file(csv ? "a.csv" : "a.txt")), expected);

    auto again = LoadFile(dir, csv ? "b.csv" : "b.txt", expected);
    // ASSERT, because a value whose line break escaped its qualifiers would change the record
    // count and make the per-record checks meaningless.
    ASSERT_EQ(again->RecordCount(), static_cast<int32_t>(std::size(values)));
    for (size_t i = 0; i < std::size(values); ++i)
      EXPECT_EQ(Record(*again, static_cast<int32_t>(i)), std::to_string(i) + "|" + values[i].text) << i;
  }
}

// A value that a file cannot hold as it would be written refuses the post
// of its record and so the save, naming the field; the file on disk stays,
// the value stays in the record, and the save works once it is changed.
TEST(TextFieldFile, AValueTheFileCannotHoldRefusesTheSaveNamingTheField) {
  struct Case {
    const char* what;
    const char* name;
    TAddTextKennung mode;
    int32_t field;
    const char* value;
    const char* error;
  } const cases[] = {
      {"TAB in a tab-stop file", "a.txt", atkNo, 1, "a\tb", "Feld Spalte-1 kann nicht gespeichert werden: Trennzeichen im Wert"},
      {"CR in a tab-stop file", "a.txt", atkNo, 1, "a\rb", "Feld Spalte-1 kann nicht gespeichert werden: Zeilenumbruch im Wert"},
      {"a leading quote would be taken away", "a.txt", atkNo, 1, "\"x\"",
       "Feld Spalte-1 kann nicht gespeichert werden: Textkennung am Anfang im Wert"},
      {"CR LF ends a tab-stop line even in quotes", "a.txt", atkAlways, 1, "a\r\nb",
       "Feld Spalte-1 kann nicht gespeichert werden: Zeilenumbruch im Wert"},
      {"CR in the first field of a line", "a.csv", atkIfNeeded, 0, "a\rb",
       "Feld Nr kann nicht gespeichert werden: Zeilenumbruch im Wert"},
      {"CR without qualifiers", "a.csv", atkNo, 1, "a\rb",
       "Feld Text kann nicht gespeichert werden: Zeilenumbruch im Wert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qeltest::TempDir dir;
    // The CSV source has titles Nr and Text; the tab-stop source has none, so its fields are named
    // Spalte-N.
    const bool csv = std::string(c.name) == "a.csv";
    const std::string bytes = csv ? "Nr;Text\r\n1;x\r\n2;y\r\n" : "1\tx\r\n2\ty\r\n";
    auto file = LoadFile(dir, c.name, bytes);
    file->SetAddTextKennung(c.mode);
    file->SetReplaceCrLfWithLf(false);  // keeps a CR LF in a value
    // Record 0 is current after the load; the value stays pending and is not posted yet.
    file->Fields()->GetField(c.field)->SetAsString(U16(c.value));
    try {
      file->Save();
      // Reports what reached the disk if the refused value was saved after all.
      FAIL() << "saved " << qeltest::ReadFileBytes(dir.file(c.name));
    } catch (const ECSVFieldNotWritable& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    // The refusal happens before anything is written, so the file keeps its loaded bytes.
    EXPECT_EQ(qeltest::ReadFileBytes(dir.file(c.name)), bytes);
    EXPECT_EQ(U8(file->Fields()->GetField(c.field)->AsString()), c.value);
    EXPECT_THROW(file->SetRecNo(1), ECSVFieldNotWritable);  // nor is it posted on the way
    // The refused move leaves record 0 current, with its pending value intact.
    EXPECT_EQ(file->RecNo(), 0);
    // Once the pending value is writable, the same record posts and the save succeeds. The reload
    // checks "ok" in the edited column of record 0.
    file->Fields()->GetField(c.field)->SetAsString(u"ok");
    file->Save();
    EXPECT_EQ(Record(*LoadFile(dir, c.name, qeltest::ReadFileBytes(dir.file(c.name))), 0),
              c.field == 0 ? "ok|x" : "1|ok");
  }

  // A record that cannot be posted can still be deleted.
  qeltest::TempDir dir;
  auto file = LoadFile(dir, "a.txt", "1\tx\r\n2\ty\r\n");
  file->Fields()->GetField(1)->SetAsString(u"a\tb");
  // Deleting the current record drops its unposted value, so the save writes only the remaining
  // record.
  file->Delete();
  file->Save();
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("a.txt")), "2\ty\r\n");
}

// Lines of any source are saved only when they read back as one line: a
// value with a CR appended as a line (values are joined unqualified) is
// refused by the save, naming its field; the same in a CSV title.
TEST(TextFieldFile, ASaveRefusesALineThatWouldNotReadBackAsOneLine) {
  qeltest::TempDir dir;
  auto file = LoadFile(dir, "a.csv", "Nr;Text\r\n1;x\r\n");
  // AppendRecord makes the new record current and stores its values joined without qualifiers, so
  // the raw line carries the CR.
  file->AppendRecord({2, u"a\rb"});
  EXPECT_EQ(Lines(*file), "1;x|2;a\rb");
  try {
    file->Save();
    FAIL() << "saved";
  } catch (const ECSVFieldNotWritable& e) {
    EXPECT_STREQ(e.what(), "Feld Text kann nicht gespeichert werden: Zeilenumbruch im Wert");
  }
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("a.csv")), "Nr;Text\r\n1;x\r\n");
  // Removes the appended, current record, so the next failure can only come from the title.
  file->Delete();
  file->SetAddTextKennung(atkNo);
  // Inserts column 1 titled "a\rb" with the value "v" in every record. Under atkNo the title
  // cannot be written, and the refusal names it as the field.
  file->insertColumn(1, u"a\rb", u"v");
  try {
    file->Save();
    FAIL() << "saved";
  } catch (const ECSVFieldNotWritable& e) {
    EXPECT_STREQ(e.what(), "Feld a\rb kann nicht gespeichert werden: Zeilenumbruch im Wert");
  }
  file->SetAddTextKennung(atkIfNeeded);
  file->Save();  // enclosed, a title behind the first holds the CR
  const std::string saved = qeltest::ReadFileBytes(dir.file("a.csv"));
  // Under atkIfNeeded the CR title is qualified. It reads back because it is not the first field
  // of its line, where a leading qualifier gives no protection.
  EXPECT_EQ(saved, "Nr;\"a\rb\";Text\r\n1;v;x\r\n");
  EXPECT_EQ(Titles(*LoadFile(dir, "b.csv", saved)), "Nr|a\rb|Text");
}

TEST(CsvFile, EditingPostsOnNavigationAndDeleteKeepsOneRecord) {
  qeltest::TempDir dir;
  auto file = LoadFile(dir, "a.csv", "Nr;Name\r\n1;Meier\r\n2;Huber\r\n3;Moser\r\n");
  ASSERT_EQ(file->RecNo(), 0);
  // The change sits in the field until navigation posts it.
  file->FieldByName(u"Name", true)->SetAsString(u"Maier");
  EXPECT_EQ(Lines(*file), "1;Meier|2;Huber|3;Moser");  // not posted yet
  file->SetRecNo(2);
  EXPECT_EQ(Lines(*file), "1;Maier|2;Huber|3;Moser");
  EXPECT_TRUE(file->FileIsChanged());

  file->Delete();  // the last record: the one before becomes current
  EXPECT_EQ(file->RecNo(), 1);
  EXPECT_EQ(Record(*file, 1), "2|Huber");
  file->SetRecNo(0);
  file->Delete();  // the next record moves up
  EXPECT_EQ(Record(*file, 0), "2|Huber");
  file->Delete();  // the only record: an empty one is left
  EXPECT_EQ(file->RecordCount(), 1);
  EXPECT_EQ(Lines(*file), "");
  // The leftover record is empty, so both of its values are empty strings.
  EXPECT_EQ(Record(*file, 0), "|");

  // AppendRecord takes mixed integer and string values and makes the new record current, here
  // RecNo 1 after the empty one.
  file->AppendRecord({7, u"Gruber"});
  EXPECT_EQ(file->RecNo(), 1);
  file->InsertRecord(0, {5, u"x;y"});
  EXPECT_EQ(file->RecNo(), 0);
  // The middle, empty record is the one left by the last Delete.
  EXPECT_EQ(Lines(*file), "5;x;y||7;Gruber");  // values are joined unqualified
  TStringList list;
  list.Add(u"9");
  list.Add(u"Wolf");
  file->AppendRecord(list);
  // Insert(1) adds an empty record at 1 and makes it current, SetFields fills it, and Append adds
  // an empty record at the end.
  file->Insert(1);
  file->SetFields({6, u"Berger"});
  file->Append();
  EXPECT_EQ(Lines(*file), "5;x;y|6;Berger||7;Gruber|9;Wolf|");
  // The size counts the record lines only, not the title "Nr;Name", plus 2 bytes of CR LF for each
  // of the six lines: 27 + 12 = 39.
  EXPECT_EQ(file->calcFileSize(), 5 + 8 + 0 + 8 + 6 + 0 + 6 * 2);
  file->SetRecNo(1);
  // "6;Berger" without its line end.
  EXPECT_EQ(file->calcCurrentLineSize(), 8);

  cTabStopFile empty;
  // A default-constructed file has no records, so there is nothing current to delete.
  EXPECT_THROW(empty.Delete(), EListError);  // no current record
}

TEST(CsvFile, RecordsFromAnotherFile) {
  qeltest::TempDir dir;
  auto file = LoadFile(dir, "a.csv", "a;b\r\n1;2\r\n3;4\r\n");
  auto other = LoadFile(dir, "b.csv", "a;b\r\n5;6\r\n7;8\r\n");
  file->Fields()->GetField(1)->SetAsString(u"20");  // posted first
  // Only the data lines of the other file are inserted, before record 1; its title line is not.
  // The pending "20" is posted before the lines move.
  file->InsertRecordsFromFile(1, other.get());
  EXPECT_EQ(Lines(*file), "1;20|5;6|7;8|3;4");
  EXPECT_EQ(file->RecNo(), 3);  // the last record of the file
  file->AddRecordsFromFile(other.get());
  EXPECT_EQ(Lines(*file), "1;20|5;6|7;8|3;4|5;6|7;8");
  EXPECT_EQ(file->RecNo(), 5);
  EXPECT_TRUE(file->FileIsChanged());
}

TEST(CsvFile, InsertColumnAtZero) {
  qeltest::TempDir dir;
  auto file = LoadFile(dir, "a.csv", "a;b\r\n1;2\r\n3;4\r\n");
  file->Fields()->GetField(1)->SetAsString(u"20");  // a pending change of the current record is kept
  // Column 0 is put in front of every line and the title, and the pending change of record 0 is
  // posted along with it.
  file->insertColumn(0, u"neu", u"v");
  EXPECT_EQ(SavedBytes(*file), "neu;a;b\r\nv;1;20\r\nv;3;4\r\n");
  EXPECT_EQ(Record(*file, 1), "v|3|4");
}

TEST(CsvFile, FirstWorkLineFilterAndExcelCompatibility) {
  qeltest::TempDir dir;
  const std::string path = dir.file("a.csv");
  qeltest::WriteFileBytes(path, "Export vom 1.1.\r\nNr;Name\r\n#1;skip\r\n2;keep\r\n\"3;\"\"q\"\"\"\r\n");
  cCSVFile file;
  file.SetFirstWorkLineNo(2);
  // The callback sees each line as read. It may rewrite the line in place, or clear canIntegrate
  // to drop it.
  file.SetOnReadLine([](cTextFieldFile*, String& line, bool& canIntegrate) {
    if (!line.empty() && line[0] == u'#') canIntegrate = false;
    if (line == u"2;keep") line = u"2;kept";
  });
  file.SetFileName(U16(path));
  EXPECT_EQ(Titles(file), "Nr|Name");
  // With the default setting, the whole-quoted last line is kept as read.
  EXPECT_EQ(Lines(file), "2;kept|\"3;\"\"q\"\"\"");

  cCSVFile plain;
  plain.SetExcelCompatible(false);  // a whole quoted line is unquoted first
  plain.SetFirstWorkLineNo(2);
  plain.SetFileName(U16(path));
  // No callback here, so "#1;skip" stays and "2;keep" is not rewritten.
  EXPECT_EQ(Lines(plain), "#1;skip|2;keep|3;\"q\"");
}

TEST(CsvFile, SeparatorChangeReparses) {
  qeltest::TempDir dir;
  auto file = LoadFile(dir, "a.csv", "a;b\r\n1,2;3\r\n");
  EXPECT_EQ(Record(*file, 0), "1,2|3");
  // Setting the separator reparses the loaded lines: with ',' the line "1,2;3" splits into "1" and
  // "2;3".
  file->SetSeperator(u',');
  EXPECT_FALSE(file->EraseAnfuehrungsChar());
  EXPECT_EQ(Record(*file, 0), "1|2;3");
  file->SetSeperator(u'\t');
  EXPECT_TRUE(file->EraseAnfuehrungsChar());
  file->setFieldSeparator(u';');  // stores only
  // The values still come from the TAB parse: the line has no TAB, so the whole line is the first
  // value and the second is empty.
  EXPECT_EQ(Record(*file, 0), "1,2;3|");
}

TEST(CsvFile, UnchangedSaveWritesNothingSaveAlwaysWrites) {
  qeltest::TempDir dir;
  auto file = LoadFile(dir, "a.csv", "a;b\r\n1;2\r\n");
  qeltest::WriteFileBytes(dir.file("a.csv"), "changed by someone else");
  // Nothing is pending, so Save writes nothing, even though the disk content differs.
  file->Save();
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("a.csv")), "changed by someone else");
  // SaveAs with true writes the loaded content regardless.
  file->SaveAs(file->FileName(), true);
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("a.csv")), "a;b\r\n1;2\r\n");
  file->Fields()->GetField(0)->SetAsString(u"9");
  file->Save();  // posts first
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("a.csv")), "a;b\r\n9;2\r\n");
  // A successful save clears the changed state.
  EXPECT_FALSE(file->FileIsChanged());

  cCSVFile unnamed;
  // A file without a name can hold records but cannot Save.
  unnamed.Append();
  try {
    unnamed.Save();
    FAIL() << "no exception";
  } catch (const QEL_Exception& e) {
    EXPECT_EQ(U8(e.Message()), "TextFieldFile Filename not set");
  }
}

TEST(CsvFile, Utf8WithBomIsReadAndSavedAsWindows1252UnlessAnEncodingIsPassed) {
  qeltest::TempDir dir;
  // The UTF-8 BOM is recognised on load and the bytes are decoded as UTF-8.
  auto file = LoadFile(dir, "a.csv", "\xEF\xBB\xBFName;Ort\r\nM\xC3\xBCller;\xE2\x82\xAC \xE2\x98\x83\r\n");
  EXPECT_EQ(Record(*file, 0), "M\xC3\xBCller|\xE2\x82\xAC \xE2\x98\x83");
  file->SaveAs(file->FileName(), true);
  // The default save drops the BOM and writes single-byte text; a character with no single-byte
  // form comes out as '?'.
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("a.csv")), "Name;Ort\r\nM\xFCller;\x80 ?\r\n");
  // With an explicit UTF-8 encoding, the BOM and the loaded bytes are written back unchanged.
  file->SaveAs(U16(dir.file("b.csv")), TEncoding::UTF8(), true);
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("b.csv")),
            "\xEF\xBB\xBFName;Ort\r\nM\xC3\xBCller;\xE2\x82\xAC \xE2\x98\x83\r\n");
}

TEST(CsvFile, GetInstanceByExtension) {
  EXPECT_NE(dynamic_cast<cCSVFile*>(cTextFieldFile::GetInstance(u"DATA.CSV").get()), nullptr);
  EXPECT_NE(dynamic_cast<cCSVFile*>(cTextFieldFile::GetInstance(u"C:\\x\\data.Csv").get()), nullptr);
  EXPECT_NE(dynamic_cast<cTabStopFile*>(cTextFieldFile::GetInstance(u"DATA.TXT").get()), nullptr);
  // Only the extension of the last path component counts, case-insensitively; a ".CSV" directory
  // does not.
  EXPECT_NE(dynamic_cast<cTabStopFile*>(cTextFieldFile::GetInstance(u"C:\\X.CSV\\DATA").get()), nullptr);
  auto file = cTextFieldFile::GetInstance(u"missing.csv");
  EXPECT_EQ(file->RecordCount(), 0);  // nothing loaded
  // RecNo -1 means there is no current record.
  EXPECT_EQ(file->RecNo(), -1);
}

TEST(CsvFile, LoadErrorsNameTheFile) {
  qeltest::TempDir dir;
  const String path = U16(dir.file("missing.csv"));
  try {
    cCSVFile::createAndLoadFile(path);
    FAIL() << "no exception";
  } catch (const EWin32FileOpen& e) {
    // 2 is the Win32 file-not-found error.
    EXPECT_EQ(e.ErrNo(), 2u);
    const std::string message = U8(e.Message());
    // The message ends with " >path<", which is 3 characters more than the path. The lengths agree
    // only because the temporary path is ASCII, since path.size() counts UTF-16 units.
    EXPECT_EQ(message.substr(message.size() - path.size() - 3), " >" + U8(path) + "<");
  }
  cCSVFile creating(true);  // creating: setting the name loads nothing
  creating.SetFileName(path);
  EXPECT_EQ(creating.RecordCount(), 0);
}

TEST(CsvFile, CopiesAndStreamerRoundTrip) {
  qeltest::TempDir dir;
  auto file = LoadFile(dir, "a.csv", "Nr;Name\r\n10;b\r\n9;a\r\n");
  file->SetAddTextKennung(atkAlways);
  file->SetFirstWorkLineNo(1);
  // Key 1 over column 0. With the integer type set next, selecting it sorts 9 before 10.
  file->Keys()->Add(1, {0});
  file->Fields()->GetField(0)->SetDataType(csvdtInteger);
  file->Keys()->SetKeyNo(1);
  file->SetRecNo(1);

  cPersistentStreamer out(1);
  file->saveToStream(out);
  // A reader over the bytes just written; constructing the copy from it must consume all of them.
  cPersistentStreamer in(out.Memory(), out.Size());
  cCSVFile copy(in);
  EXPECT_TRUE(in.Eof());
  EXPECT_EQ(SavedBytes(copy), SavedBytes(*file));
  EXPECT_EQ(copy.Keys()->KeyNo(), 1);
  EXPECT_EQ(copy.Keys()->AktKeyFieldNo(0), 0);
  EXPECT_EQ(copy.RecNo(), 1);
  EXPECT_EQ(copy.AddTextKennung(), atkAlways);
  EXPECT_EQ(copy.FileName(), file->FileName());
  EXPECT_TRUE(copy.HasHeader());
  // The clone keeps the dynamic type, the lines, the selected key and FirstWorkLineNo.
  auto clone = file->clone();
  ASSERT_NE(dynamic_cast<cCSVFile*>(clone.get()), nullptr);
  EXPECT_EQ(SavedBytes(*clone), SavedBytes(*file));
  EXPECT_EQ(clone->Keys()->KeyNo(), 1);
  EXPECT_EQ(clone->FirstWorkLineNo(), 1);

  cTabStopFile other;
  // The lines are copied in their current, key-sorted order along with RecNo. They keep their ";"
  // text, as the expected lines show.
  other.AssignData(file.get());
  EXPECT_EQ(Lines(other), "9;a|10;b");
  EXPECT_EQ(other.RecNo(), 1);
}

}  // namespace
