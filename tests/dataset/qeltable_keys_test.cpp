// Key searches of TQELTable on a real engine file with an A key 1, a G key 2
// with duplicates, an N key 3 and an A key 4 over three fields: FindKey,
// FindNearest, FindSmaller, PrefetchKey, FindKeyByBuffer, the filtered
// searches, Locate and Lookup by key and by filter.
#include <gtest/gtest.h>

#include "dataset/framework/EDatabaseError.h"
#include "tests/dataset/support/key_table_fixture.h"

namespace {

using namespace qeltest;

class QELKeys : public KeyTableTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    KeyTableTest::SetUp();
    WriteSucheRows();
  }
  TQELTable& Open(int32_t key = 1) { return Suche(key, GetParam()); }
};

TEST_P(QELKeys, FindKeyOnEachKeyKind) {
  TQELTable& t = Open();
  EXPECT_TRUE(t.FindKey({4}));
  EXPECT_EQ(Nr(t), 4);
  EXPECT_FALSE(t.FindKey({99}));
  EXPECT_EQ(Nr(t), 4);  // a miss leaves the record

  t.SetIndexName(u"NAME");
  // Upper-cased key: a lower-case value finds the stored upper case, the
  // first of the duplicates.
  EXPECT_TRUE(t.FindKey({String(u"meier")}));
  EXPECT_EQ(Nr(t), 2);
  t.Next();
  EXPECT_EQ(Nr(t), 3);

  t.SetIndexName(u"WERT");
  EXPECT_TRUE(t.FindKey({256}));
  EXPECT_EQ(Nr(t), 3);
  EXPECT_TRUE(t.FindKey({65535}));
  EXPECT_EQ(Nr(t), 6);
}

TEST_P(QELKeys, FindKeyWithFewerValuesThanKeyFields) {
  TQELTable& t = Open(4);
  EXPECT_TRUE(t.FindKey({String(u"G2")}));
  EXPECT_EQ(Nr(t), 4);
  EXPECT_TRUE(t.FindKey({String(u"G1"), String(u"T2")}));
  EXPECT_EQ(Nr(t), 3);
  EXPECT_TRUE(t.FindKey({String(u"G2"), String(u"T1"), 2}));
  EXPECT_EQ(Nr(t), 5);
  EXPECT_FALSE(t.FindKey({String(u"G4")}));
}

TEST_P(QELKeys, FindNearest) {
  TQELTable& t = Open(2);
  EXPECT_TRUE(t.FindNearest({String(u"N")}));
  EXPECT_EQ(Nr(t), 5);  // SCHULZ
  EXPECT_TRUE(t.FindNearest({String(u"meier")}));
  EXPECT_EQ(Nr(t), 2);
  // Above every key: the last record, and success.
  EXPECT_TRUE(t.FindNearest({String(u"ZZZZ")}));
  EXPECT_EQ(Nr(t), 7);
  t.Prior();
  EXPECT_EQ(Nr(t), 5);

  t.SetIndexName(u"WERT");
  EXPECT_TRUE(t.FindNearest({257}));
  EXPECT_EQ(Nr(t), 4);  // 300 (a raw byte order would give another)
}

TEST_P(QELKeys, FindSmallerFindsTheRecordBelowInTheEnginesOrder) {
  TQELTable& t = Open();
  EXPECT_TRUE(t.FindSmaller({5}));
  EXPECT_EQ(Nr(t), 4);
  EXPECT_FALSE(t.FindSmaller({1}));

  t.SetIndexName(u"WERT");
  // 256 is stored 00 01, 255 FF 00: the engine compares from the last byte.
  EXPECT_TRUE(t.FindSmaller({256}));
  EXPECT_EQ(Nr(t), 2);
  EXPECT_TRUE(t.FindSmaller({60000}));
  EXPECT_EQ(Nr(t), 5);  // 1000
  EXPECT_TRUE(t.FindSmaller({65535}));
  EXPECT_EQ(Nr(t), 5);
  EXPECT_FALSE(t.FindSmaller({1}));

  t.SetIndexName(u"NAME");
  EXPECT_TRUE(t.FindSmaller({String(u"meier")}));
  EXPECT_EQ(Nr(t), 6);  // BECKER
  // Above every key: the last record.
  EXPECT_TRUE(t.FindSmaller({String(u"zzz")}));
  EXPECT_EQ(Nr(t), 7);
}

