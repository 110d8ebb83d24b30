// Reading and changing records of real engine files through datasets with
// one buffer and with five: navigation, deletes and their neighbours on a
// key with duplicates, rewrites of the main key, bookmarks and record
// numbers, ranges, filters and searches, a switch of the key while open.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/framework/FieldClasses.h"
#include "tests/dataset/support/qel_table_fixture.h"

namespace {

using namespace qeltest;

// Each test runs once per value given at the end of the file, as the first argument to Table: one
// buffer and five buffers.
class QELRecords : public QELTableTest, public ::testing::WithParamInterface<int> {
 protected:
  // Builds the table with the test's parameter and opens it, so a test that needs nothing set
  // before the open can skip Table and Open.
  TQELTable& Open() {
    TQELTable& t = Table(GetParam());
    t.Open();
    return t;
  }
  // Moves to the record with that NR (from the first).
  static void GoTo(TQELDataSet& ds, int32_t nr) {
    // A linear scan from the first record in the current key order. ASSERT_FALSE in this void
    // helper returns only from GoTo, so the calling test goes on after a miss.
    ds.First();
    while (!ds.Eof() && Nr(ds) != nr) ds.Next();
    ASSERT_FALSE(ds.Eof()) << nr;
  }
};

// Copies the caught exception into keep, because the reference bound in the catch clause dies when
// the block ends. The returned pointer is valid as long as keep is, and is nullptr when f raises
// nothing.
template <typename F>
const TQELDataSetException* Raised(F f, std::unique_ptr<TQELDataSetException>& keep) {
  try {
    f();
  } catch (const TQELDataSetException& e) {
    keep = std::make_unique<TQELDataSetException>(e);
    return keep.get();
  }
  return nullptr;
}

// After the backward loop hits Bof, record 1 stays current, which the field checks rely on. PREIS
// 1.5 shows as "1,50" through the header's #0.00 format with a comma separator. MoveBy returns the
// distance moved: 1 + 7 gives 8, then 8 - 3 gives 5.
TEST_P(QELRecords, WalksForwardsAndBackwards) {
  WriteNumbered(12);
  TQELTable& t = Open();
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  std::vector<int32_t> back;
  t.Last();
  while (!t.Bof()) {
    back.push_back(Nr(t));
    t.Prior();
  }
  EXPECT_EQ(back, (std::vector<int32_t>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(t.FieldByName(u"NAME")->AsString(), u"Name1");
  EXPECT_EQ(t.FieldByName(u"GRUPPE")->AsString(), u"G1");
  EXPECT_DOUBLE_EQ(t.FieldByName(u"PREIS")->AsFloat(), 1.5);
  EXPECT_EQ(t.FieldByName(u"PREIS")->DisplayText(), u"1,50");
  EXPECT_EQ(t.FieldByName(u"MENGE")->AsInteger(), 1);
  EXPECT_EQ(t.MoveBy(7), 7);
  EXPECT_EQ(Nr(t), 8);
  EXPECT_EQ(t.MoveBy(-3), -3);
  EXPECT_EQ(Nr(t), 5);
}

// Eof does not clear the current record: 3 stays readable, with its NR as the first six bytes of
// the raw record. The Prior after Eof lands on 2, not on 3 again.
TEST_P(QELRecords, NextPastTheLastIsEofWithTheLastRecordCurrent) {
  WriteNumbered(3);
  TQELTable& t = Open();
  t.Last();
  t.Next();
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(Nr(t), 3);
  std::vector<uint8_t> record(64, 0);
  EXPECT_TRUE(t.GetCurrentRecord(record.data()));
  EXPECT_EQ(std::string(record.begin(), record.begin() + 6), "000003");
  t.Prior();
  EXPECT_EQ(Nr(t), 2);
}

// Deleting makes the following record current: after 1 goes, 2 is current. MoveBy(3) from 2
// reaches 5, and deleting 5 leaves 6 current.
TEST_P(QELRecords, DeleteWithTheBuffersFilledDeletesTheActiveRecord) {
  WriteNumbered(8);
  TQELTable& t = Open();
  ASSERT_EQ(Nr(t), 1);
  t.Delete();
  EXPECT_TRUE(Stored(1).empty());
  EXPECT_FALSE(Stored(5).empty());
  EXPECT_EQ(StoredCount(), 7);
  EXPECT_EQ(Nr(t), 2);
  t.MoveBy(3);
  EXPECT_EQ(Nr(t), 5);
  t.Delete();
  EXPECT_TRUE(Stored(5).empty());
  EXPECT_EQ(Nr(t), 6);
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{2, 3, 4, 6, 7, 8}));
}

// The GRUPPE key sorts G0 before G1 before G2, so the walk gives 9 first, then 1, 2, 3 of G1, then
// 4.
TEST_P(QELRecords, DeleteOnAKeyWithDuplicatesKeepsTheNeighbours) {
  // GRUPPE "G1" has the records 1, 2, 3 (in the order of their positions),
  // "G2" the record 4, "G0" the record 9.
  WriteRows({ArtikelRecord(1, "a", "G1"), ArtikelRecord(2, "b", "G1"), ArtikelRecord(3, "c", "G1"),
             ArtikelRecord(4, "d", "G2"), ArtikelRecord(9, "e", "G0")});
  TQELTable& t = Table(GetParam());
  t.SetIndexName(u"GRUPPE");
  t.Open();
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{9, 1, 2, 3, 4}));
  GoTo(t, 2);
  t.Delete();
  EXPECT_EQ(Nr(t), 3);  // the next one of the same key, not the first of it
  t.Prior();
  EXPECT_EQ(Nr(t), 1);
  t.Next();
  EXPECT_EQ(Nr(t), 3);
  t.Next();
  EXPECT_EQ(Nr(t), 4);
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{9, 1, 3, 4}));

  t.Close();
}

