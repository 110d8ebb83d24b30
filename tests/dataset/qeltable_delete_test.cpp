// Bulk deletes of TQELTable through the second handle, FastDelete, clones,
// ReCreate, OnShowRecNo and tables opened through a database alias, on real
// engine files.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "dataset/engine/TQELDatabase.h"
#include "dataset/errors/TQELDataSetException.h"
#include "tests/dataset/support/key_table_fixture.h"

namespace {

using namespace qeltest;

// Each test runs once per parameter value from the Buffers instantiation below, 1 and 5, and that
// value is passed to Table.
class QELDeletes : public KeyTableTest, public ::testing::WithParamInterface<int> {
 protected:
  // Returns the table for the current parameter, already opened, so each test starts on an active
  // handle.
  TQELTable& Open() {
    TQELTable& t = Table(GetParam());
    t.Open();
    return t;
  }
  // Whether every stored NR from 1 to 3000 is there exactly when keep says so.
  void ExpectStored(const std::function<bool(int32_t)>& keep) {
    TQELTable& check = Table(1);
    check.Open();
    int32_t expected = 0;
    // expected counts the NRs keep accepts; for the range test that is 1000 below the range plus
    // 1000 above it, 2000.
    for (int32_t nr = 1; nr <= 3000; ++nr) expected += keep(nr) ? 1 : 0;
    EXPECT_EQ(StoredCount(), expected);
    int32_t wrong = 0;
    // Counts records the check table shows whose NR keep rejects, so any record a delete should
    // have removed makes wrong non-zero.
    for (check.First(); !check.Eof(); check.Next()) wrong += keep(Nr(check)) ? 0 : 1;
    EXPECT_EQ(wrong, 0);
  }
};

TEST_P(QELDeletes, TurboDeleteInRangeLeavesTheOtherRecords) {
  WriteNumbered(3000);
  TQELTable& t = Open();
  // Deletes NR 1001 through 2000; the range stays set afterwards, so RecordCount reads the emptied
  // range until CancelRange.
  t.TurboDeleteInRange({1001}, {2000}, true);
  EXPECT_EQ(t.RecordCount(), 0);  // the range stays: empty now
  // Once the range is gone the count covers the whole file again: 3000 − 1000 = 2000.
  t.CancelRange();
  EXPECT_EQ(t.RecordCount(), 2000);
  ExpectStored([](int32_t nr) { return nr <= 1000 || nr > 2000; });
}

TEST_P(QELDeletes, FilteredTurboDeleteDeletesOnlyWhatTheFilterAccepts) {
  WriteNumbered(3000);
  TQELTable& t = Open();
  // The filter accepts multiples of 3, so with Filtered set TurboDelete removes only those, 1000
  // of 3000.
  t.OnFilterRecord = [](TDataSet& ds, bool& accept) { accept = ds.FieldByName(u"NR")->AsInteger() % 3 == 0; };
  t.SetFiltered(true);
  t.TurboDelete();
  ExpectStored([](int32_t nr) { return nr % 3 != 0; });

  // Filtered within a range.
  t.TurboDeleteInRange({1}, {300}, true);
  ExpectStored([](int32_t nr) { return nr % 3 != 0; });
  // With the filter switched to nr % 3 == 1, the delete in 1..300 removes 1, 4, …, 298; those
  // above 300 stay, as the expectation spells out.
  t.OnFilterRecord = [](TDataSet& ds, bool& accept) { accept = ds.FieldByName(u"NR")->AsInteger() % 3 == 1; };
  t.TurboDeleteInRange({1}, {300}, true);
  ExpectStored([](int32_t nr) { return nr % 3 == 2 || (nr > 300 && nr % 3 == 1); });
}

TEST_P(QELDeletes, TurboDeleteOfEverythingAndOfTheCurrentRecord) {
  WriteNumbered(50);
  TQELTable& t = Open();
  // FindKey positions on NR 7 so that TurboDeleteCurRecord removes exactly that record, leaving
  // 49.
  t.FindKey({7});
  t.TurboDeleteCurRecord(true, true, true);
  EXPECT_TRUE(Stored(7).empty());
  EXPECT_EQ(StoredCount(), 49);
  t.TurboDelete();
  EXPECT_EQ(StoredCount(), 0);
  // After everything is deleted either IsEmpty or Eof is accepted as the table's state.
  EXPECT_TRUE(t.IsEmpty() || t.Eof());
}

TEST_P(QELDeletes, FastDeleteOnlyOnKeyOne) {
  WriteNumbered(10);
  TQELTable& t = Open();
  // The table sits on NR 2 while FastDelete removes NR 5 by its key, and the walk afterwards still
  // shows every other record in order.
  t.FindKey({2});
  EXPECT_TRUE(t.FastDelete({5}));
  EXPECT_TRUE(Stored(5).empty());
  // A second FastDelete of the same key returns false and the count stays 9.
  EXPECT_FALSE(t.FastDelete({5}));  // gone already
  EXPECT_EQ(StoredCount(), 9);
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{1, 2, 3, 4, 6, 7, 8, 9, 10}));

  // Another current key: its bytes would be taken for key 1.
  t.SetIndexName(u"NAME");
  // With NAME as the current index FastDelete returns false and deletes nothing, which the
  // unchanged count of 9 confirms.
  EXPECT_FALSE(t.FastDelete({String(u"Name6")}));
  EXPECT_EQ(StoredCount(), 9);
}