TEST_P(QELKeys, FilteredSearchesPassOverRejectedRecordsOfTheKey) {
  TQELTable& t = Open(2);
  t.OnFilterRecord = [](TDataSet& ds, bool& accept) { accept = ds.FieldByName(u"NR")->AsInteger() != 2; };
  t.SetFiltered(true);
  EXPECT_TRUE(t.FindKey({String(u"MEIER")}));
  EXPECT_EQ(Nr(t), 3);

  // The exact search (whole key, no field count) answers -1 for the rejected
  // record; a missing key -6.
  TQELDB& db = *t.QELTable();
  std::vector<uint8_t> key(20, ' ');
  const std::string meier = "MEIER";
  std::copy(meier.begin(), meier.end(), key.begin());
  EXPECT_EQ(db.SetToKey(QELSEARCHEQ, true, key.data(), 0, 0, 2), -1);
  std::vector<uint8_t> nobody(20, ' ');
  nobody[0] = 'X';
  EXPECT_EQ(db.SetToKey(QELSEARCHEQ, true, nobody.data(), 0, 0, 2), -6);
  EXPECT_EQ(db.SetToKey(QELSEARCHEQ, true, nobody.data(), 0, 1, 2), -6);

  // Every MEIER rejected: the widened search ends without a record.
  t.OnFilterRecord = [](TDataSet& ds, bool& accept) { accept = ds.FieldByName(u"NAME")->AsString() != u"MEIER"; };
  t.Refresh();
  EXPECT_FALSE(t.FindKey({String(u"MEIER")}));
  // FindNearest passes over them to the next record that passes.
  EXPECT_TRUE(t.FindNearest({String(u"MEIER")}));
  EXPECT_EQ(Nr(t), 5);
}

TEST_P(QELKeys, FindKeyByBufferAndPrefetchKey) {
  TQELTable& t = Open();
  const std::string key = "000004";
  EXPECT_TRUE(t.FindKeyByBuffer(reinterpret_cast<const uint8_t*>(key.data()), 6));
  EXPECT_EQ(Nr(t), 4);
  // A buffer longer than the record is cut to it.
  std::vector<uint8_t> longer(100, ' ');
  const std::string six = "000006";
  std::copy(six.begin(), six.end(), longer.begin());
  EXPECT_TRUE(t.FindKeyByBuffer(longer.data(), 100));
  EXPECT_EQ(Nr(t), 6);
  try {
    t.FindKeyByBuffer(reinterpret_cast<const uint8_t*>(key.data()), 5);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Ungültige Feldgröße");
  }

  EXPECT_TRUE(t.PrefetchKey({5}));
  EXPECT_EQ(Nr(t), 5);
  t.Next();
  EXPECT_EQ(Nr(t), 6);
  EXPECT_FALSE(t.PrefetchKey({50}));
}

TEST_P(QELKeys, SetKeyAndGotoKeyThroughTheIndexFields) {
  TQELTable& t = Open(4);
  t.SetKey();
  EXPECT_EQ(t.State(), dsSetKey);
  t.FieldByName(u"GRUPPE")->SetAsString(u"G2");
  t.FieldByName(u"TEIL")->SetAsString(u"T2");
  t.FieldByName(u"POS")->SetAsInteger(1);
  EXPECT_TRUE(t.GotoKey());
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(Nr(t), 6);
  EXPECT_EQ(t.GetIndexField(1)->AsString(), u"T2");

  // Cancel restores the buffer: GotoKey searches the values posted before.
  t.EditKey();
  t.FieldByName(u"GRUPPE")->SetAsString(u"G9");
  t.Cancel();
  t.First();
  EXPECT_TRUE(t.GotoKey());
  EXPECT_EQ(Nr(t), 6);

  try {
    t.GetIndexField(3);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Feldindex außerhalb des gültigen Bereichs");
  }
}