// Drives the record access object directly with key 3. SetOnStart puts it before the first record,
// so two gmNext reads give 1, then 2. Delete(3, true) removes the record last read, and later
// reads must start from that deleted record's place in the key.
TEST_P(QELRecords, TheRecordAccessObjectReadsTheNeighboursOfADeletedRecord) {
  WriteRows({ArtikelRecord(1, "a", "G1"), ArtikelRecord(2, "b", "G1"), ArtikelRecord(3, "c", "G1"),
             ArtikelRecord(4, "d", "G2")});
  TQELTable& t = Table(GetParam());
  t.Open();
  TQELDB& db = *t.QELTable();
  std::vector<uint8_t> buffer(64, 0);
  auto nrOf = [&] { return std::string(buffer.begin(), buffer.begin() + 6); };
  // Key 3 (GRUPPE): 1, 2, 3 share "G1". Delete 2, then read backwards.
  db.SetOnStart(3);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(db.GetRecord(buffer.data(), gmNext, 3), 0);
  ASSERT_EQ(nrOf(), "000002");
  ASSERT_EQ(db.Delete(3, true), 0);
  ASSERT_EQ(db.GetRecord(buffer.data(), gmPrior, 3), 0);
  EXPECT_EQ(nrOf(), "000001");
  // Delete 1, then read forwards: 3 (not 1 again, and 3 not passed over).
  ASSERT_EQ(db.Delete(3, true), 0);
  ASSERT_EQ(db.GetRecord(buffer.data(), gmNext, 3), 0);
  EXPECT_EQ(nrOf(), "000003");
  ASSERT_EQ(db.GetRecord(buffer.data(), gmNext, 3), 0);
  EXPECT_EQ(nrOf(), "000004");
  // Deleting the last record: forwards there is none, backwards its
  // neighbour; a failed read keeps the anchor.
  ASSERT_EQ(db.Delete(3, true), 0);
  EXPECT_NE(db.GetRecord(buffer.data(), gmNext, 3), 0);
  ASSERT_EQ(db.GetRecord(buffer.data(), gmPrior, 3), 0);
  EXPECT_EQ(nrOf(), "000003");
}

// Two datasets on one file. The other one deletes record 2 under t, and t's own delete of 2 still
// counts as done and moves on to 3.
TEST_P(QELRecords, DeletingARecordAnotherTaskDeletedIsAccepted) {
  WriteNumbered(3);
  TQELTable& t = Open();
  t.Next();
  TQELTable& other = Table();
  other.Open();
  other.Next();
  other.Delete();
  EXPECT_TRUE(Stored(2).empty());
  t.Delete();  // the engine answers -5: accepted
  EXPECT_EQ(Nr(t), 3);
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{1, 3}));
}