INSTANTIATE_TEST_SUITE_P(Buffers, QELDeletes, ::testing::Values(1, 5));

// Every property set here must reach the clone; the clone taken while the table is closed stays
// inactive, the one taken after Open is active.
TEST_F(KeyTableTest, CloneCarriesTheTablesProperties) {
  WriteSucheRows();
  TQELTable& t = Table(1, kSuche);
  t.SetIndexName(u"NAME");
  t.SetFilterText(u"TEIL = 'T1'");
  t.SetFilterOptions(foCaseInsensitive);
  t.SetFiltered(true);
  t.SetQELRanges(false);
  t.SetRawData(true);
  t.SetShouldLock(false);
  t.SetAutoTranslate(true);
  t.SetReadOnly(true);
  std::unique_ptr<TQELTable> closed = t.Clone();
  EXPECT_FALSE(closed->Active());
  t.Open();
  std::unique_ptr<TQELTable> copy = t.Clone();
  ASSERT_TRUE(copy->Active());
  EXPECT_EQ(copy->TableName(), t.TableName());
  EXPECT_EQ(copy->IndexName(), u"NAME");
  // StartKey 2 is the key number that belongs to the NAME index set above.
  EXPECT_EQ(copy->StartKey(), 2);
  EXPECT_EQ(copy->Filter(), u"TEIL = 'T1'");
  EXPECT_EQ(copy->FilterOptions(), foCaseInsensitive);
  EXPECT_TRUE(copy->Filtered());
  EXPECT_FALSE(copy->QELRanges());
  EXPECT_TRUE(copy->RawData());
  EXPECT_FALSE(copy->ShouldLock());
  EXPECT_TRUE(copy->AutoTranslate());
  EXPECT_TRUE(copy->ReadOnly());
  EXPECT_EQ(copy->QELPathTyp(), t.QELPathTyp());
  EXPECT_EQ(copy->QELCompress(), t.QELCompress());
  EXPECT_EQ(copy->OpenMedium(), t.OpenMedium());
  EXPECT_EQ(Walk(*copy), (std::vector<int32_t>{1, 2, 4, 5, 7}));  // by name, TEIL T1
  copy.reset();
  closed.reset();
}

