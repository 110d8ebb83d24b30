// Keys of the text field files: sorting, exact and nearest search.
#include <gtest/gtest.h>

#include <string>

#include "core/text/codec.h"
#include "dataset/textfiles/ECSVException.h"
#include "dataset/textfiles/cCSVFile.h"
#include "dataset/textfiles/cTabStopFile.h"
#include "tests/dataset/support/textfield_support.h"
#include "tests/testsupport/temp_dir.h"

namespace {

std::string U8(const String& s) { return UnicodeToUtf8(s); }

std::string Lines(const cTextFieldFile& file) { return qeltest::TextFieldLines(file); }

// A CSV file of articles: number (integer), name, price (double).
class KeyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    qeltest::WriteFileBytes(dir_.file("art.csv"), "Nr;Name;Preis\r\n10;Schraube;0.5\r\n9;Mutter;0.25\r\n"
                                                  "100;Bolzen;2\r\n9;Duebel;0.1\r\n");
    file_.SetFileName(Utf8ToUnicode(dir_.file("art.csv")));
    file_.Fields()->GetField(0)->SetDataType(csvdtInteger);
    file_.Fields()->GetField(2)->SetDataType(csvdtDouble);
  }
  std::string Current() { return U8(file_.Daten()->GetString(file_.RecNo())); }

  qeltest::TempDir dir_;
  cCSVFile file_;
};

TEST_F(KeyFile, AnIntegerColumnSorts9Before10) {
  file_.Keys()->Add(1, {0, 1});
  file_.Keys()->Add(2, {2});
  file_.Keys()->Add(3, {1});
  EXPECT_EQ(file_.Keys()->KeyNo(), -1);
  file_.Keys()->SetKeyNo(1);
  EXPECT_EQ(Lines(file_), "9;Duebel;0.1|9;Mutter;0.25|10;Schraube;0.5|100;Bolzen;2");
  EXPECT_EQ(file_.RecNo(), 0);
  file_.Keys()->SetKeyNo(2);
  EXPECT_EQ(Lines(file_), "9;Duebel;0.1|9;Mutter;0.25|10;Schraube;0.5|100;Bolzen;2");
  file_.Keys()->SetKeyNo(3);
  EXPECT_EQ(Lines(file_), "100;Bolzen;2|9;Duebel;0.1|9;Mutter;0.25|10;Schraube;0.5");
  // As texts the same column puts "10" and "100" before "9".
  file_.Fields()->GetField(0)->SetDataType(csvdtString);
  file_.Keys()->SetKeyNo(1);
  EXPECT_EQ(Lines(file_), "10;Schraube;0.5|100;Bolzen;2|9;Duebel;0.1|9;Mutter;0.25");
  file_.Keys()->Clear();  // no key: whole lines (";" sorts after the digits)
  EXPECT_EQ(Lines(file_), "100;Bolzen;2|10;Schraube;0.5|9;Duebel;0.1|9;Mutter;0.25");
  EXPECT_EQ(file_.Keys()->AktKeyFieldCount(), 0);
}

TEST_F(KeyFile, APendingChangeIsPostedBeforeSorting) {
  file_.Keys()->Add(1, {0});
  file_.SetRecNo(2);
  file_.Fields()->GetField(0)->SetAsInteger(1);
  file_.Keys()->SetKeyNo(1);
  EXPECT_EQ(Current(), "1;Bolzen;2");
  EXPECT_TRUE(file_.FileIsChanged());
}

// Exact search: linear while the lines are not Sorted (the first match),
// bisection when they are; both must find and miss alike.
TEST_F(KeyFile, GotoKeyHitAndMissUnsortedAndSorted) {
  cTextFieldFileKey* key = file_.Keys()->Add(1, {0});
  EXPECT_EQ(U8(key->Fields()->GetField(0)->Name()), "Nr");
  file_.Keys()->SetKeyNo(1);
  for (bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    file_.SetSorted(sorted);
    EXPECT_TRUE(file_.FindKey({100}));
    EXPECT_EQ(Current(), "100;Bolzen;2");
    EXPECT_TRUE(file_.FindKey({9}));
    EXPECT_EQ(file_.Fields()->GetField(0)->AsInteger(), 9);
    EXPECT_TRUE(file_.FindKey({u"10"}));
    EXPECT_EQ(Current(), "10;Schraube;0.5");
    EXPECT_FALSE(file_.FindKey({50}));
    EXPECT_EQ(Current(), "10;Schraube;0.5");  // a miss leaves the current record
  }
  file_.SetSorted(false);
  // Unsorted and linear: the first of equal keys.
  file_.Daten()->Swap(0, 1);
  file_.SetRecNo(3);
  EXPECT_TRUE(file_.FindKey({9}));
  EXPECT_EQ(file_.RecNo(), 0);
}