// Changing the main key from 3 to 30 replaces the record rather than copying it. The count stays
// 4, and the NAME bytes at offsets 6 to 10 move with it.
TEST_P(QELRecords, ANewMainKeyLeavesOneRecordAndAnExistingOneIsRefused) {
  WriteNumbered(4);
  TQELTable& t = Open();
  GoTo(t, 3);
  t.Edit();
  t.FieldByName(u"NR")->SetAsInteger(30);
  t.Post();
  EXPECT_EQ(Nr(t), 30);
  EXPECT_TRUE(Stored(3).empty());
  const std::vector<uint8_t> moved = Stored(30);
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(std::string(moved.begin() + 6, moved.begin() + 11), "Name3");
  EXPECT_EQ(StoredCount(), 4);
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{1, 2, 4, 30}));

  // Onto a key that exists: -9 with its own text, the edit stays.
  GoTo(t, 2);
  // A post onto an existing key raises TQELIdxError -9 and leaves the dataset in dsEdit. Cancel is
  // needed to return to record 2 unchanged.
  t.Edit();
  t.FieldByName(u"NR")->SetAsInteger(4);
  try {
    t.Post();
    FAIL() << "posted";
  } catch (const TQELIdxError& e) {
    EXPECT_EQ(e.ErrCode(), -9);
    EXPECT_EQ(e.Message(), u"Datensatz ist bereits vorhanden");
  }
  EXPECT_EQ(t.State(), dsEdit);
  t.Cancel();
  EXPECT_EQ(Nr(t), 2);
  EXPECT_EQ(StoredCount(), 4);
  EXPECT_FALSE(Stored(2).empty());
}

// PREIS is stored as eight characters at offset 30 with two implied decimals: 12.5 becomes "
// 0001250". Insert after First still files 15 by its key, between 3 and 20. InsertRecord fills NR
// and NAME in field order.
TEST_P(QELRecords, InsertAndAppendWriteNewRecords) {
  WriteNumbered(3);
  TQELTable& t = Open();
  t.Append();
  t.FieldByName(u"NR")->SetAsInteger(20);
  t.FieldByName(u"NAME")->SetAsString(u"Zwanzig");
  t.FieldByName(u"PREIS")->SetAsFloat(12.5);
  t.Post();
  EXPECT_EQ(Nr(t), 20);
  const std::vector<uint8_t> stored = Stored(20);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(std::string(stored.begin() + 30, stored.begin() + 38), " 0001250");
  t.First();
  t.Insert();
  t.FieldByName(u"NR")->SetAsInteger(15);
  t.Post();
  EXPECT_EQ(Nr(t), 15);
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{1, 2, 3, 15, 20}));
  t.InsertRecord({Variant{int32_t{7}}, Variant{String(u"Sieben")}});
  EXPECT_EQ(Nr(t), 7);
  EXPECT_EQ(StoredCount(), 6);
  // A key that exists: -9.
  t.Append();
  t.FieldByName(u"NR")->SetAsInteger(1);
  std::unique_ptr<TQELDataSetException> keep;
  // Raised catches the -9 so the Cancel below still runs and the count can be checked.
  const TQELDataSetException* e = Raised([&] { t.Post(); }, keep);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Message(), u"Datensatz ist bereits vorhanden");
  t.Cancel();
  EXPECT_EQ(StoredCount(), 6);
}

// The bookmark holds BookmarkSize bytes and finds record 30 by its content, not by its position.
// Appending keys 1 and 2, which sort before 30, moves it from RecNo 3 to 5.
TEST_P(QELRecords, ABookmarkFindsItsRecordAfterInsertsBeforeIt) {
  WriteRows({ArtikelRecord(10, "a", "G"), ArtikelRecord(20, "b", "G"), ArtikelRecord(30, "c", "G")});
  TQELTable& t = Open();
  GoTo(t, 30);
  EXPECT_EQ(t.RecNo(), 3);
  const TBookmark third = t.GetBookmark();
  ASSERT_EQ(static_cast<int32_t>(third.size()), t.BookmarkSize());
  t.First();
  t.AppendRecord({Variant{int32_t{1}}});
  t.AppendRecord({Variant{int32_t{2}}});
  t.GotoBookmark(third);
  EXPECT_EQ(Nr(t), 30);
  EXPECT_EQ(t.RecNo(), 5);  // counted again: the inserts changed the positions
  EXPECT_EQ(t.RecordCount(), 5);
  t.Prior();
  EXPECT_EQ(t.RecNo(), 4);
}

// The writes go through QELTable() and bypass the dataset, so RecNo must see that its stored
// numbers are stale. The two writes run back to back, and both must still be noticed: RecNo goes
// from 3 to 5.
TEST_P(QELRecords, RecordNumbersAfterTwoInvalidationsInOneMillisecond) {
  WriteRows({ArtikelRecord(10, "a", "G"), ArtikelRecord(20, "b", "G"), ArtikelRecord(30, "c", "G")});
  TQELTable& t = Open();
  t.MoveBy(2);
  ASSERT_EQ(t.RecNo(), 3);
  // Two writes through the record access object, back to back: each makes
  // the numbers the buffers carry stale.
  for (int32_t nr : {1, 2}) {
    std::vector<uint8_t> record = ArtikelRecord(nr, "n", "G");
    ASSERT_EQ(t.QELTable()->Write(record.data(), false), 0);
  }
  EXPECT_EQ(t.RecNo(), 5);
  EXPECT_EQ(t.RecordCount(), 5);
}

