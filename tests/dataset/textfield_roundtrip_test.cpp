// Text field files: every value a save accepts reads back equal, in every
// column; every other one is refused when its record is posted, naming the
// field, and the file on disk stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "dataset/textfiles/ECSVException.h"
#include "dataset/textfiles/cCSVFile.h"
#include "dataset/textfiles/cTextFieldFile.h"
#include "tests/testsupport/temp_dir.h"

namespace {

std::string U8(const String& s) { return UnicodeToUtf8(s); }
String U16(const std::string& s) { return Utf8ToUnicode(s); }

std::unique_ptr<cTextFieldFile> LoadFile(const std::string& path) {
  std::unique_ptr<cTextFieldFile> file = cTextFieldFile::GetInstance(U16(path));
  file->SetFileName(U16(path));
  return file;
}

std::vector<std::string> Values(cTextFieldFile& file, int32_t recNo) {
  file.SetRecNo(recNo);
  std::vector<std::string> values;
  for (int32_t i = 0; i < file.Fields()->Count(); ++i) values.push_back(U8(file.Fields()->GetField(i)->AsString()));
  return values;
}

// A file of one record "x y z" (CSV: titled A, B, C), as stored.
struct FileKind {
  const char* name;
  std::string bytes;
  char separator;
};
const FileKind kCsv{"a.csv", "A;B;C\r\nx;y;z\r\n", ';'};
const FileKind kTab{"a.txt", "x\ty\tz\r\n", '\t'};

// What became of one value: refused (text: the message), or read back
// (text: "" when equal, else the records read).
struct Outcome {
  bool refused = false;
  std::string text;
};

// As a user would: two records appended, the value in column `column` of
// the first (beside "p", "q", "r") and "next", "w", "end2", saved and read
// back by a new object.
Outcome RoundTrip(const qeltest::TempDir& dir, const FileKind& kind, TAddTextKennung mode, int32_t column,
                  const std::string& value) {
  const std::string path = dir.file(kind.name);
  qeltest::WriteFileBytes(path, kind.bytes);
  auto file = LoadFile(path);
  file->SetAddTextKennung(mode);
  std::vector<std::string> first = {"p", "q", "r"};
  first[static_cast<size_t>(column)] = value;
  file->Append();
  file->SetFields({U16(first[0]), U16(first[1]), U16(first[2])});
  Outcome outcome;
  try {
    file->Append();  // posts the record with the value
  } catch (const ECSVFieldNotWritable& e) {
    outcome.refused = true;
    outcome.text = e.what();
    EXPECT_EQ(file->RecordCount(), 2);
    EXPECT_THROW(file->Save(), ECSVFieldNotWritable);
    EXPECT_EQ(qeltest::ReadFileBytes(path), kind.bytes);
    return outcome;
  }
  file->SetFields({String(u"next"), String(u"w"), String(u"end2")});
  file->Save();
  auto again = LoadFile(path);
  const std::vector<std::vector<std::string>> expected = {{"x", "y", "z"}, first, {"next", "w", "end2"}};
  std::vector<std::vector<std::string>> read;
  for (int32_t i = 0; i < again->RecordCount(); ++i) read.push_back(Values(*again, i));
  if (read != expected) {
    for (const auto& record : read) {
      outcome.text += "[";
      for (const std::string& v : record) outcome.text += "<" + v + ">";
      outcome.text += "]";
    }
  }
  return outcome;
}

std::string LoneLfAsCrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The text with CR, LF and TAB visible, for messages.
std::string Visible(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\t' ? "\\t" : std::string(1, c);
  return out;
}

std::string Replace(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

// The characters that decide how a line is read (separator S, qualifier Q,
// CR, LF) alone, at the start and at the end of a value, and together.
const char* const kValues[] = {
    "S",  "xS",  "Sx",  "SS",  "xSy",  " S",                        // the separator
    "Q",  "xQ",  "Qx",  "QQ",  "xQy",  "QxQ",                       // the qualifier
    "\r", "x\r", "\rx", "\n", "x\n",  "\nx", "\r\n", "x\r\ny",      // line breaks
    "\r\r\n", "x\r\r\ny", "x\r\r\r\n", "\n\r\r\n",                 // a CR before a line break
    "SQ", "QS",  "QSQ", "xSQ", "xSQQ", "SQx", "Q S", "xS\n", "S\rQ",  // together
    "x;y\tz", "M\xC3\xBCllerS", "",
};

// Each value goes into its own record of one file per setting (between
// records of plain values, so a value that took in the line end would take
// the next record with it); the file is saved and read back whole.
TEST(TextFieldRoundTrip, EveryAcceptedValueReadsBackEqualAndEveryOtherIsRefusedAtPost) {
  const struct {
    const FileKind* kind;
    TAddTextKennung mode;
  } files[] = {{&kCsv, atkIfNeeded}, {&kCsv, atkAlways}, {&kCsv, atkNo},
               {&kTab, atkNo},       {&kTab, atkIfNeeded}, {&kTab, atkAlways}};
  qeltest::TempDir dir;
  int accepted = 0;
  for (const auto& f : files) {
    for (const bool replaceCrLf : {true, false}) {
      const std::string setting = std::string(f.kind->name) + " mode " + std::to_string(f.mode) + " replace " +
                                  std::to_string(replaceCrLf);
      SCOPED_TRACE(setting);
      const std::string path = dir.file(f.kind->name);
      qeltest::WriteFileBytes(path, f.kind->bytes);
      auto file = LoadFile(path);
      file->SetAddTextKennung(f.mode);
      file->SetReplaceCrLfWithLf(replaceCrLf);
      std::vector<std::vector<std::string>> expected = {{"x", "y", "z"}};
      std::vector<std::string> what = {"the first record"};
      for (int32_t column = 0; column < 3; ++column) {
        for (const char* pattern : kValues) {
          const std::string value = Replace(Replace(pattern, 'S', f.kind->separator), 'Q', '"');
          const std::string where = "column " + std::to_string(column) + " value " + Visible(value);
          SCOPED_TRACE(where);
          file->Append();
          file->SetFields({String(u"p"), String(u"q"), String(u"r")});
          file->Fields()->GetField(column)->SetAsString(U16(value));
          // As the field holds it; read back, a lone LF is a line break like
          // CR LF and comes back in the form the setting gives.
          std::vector<std::string> record = {"p", "q", "r"};
          const std::string held = U8(file->Fields()->GetField(column)->AsString());
          record[static_cast<size_t>(column)] = replaceCrLf ? held : LoneLfAsCrLf(held);
          try {
            file->Post();
          } catch (const ECSVFieldNotWritable& e) {
            const std::string message = e.what();
            const std::string field = f.kind == &kCsv ? std::string(1, static_cast<char>('A' + column))
                                                      : "Spalte-" + std::to_string(column);
            const std::string prefix = "Feld " + field + " kann nicht gespeichert werden: ";
            EXPECT_EQ(message.substr(0, prefix.size()), prefix);
            EXPECT_TRUE(message.ends_with(" im Wert")) << message;
            // Enclosed, only a line break can be refused behind the first column.
            if (f.mode != atkNo && column > 0) {
              EXPECT_NE(value.find('\r'), std::string::npos) << message;
            }
            EXPECT_THROW(file->Save(), ECSVFieldNotWritable);
            EXPECT_EQ(qeltest::ReadFileBytes(path), f.kind->bytes);
            file->Delete();  // not posted
            continue;
          }
          ++accepted;
          expected.push_back(record);
          what.push_back(where);
          file->Append();  // a plain record behind it
          file->SetFields({String(u"next"), String(u"w"), String(u"end2")});
          expected.push_back({"next", "w", "end2"});
          what.push_back("the record behind " + where);
        }
      }
      file->Save();
      auto again = LoadFile(path);
      again->SetReplaceCrLfWithLf(replaceCrLf);
      EXPECT_EQ(again->RecordCount(), static_cast<int32_t>(expected.size()));
      for (int32_t i = 0; i < again->RecordCount() && i < static_cast<int32_t>(expected.size()); ++i) {
        const std::vector<std::string> read = Values(*again, i);
        if (read == expected[static_cast<size_t>(i)]) continue;
        std::string shown;
        for (const std::string& v : read) shown += "<" + Visible(v) + ">";
        ADD_FAILURE() << "read back different: " << what[static_cast<size_t>(i)] << ": " << shown;
        break;  // the records behind it have moved
      }
    }
  }
  EXPECT_GT(accepted, 400);
}

// The values that ended a CSV record's first field with the separator:
// written enclosed, the separator and the closing qualifier opened a quoted
// part that took the next record into the first one. They are refused at
// post, naming the field, and stored in any other column.
TEST(TextFieldRoundTrip, AFirstFieldEndingWithTheSeparatorIsRefusedAtPostAndStoredElsewhere) {
  qeltest::TempDir dir;
  const char* const values[] = {"x;", "M\xC3\xBCller;", ";", ";;", "\";", " ;", "\";\"", "a;\"\""};
  for (const char* value : values) {
    SCOPED_TRACE(value);
    const Outcome first = RoundTrip(dir, kCsv, atkIfNeeded, 0, value);
    EXPECT_TRUE(first.refused) << first.text;
    EXPECT_EQ(first.text, "Feld A kann nicht gespeichert werden: Trennzeichen im Wert");
    for (int32_t column : {1, 2}) {
      const Outcome other = RoundTrip(dir, kCsv, atkIfNeeded, column, value);
      EXPECT_FALSE(other.refused) << other.text;
      EXPECT_EQ(other.text, "");
    }
  }
  // Behind the separator anything else in the first field reads back.
  for (const char* value : {"x;y", ";x", "x;\"y", "\"x;y\""}) {
    SCOPED_TRACE(value);
    const Outcome first = RoundTrip(dir, kCsv, atkIfNeeded, 0, value);
    EXPECT_FALSE(first.refused) << first.text;
    EXPECT_EQ(first.text, "");
  }
  // A tab-stop file's reader ends a quoted part at the line end: a first
  // field ending with TAB reads back.
  const Outcome tab = RoundTrip(dir, kTab, atkIfNeeded, 0, "x\t");
  EXPECT_FALSE(tab.refused) << tab.text;
  EXPECT_EQ(tab.text, "");
}

// A title is the first field of the title line: the same rule.
TEST(TextFieldRoundTrip, AFirstTitleEndingWithTheSeparatorIsRefusedBySave) {
  for (const int32_t column : {0, 1}) {
    SCOPED_TRACE(column);
    qeltest::TempDir dir;
    const std::string path = dir.file("a.csv");
    qeltest::WriteFileBytes(path, kCsv.bytes);
    auto file = LoadFile(path);
    file->insertColumn(column, u"Nr;", u"1");
    if (column == 0) {
      try {
        file->Save();
        FAIL() << "saved " << qeltest::ReadFileBytes(path);
      } catch (const ECSVFieldNotWritable& e) {
        EXPECT_STREQ(e.what(), "Feld Nr; kann nicht gespeichert werden: Trennzeichen im Wert");
      }
      EXPECT_EQ(qeltest::ReadFileBytes(path), kCsv.bytes);
      continue;
    }
    file->Save();  // behind the first title it is enclosed
    auto again = LoadFile(path);
    ASSERT_EQ(again->Fields()->Count(), 4);
    EXPECT_EQ(U8(again->Fields()->GetField(1)->Name()), "Nr;");
    EXPECT_EQ(again->RecordCount(), 1);
    EXPECT_EQ(Values(*again, 0), (std::vector<std::string>{"x", "1", "y", "z"}));
  }
}

// A record whose values are all empty is a line of nothing but separators,
// which a reader that drops empty lines (CSV files, tab-stop files without
// UseEveryLine) would lose, and every record behind it would move up one.
// Such records, emptied and posted or appended and never filled, stand at
// the start, between others and at the end of a file of each setting; the
// file is saved and read back whole.
TEST(TextFieldRoundTrip, RecordsOfEmptyValuesReadBackInTheirPlace) {
  const struct {
    const char* what;
    const char* name;
    std::string bytes;
    TAddTextKennung mode;
    bool excelCompatible;
    bool useEveryLine;
  } settings[] = {
      {"CSV, enclosed when needed", "a.csv", kCsv.bytes, atkIfNeeded, true, false},
      {"CSV, every field enclosed", "a.csv", kCsv.bytes, atkAlways, true, false},
      {"CSV, never enclosed", "a.csv", kCsv.bytes, atkNo, true, false},
      {"CSV, not Excel compatible", "a.csv", kCsv.bytes, atkIfNeeded, false, false},
      {"CSV of one column", "a.csv", "A\r\nx\r\n", atkIfNeeded, true, false},
      {"CSV of one column, not Excel compatible", "a.csv", "A\r\nx\r\n", atkIfNeeded, false, false},
      {"tab-stop, every line", "a.txt", kTab.bytes, atkNo, true, true},
      {"tab-stop, empty lines dropped", "a.txt", kTab.bytes, atkNo, true, false},
      {"tab-stop, empty lines dropped, enclosed", "a.txt", kTab.bytes, atkAlways, true, false},
  };
  // Each record: how it is made, its values (as many as the file has
  // columns) and what they read back as (trailing blanks removed).
  enum Made { kEmptied, kAppended, kSet };
  const struct {
    Made made;
    std::vector<std::string> values;
  } records[] = {
      {kAppended, {}},          {kSet, {" ", " ", " "}}, {kEmptied, {}}, {kEmptied, {}},
      {kSet, {"", "", "x"}},    {kSet, {"x", "", ""}},   {kEmptied, {}}, {kAppended, {}},
  };
  qeltest::TempDir dir;
  for (const auto& setting : settings) {
    SCOPED_TRACE(setting.what);
    const std::string path = dir.file(setting.name);
    qeltest::WriteFileBytes(path, setting.bytes);
    // Writer and reader with the setting's way of reading lines.
    auto open = [&] {
      std::unique_ptr<cTextFieldFile> f = cTextFieldFile::GetInstance(U16(path));
      f->SetUseEveryLine(setting.useEveryLine);
      if (auto* csv = dynamic_cast<cCSVFile*>(f.get())) csv->SetExcelCompatible(setting.excelCompatible);
      f->SetFileName(U16(path));
      return f;
    };
    auto file = open();
    file->SetAddTextKennung(setting.mode);
    const size_t columns = static_cast<size_t>(file->Fields()->Count());
    auto setValues = [&](const std::vector<std::string>& values) {
      for (size_t c = 0; c < columns; ++c)
        file->Fields()->GetField(static_cast<int32_t>(c))->SetAsString(c < values.size() ? U16(values[c]) : u"");
    };
    // The file's own record emptied: an empty record at the start.
    setValues({});
    std::vector<std::vector<std::string>> expected = {std::vector<std::string>(columns)};
    for (const auto& record : records) {
      file->Append();
      if (record.made == kEmptied) {
        setValues({"a", "b", "c"});
        file->Post();
        setValues({});
      } else if (record.made == kSet) {
        setValues(record.values);
      }
      std::vector<std::string> read(columns);
      for (size_t c = 0; c < columns && c < record.values.size(); ++c) read[c] = record.values[c] == " " ? "" : record.values[c];
      expected.push_back(read);
    }
    file->Save();
    auto again = open();
    std::vector<std::vector<std::string>> read;
    for (int32_t i = 0; i < again->RecordCount(); ++i) {
      read.push_back(Values(*again, i));
      read.back().resize(columns);  // a tab-stop record has no fields past its last value
    }
    EXPECT_EQ(read, expected) << Visible(qeltest::ReadFileBytes(path));
  }
}

// As other programs see it: an empty record is written with an enclosed
// empty first field (a record emptied, one appended and never filled).
TEST(TextFieldRoundTrip, AnEmptyRecordIsWrittenWithAnEnclosedEmptyFirstField) {
  qeltest::TempDir dir;
  const std::string path = dir.file("a.csv");
  qeltest::WriteFileBytes(path, "A;B;C\r\nx;y;z\r\n");
  auto file = LoadFile(path);
  file->SetFields({String(), String(), String()});
  file->Append();
  file->Save();
  EXPECT_EQ(qeltest::ReadFileBytes(path), "A;B;C\r\n\"\";;\r\n\"\"\r\n");
}

// Where the reader does not unquote a field (EraseAnfuehrungsChar off, as a
// CSV file's separator changed to "," leaves it) no line of empty values
// reads back: such a record is refused when posted, naming the record, and
// a save refuses one that was never posted; the file stays as it was. A
// record of blanks still reads back.
TEST(TextFieldRoundTrip, AnEmptyRecordTheFileCannotHoldIsRefusedNamingTheRecord) {
  qeltest::TempDir dir;
  const std::string path = dir.file(kCsv.name);
  qeltest::WriteFileBytes(path, kCsv.bytes);
  auto file = LoadFile(path);
  file->SetEraseAnfuehrungsChar(false);
  file->AppendRecord(TVarRecArray{String(u"a"), String(u"b"), String(u"c")});
  file->SetFields({String(), String(), String()});
  try {
    file->Post();
    FAIL() << "posted";
  } catch (const ECSVFieldNotWritable& e) {
    EXPECT_STREQ(e.what(), "Satz 1 kann nicht gespeichert werden: alle Werte leer");
  }
  EXPECT_EQ(U8(file->Daten()->GetString(1)), "a;b;c");
  EXPECT_THROW(file->Save(), ECSVFieldNotWritable);
  EXPECT_EQ(qeltest::ReadFileBytes(path), kCsv.bytes);
  file->Delete();

  file->Append();  // never filled
  try {
    file->Save();
    FAIL() << "saved " << Visible(qeltest::ReadFileBytes(path));
  } catch (const ECSVFieldNotWritable& e) {
    EXPECT_STREQ(e.what(), "Satz 1 kann nicht gespeichert werden: alle Werte leer");
  }
  EXPECT_EQ(qeltest::ReadFileBytes(path), kCsv.bytes);

  file->SetFields({String(u" "), String(u" "), String(u" ")});
  file->Save();
  auto again = LoadFile(path);
  ASSERT_EQ(again->RecordCount(), 2);
  EXPECT_EQ(Values(*again, 1), (std::vector<std::string>{"", "", ""}));
}

// The title line of a CSV file whose titles are all empty: dropped, the
// first record would become the titles.
TEST(TextFieldRoundTrip, EmptyTitlesReadBackAsTitles) {
  qeltest::TempDir dir;
  const std::string path = dir.file("neu.csv");
  cCSVFile file(true);
  file.Fields()->Add(u"", csvdtString, -1, false, -1);
  file.Fields()->Add(u"", csvdtString, -1, false, -1);
  file.AppendRecord(TVarRecArray{String(u"1"), String(u"2")});
  file.SaveAs(U16(path), false);
  auto again = LoadFile(path);
  EXPECT_EQ(again->Fields()->Count(), 2);
  ASSERT_EQ(again->RecordCount(), 1);
  EXPECT_EQ(Values(*again, 0), (std::vector<std::string>{"1", "2"}));
}

}  // namespace