TEST_P(QELKeys, LocateByKeyAndByFilter) {
  TQELTable& t = Open();
  EXPECT_TRUE(t.Locate(u"NR", {5}, 0));
  EXPECT_EQ(Nr(t), 5);
  // NAME begins key 2: searched by that key, upper-cased.
  EXPECT_TRUE(t.Locate(u"NAME", {String(u"meier")}, 0));
  EXPECT_EQ(Nr(t), 2);
  EXPECT_TRUE(t.Locate(u"NAME", {String(u"SCH")}, loPartialKey));
  EXPECT_EQ(Nr(t), 5);
  EXPECT_TRUE(t.Locate(u"GRUPPE;TEIL", {String(u"G2"), String(u"T2")}, 0));
  EXPECT_EQ(Nr(t), 6);
  EXPECT_FALSE(t.Locate(u"NAME", {String(u"MEI")}, 0));

  // TEIL begins no key: a filter over the fields in key-1 order.
  EXPECT_TRUE(t.Locate(u"TEIL", {String(u"T2")}, 0));
  EXPECT_EQ(Nr(t), 3);
  EXPECT_TRUE(t.Locate(u"TEIL;POS", {String(u"T1"), 2}, 0));
  EXPECT_EQ(Nr(t), 2);
  EXPECT_FALSE(t.Locate(u"TEIL", {String(u"T")}, 0));
  EXPECT_TRUE(t.Locate(u"TEIL", {String(u"t")}, loPartialKey | loCaseInsensitive));
  EXPECT_EQ(Nr(t), 1);

  // A value never changes which records match.
  EXPECT_FALSE(t.Locate(u"TEIL", {String(u"x\" OR NAME=\"ZANDER")}, 0));
  EXPECT_FALSE(t.Locate(u"TEIL", {String(u"T1\" OR NAME=\"ZANDER")}, loPartialKey));
  EXPECT_EQ(Nr(t), 1);
}

TEST_P(QELKeys, LookupAndIndexDescriptions) {
  TQELTable& t = Open();
  t.FindKey({2});
  EXPECT_EQ(std::get<String>(t.Lookup(u"NR", {5}, u"NAME")), u"SCHULZ");
  EXPECT_EQ(std::get<String>(t.Lookup(u"TEIL;POS", {String(u"T2"), 1}, u"NAME")), u"MEIER");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(t.Lookup(u"NR", {77}, u"NAME")));
  EXPECT_EQ(Nr(t), 2);  // Lookup does not move the table

  TQELDB& db = *t.QELTable();
  EXPECT_EQ(db.GetIndexFldNames(4), u"GRUPPE;TEIL;POS");
  EXPECT_EQ(db.GetIndexForFields(u"GRUPPE;TEIL"), 4);
  EXPECT_EQ(db.GetIndexForFields(u"NAME"), 2);
  // Whole names only: "GRUP" is no field of any key.
  EXPECT_EQ(db.GetIndexForFields(u"GRUP"), 0);
  EXPECT_EQ(db.GetIndexForFields(u"TEIL"), 0);
  EXPECT_EQ(db.GetIndexForFields(u"gruppe"), 0);
}

INSTANTIATE_TEST_SUITE_P(Buffers, QELKeys, ::testing::Values(1, 5));

// A key over more than 16 fields keeps all of them.
TEST_F(KeyTableTest, AKeyOverSeventeenFields) {
  TestTable many;
  many.catalogueName = "MANY";
  many.recLen = 20;
  many.fileNo = 4740;
  many.keys = {{0, 17, u'A', "ALLE"}};
  for (int i = 0; i < 17; ++i) many.fieldLines.push_back("F" + std::to_string(i + 1) + "," + std::to_string(i) + ",1,0,,0,0,1,,");
  WriteHeaderFile(many);
  CreateRecordFile(many, u"C:\\DATEN\\MANY.DAT");
  std::vector<uint8_t> record(20, ' ');
  for (int i = 0; i < 17; ++i) record[static_cast<size_t>(i)] = static_cast<uint8_t>('A' + i);
  WriteRows({record}, u"C:\\DATEN\\MANY.DAT");
  TQELTable& t = Table(1, u"C:\\DATEN\\MANY");
  t.Open();
  EXPECT_EQ(t.IndexFieldCount(), 17);
  EXPECT_EQ(t.GetIndexField(16)->FieldName(), u"F17");
  std::vector<Variant> values;
  for (int i = 0; i < 17; ++i) values.push_back(String(1, static_cast<char16_t>(u'A' + i)));
  EXPECT_TRUE(t.FindKey(values));
  values.back() = String(u"X");
  EXPECT_FALSE(t.FindKey(values));
}

}  // namespace