// Under the range from 000003 to 000006, RecordCount and RecNo count only records inside it.
// SetRecNo(3) therefore reaches NR 5 (3, 4, 5), and Last is number 4.
TEST_P(QELRecords, RecordCountAndRecNoUnderARange) {
  WriteNumbered(8);
  TQELTable& t = Open();
  EXPECT_EQ(t.RecordCount(), 8);
  t.DoSetRange(reinterpret_cast<const uint8_t*>("000003"), 0, reinterpret_cast<const uint8_t*>("000006"), 0);
  t.First();
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{3, 4, 5, 6}));
  EXPECT_EQ(t.RecordCount(), 4);
  t.SetRecNo(3);
  EXPECT_EQ(Nr(t), 5);
  EXPECT_EQ(t.RecNo(), 3);
  t.Last();
  EXPECT_EQ(t.RecNo(), 4);
  t.DoResetRange();
  t.First();
  EXPECT_EQ(t.RecordCount(), 8);
  EXPECT_EQ(Walk(t).size(), 8u);
}

// WriteNumbered puts nr % 3 == 1 in G1, 2 in G2 and 0 in G0. While not filtered, only the Find
// methods apply the text. A FindNext with no further match returns false and stays on 7.
TEST_P(QELRecords, FilterTextOnFilterRecordAndSearches) {
  WriteNumbered(9);  // GRUPPE G1: 1, 4, 7; G2: 2, 5, 8; G0: 3, 6, 9
  TQELTable& t = Table(GetParam());
  t.SetFilterText(u"GRUPPE = 'G1'");
  t.Open();
  EXPECT_TRUE(t.IsSequenced());
  // Not filtered: FindFirst and FindNext use the filter text.
  EXPECT_TRUE(t.FindFirst());
  EXPECT_EQ(Nr(t), 1);
  EXPECT_TRUE(t.FindNext());
  EXPECT_EQ(Nr(t), 4);
  EXPECT_TRUE(t.FindNext());
  EXPECT_EQ(Nr(t), 7);
  EXPECT_FALSE(t.FindNext());
  EXPECT_EQ(Nr(t), 7);
  EXPECT_TRUE(t.FindLast());
  EXPECT_EQ(Nr(t), 7);
  EXPECT_TRUE(t.FindPrior());
  EXPECT_EQ(Nr(t), 4);
  EXPECT_EQ(Walk(t).size(), 9u);
  // Filtered.
  t.SetFiltered(true);
  EXPECT_FALSE(t.IsSequenced());
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{1, 4, 7}));
  t.SetFilterText(u"GRUPPE = 'G2' OR NR >= 9");
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{2, 5, 8, 9}));
  // And the program's own test on top.
  t.OnFilterRecord = [](TDataSet& ds, bool& accept) { accept = ds.FieldByName(u"NR")->AsInteger() % 2 == 0; };
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{2, 8}));
  t.SetFilterText(u"");
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{2, 4, 6, 8}));
  t.SetFiltered(false);
  EXPECT_EQ(Walk(t).size(), 9u);
}

// On the NAME key, renaming 2 to "z" moves it to the end and keeps it current, so Next reaches Eof
// and Prior reaches 5.
TEST_P(QELRecords, AnEditThatMovesTheRecordInTheKeyOrder) {
  WriteRows({ArtikelRecord(1, "a", "G"), ArtikelRecord(2, "b", "G"), ArtikelRecord(3, "c", "G"),
             ArtikelRecord(4, "d", "G"), ArtikelRecord(5, "e", "G")});
  TQELTable& t = Table(GetParam());
  t.SetIndexName(u"NAME");
  t.Open();
  GoTo(t, 2);
  t.Edit();
  t.FieldByName(u"NAME")->SetAsString(u"z");
  t.Post();
  EXPECT_EQ(Nr(t), 2);
  t.Next();
  EXPECT_TRUE(t.Eof());
  t.Prior();
  EXPECT_EQ(Nr(t), 5);
  // An edit that keeps the place keeps the neighbours.
  GoTo(t, 3);
  t.Edit();
  t.FieldByName(u"PREIS")->SetAsFloat(9);
  t.Post();
  EXPECT_DOUBLE_EQ(t.FieldByName(u"PREIS")->AsFloat(), 9);
  t.Prior();
  EXPECT_EQ(Nr(t), 1);
  t.MoveBy(2);
  EXPECT_EQ(Nr(t), 4);
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{1, 3, 4, 5, 2}));
}

