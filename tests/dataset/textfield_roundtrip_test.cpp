// Text field files: every value a save accepts reads back equal, in every
// column; every other one is refused when its record is posted, naming the
// field, and the file on disk stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "dataset/textfiles/ECSVException.h"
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

}  // namespace