TEST_F(KeyFile, GotoNearestKey) {
  file_.Keys()->Add(1, {0});
  file_.Keys()->SetKeyNo(1);  // 9, 9, 10, 100
  EXPECT_TRUE(file_.FindNearestKey({50}));
  EXPECT_EQ(Current(), "100;Bolzen;2");
  EXPECT_TRUE(file_.FindNearestKey({1}));
  EXPECT_EQ(file_.RecNo(), 0);
  EXPECT_TRUE(file_.FindNearestKey({10}));
  EXPECT_EQ(Current(), "10;Schraube;0.5");
  EXPECT_FALSE(file_.FindNearestKey({101}));  // beyond the last record
  EXPECT_EQ(Current(), "10;Schraube;0.5");
}

TEST_F(KeyFile, SearchValuesFromLists) {
  file_.Keys()->Add(4, {2, 1});
  file_.Keys()->SetKeyNo(4);
  EXPECT_EQ(file_.Keys()->AktKeyFieldNo(0), 2);
  EXPECT_EQ(U8(file_.Keys()->AktKeyField(1)->Name()), "Name");
  TStringList record;  // a whole record: the key takes columns 2 and 1
  record.Add(u"x");
  record.Add(u"Mutter");
  record.Add(u"0.25");
  EXPECT_TRUE(file_.FindKey(record, true));
  EXPECT_EQ(Current(), "9;Mutter;0.25");
  TStringList values;  // the key's values in key order
  values.Add(u"2");
  values.Add(u"Bolzen");
  EXPECT_TRUE(file_.FindKey(values, false));
  EXPECT_EQ(Current(), "100;Bolzen;2");
  values.SetStrings(1, u"Mutter");
  EXPECT_FALSE(file_.FindKey(values, false));
}

TEST_F(KeyFile, KeyErrorsKeepTheCurrentKey) {
  file_.Keys()->Add(3, {0});
  try {
    file_.Keys()->Add(3, {1});
    FAIL() << "no exception";
  } catch (const ECSVKeyExists& e) {
    EXPECT_EQ(U8(e.Message()), "Key 3already exists");
  }
  EXPECT_EQ(file_.Keys()->Count(), 1);
  file_.Keys()->SetKeyNo(3);
  try {
    file_.Keys()->SetKeyNo(7);
    FAIL() << "no exception";
  } catch (const ECSVKeyNoFound& e) {
    EXPECT_EQ(U8(e.Message()), "Key 7 not found");
  }
  // The old key is still current with its number: searches still compare
  // the key column (a miss stays a miss).
  EXPECT_EQ(file_.Keys()->KeyNo(), 3);
  EXPECT_EQ(file_.Keys()->AktKeyFieldCount(), 1);
  EXPECT_FALSE(file_.FindKey({50}));
  EXPECT_TRUE(file_.FindKey({100}));
  EXPECT_EQ(Current(), "100;Bolzen;2");
  EXPECT_THROW(file_.Keys()->SetKeyNo(-2), ECSVKeyNoFound);
  file_.Keys()->SetKeyNo(-1);  // no key
  EXPECT_EQ(file_.Keys()->AktKey(), nullptr);
}

TEST(TextFieldKeys, TabStopKeysOverColumnsOfTheLines) {
  qeltest::TempDir dir;
  qeltest::WriteFileBytes(dir.file("t.txt"), "b\t2\r\na\t10\r\nc\t1\r\n");
  cTabStopFile file;
  file.SetFileName(Utf8ToUnicode(dir.file("t.txt")));
  file.Fields()->GetField(1)->SetDataType(csvdtInteger);
  file.Keys()->Add(1, {1});
  file.Keys()->SetKeyNo(1);
  EXPECT_EQ(Lines(file), "c\t1|b\t2|a\t10");
  EXPECT_EQ(file.FieldCount(), 2);
  // A column the file has no field for yet gets a search field of its own name.
  EXPECT_EQ(U8(file.Keys()->Add(2, {5})->Fields()->GetField(0)->Name()), "Spalte-5");
}

}  // namespace