// PREIS and MENGE are not part of the GRUPPE key, so each edit keeps the record's place. The walk
// must then visit all 30 records exactly once in each direction.
TEST_P(QELRecords, EditingEveryRecordOfAWalkSeesEachOnce) {
  WriteNumbered(30);  // GRUPPE G0, G1, G2: ten records each
  TQELTable& t = Table(GetParam());
  t.SetIndexName(u"GRUPPE");
  t.Open();
  std::vector<int32_t> seen;
  for (t.First(); !t.Eof(); t.Next()) {
    seen.push_back(Nr(t));
    t.Edit();
    t.FieldByName(u"PREIS")->SetAsFloat(Nr(t) + 0.5);
    t.Post();
  }
  ASSERT_EQ(seen.size(), 30u);
  EXPECT_EQ(std::set<int32_t>(seen.begin(), seen.end()).size(), 30u);
  EXPECT_EQ(Walk(t), seen);
  GoTo(t, 7);
  EXPECT_DOUBLE_EQ(t.FieldByName(u"PREIS")->AsFloat(), 7.5);
  // Backwards as well.
  seen.clear();
  for (t.Last(); !t.Bof(); t.Prior()) {
    seen.push_back(Nr(t));
    t.Edit();
    t.FieldByName(u"MENGE")->SetAsInteger(Nr(t) * 2);
    t.Post();
  }
  EXPECT_EQ(seen.size(), 30u);
  EXPECT_EQ(std::set<int32_t>(seen.begin(), seen.end()).size(), 30u);
}

// Switching the key while open keeps record 3 current. The NAME order is Anker(2), Boje(4),
// Mast(3), Zeppelin(1), which is key 2, and SetStartKey(1) returns to NR order.
TEST_P(QELRecords, SwitchingTheKeyWhileOpenKeepsTheRecord) {
  WriteRows({ArtikelRecord(1, "Zeppelin", "G"), ArtikelRecord(2, "Anker", "G"), ArtikelRecord(3, "Mast", "G"),
             ArtikelRecord(4, "Boje", "G")});
  TQELTable& t = Open();
  GoTo(t, 3);
  t.SetIndexName(u"NAME");
  EXPECT_EQ(t.StartKey(), 2);
  EXPECT_EQ(Nr(t), 3);
  t.Next();
  EXPECT_EQ(Nr(t), 1);  // after "Mast" comes "Zeppelin"
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{2, 4, 3, 1}));
  t.SetStartKey(1);
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{1, 2, 3, 4}));
}

// The fields are built from UpdateFieldDefs before the open, so the calculated DOPPELT can be
// added next to them. OnCalcFields doubles NR: record 1 gives 2, record 2 gives 4.
TEST_P(QELRecords, CalculatedFieldsOutsideTheirStatesHaveNoValue) {
  WriteNumbered(2);
  TQELTable& t = Table(GetParam());
  t.UpdateFieldDefs();
  for (int32_t i = 0; i < t.FieldDefs().Count(); ++i) {
    const TFieldDef& def = t.FieldDefs().Item(i);
    t.AddField(CreateDefaultField(def.DataType, def.Name, def.Size, def.Required));
  }
  auto twice = std::make_unique<TIntegerField>(u"DOPPELT");
  twice->SetFieldKind(fkCalculated);
  t.AddField(std::move(twice));
  t.OnCalcFields = [](TDataSet& ds) {
    ds.FieldByName(u"DOPPELT")->SetAsInteger(ds.FieldByName(u"NR")->AsInteger() * 2);
  };
  t.Open();
  EXPECT_EQ(t.FieldByName(u"DOPPELT")->AsInteger(), 2);
  t.Next();
  EXPECT_EQ(t.FieldByName(u"DOPPELT")->AsInteger(), 4);
  // In the filter state (here: inside OnFilterRecord) there is no value.
  bool hadValue = true;
  t.OnFilterRecord = [&](TDataSet& ds, bool& accept) {
    hadValue = !ds.FieldByName(u"DOPPELT")->IsNull();
    accept = true;
  };
  // Turning the filter on while open runs OnFilterRecord at once. Calculated values are not filled
  // in that state, so DOPPELT reads as null there.
  t.SetFiltered(true);
  EXPECT_FALSE(hadValue);
}

// Parameters 1 and 5 run every QELRecords test with one buffer and with five.
INSTANTIATE_TEST_SUITE_P(BufferCounts, QELRecords, ::testing::Values(1, 5));

}  // namespace