// The engine's ReCreate empties the file and rebuilds its index.
TEST_F(KeyTableTest, ReCreateEmptiesTheFileAndKeepsTheOpenState) {
  WriteSucheRows();
  TQELTable& t = Table(1, kSuche);
  // ReCreate on a closed table leaves it closed; on the open table later it stays open, and both
  // times the file is emptied.
  t.ReCreate();
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(StoredCount(kSucheFile), 0);
  WriteSucheRows();
  t.Open();
  EXPECT_EQ(Walk(t).size(), 7u);
  t.ReCreate();
  EXPECT_TRUE(t.Active());
  EXPECT_EQ(StoredCount(kSucheFile), 0);
  EXPECT_TRUE(Walk(t).empty());
  // An append after ReCreate shows that the rebuilt file accepts new records.
  t.Append();
  t.FieldByName(u"NR")->SetAsInteger(1);
  t.Post();
  EXPECT_EQ(StoredCount(kSucheFile), 1);
}

TEST_F(KeyTableTest, OnShowRecNoAfterScrollPostAndClose) {
  WriteSucheRows();
  TQELTable& t = Table(1, kSuche);
  int32_t shown = 0;
  // The handler throws on every call; Open, Next, Post and Close must all go on regardless, and
  // the counter must keep rising.
  t.OnShowRecNo = [&](TQELTable&) {
    ++shown;
    throw std::runtime_error("swallowed");
  };
  t.Open();
  // Open calls the handler at least once, Next exactly once, Edit with Post at least twice and
  // Close once.
  EXPECT_GT(shown, 0);
  shown = 0;
  t.Next();
  EXPECT_EQ(shown, 1);
  t.Edit();
  t.Post();
  EXPECT_GE(shown, 2);
  shown = 0;
  t.Close();
  EXPECT_EQ(shown, 1);
}

TEST_F(KeyTableTest, TableOfADatabaseAlias) {
  WriteSucheRows();
  // The alias maps KUNDEN to the record file SUCHE.DAT and to a header file under HDR, both
  // resolved against the alias file's folder, as the path checks below show.
  inst_.Write("DATEN/TEST.ALI", "[Aliases]\r\nKUNDEN=SUCHE.DAT,HDR\\KUNDEN.DBH\r\n");
  inst_.Write("DATEN/HDR/KUNDEN.DBH", HeaderFileText(SucheTable()));
  // The alias file is set while the module is not connected.
  QELDefaultDatabase()->SetConnected(false);
  auto database = std::make_unique<TQELDatabase>();
  database->SetDataBaseName(u"TESTDB");
  database->SetDatabaseFile(u"C:\\DATEN\\TEST.ALI");
  database->Loaded();
  {
    TQELTable t;
    // Trailing blanks are cut from the database name, and naming a database switches the path type
    // to TAPDatabase.
    t.SetDatabase(u"TESTDB  ");
    EXPECT_EQ(t.Database(), u"TESTDB");
    EXPECT_EQ(t.QELPathTyp(), TAPDatabase);
    // The table name is given in lower case and still resolves through the alias KUNDEN.
    t.SetTableName(u"kunden");
    EXPECT_EQ(t.MakeOpenDBName(true), u"C:\\DATEN\\SUCHE.DAT");
    EXPECT_EQ(t.getWorkHeaderFile(), u"C:\\DATEN\\HDR\\KUNDEN.DBH");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 7);
    EXPECT_TRUE(t.FindKey({5}));
    EXPECT_EQ(t.FieldByName(u"NAME")->AsString(), u"SCHULZ");
    // Changing the database while the table is open must raise this message; FAIL catches a
    // missing throw.
    try {
      t.SetDatabase(u"X");
      FAIL();
    } catch (const TQELDataSetException& e) {
      EXPECT_NE(e.Message().find(u"Property kann nicht gesetzt werden wenn DB offen ist !"), String::npos);
    }
    t.Close();
    t.SetTableName(u"");
    // With no table name, MakeOpenDBName(true) raises code -1013, while MakeOpenDBName(false)
    // returns an empty string.
    try {
      t.MakeOpenDBName(true);
      FAIL();
    } catch (const TQELDataSetException& e) {
      EXPECT_EQ(e.ErrCode(), -1013);
    }
    EXPECT_EQ(t.MakeOpenDBName(false), u"");
  }
  // The inner block ends before this, so the table is destroyed before the database it names.
  database.reset();
}

}  // namespace
