// Ranges of TQELTable on a real engine file: for each key kind and over the
// leading fields of a three-field key the records read from First to EOF,
// RecordCount and the engine's count on the same bounds agree; boosts;
// CancelRange; the master link.
#include <gtest/gtest.h>

#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/TDataSource.h"
#include "tests/dataset/support/key_table_fixture.h"

namespace {

using namespace qeltest;

class QELRanges : public KeyTableTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    KeyTableTest::SetUp();
    WriteSucheRows();
  }
  TQELTable& Open(int32_t key = 1) { return Suche(key, GetParam()); }
};

struct RangeCase {
  const char* name;
  int32_t key;
  std::vector<Variant> start, end;
  std::vector<int32_t> walk;
  // The engine's bounds: key position, key length, start and end bytes.
  int32_t keyPos, keyLen;
  std::string startBytes, endBytes;
};

TEST_P(QELRanges, WalkRecordCountAndEngineCountAgree) {
  const std::vector<RangeCase> cases = {
      {"A key", 1, {3}, {5}, {3, 4, 5}, 0, 6, "000003", "000005"},
      {"G key, lower-case bounds", 2, {String(u"meier")}, {String(u"schulz")}, {2, 3, 4, 5}, 6, 20,
       "meier               ", "schulz              "},
      {"N key", 3, {255}, {1000}, {2, 3, 4, 5}, 26, 2, std::string("\xFF\x00", 2), std::string("\xE8\x03", 2)},
      {"first field of three", 4, {String(u"G2")}, {String(u"G2")}, {4, 5, 6}, 28, 14, "G2  ", "G2  "},
      {"first two fields of three", 4, {String(u"G1"), String(u"T2")}, {String(u"G2"), String(u"T1")},
       {3, 4, 5}, 28, 14, "G1  T2  ", "G2  T1  "},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQELTable& t = Open(c.key);
    t.SetRange(c.start, c.end);
    EXPECT_EQ(Walk(t), c.walk);
    EXPECT_EQ(t.RecordCount(), static_cast<int32_t>(c.walk.size()));
    EXPECT_EQ(EngineCountInRange(c.key, c.keyPos, c.keyLen, c.startBytes, c.endBytes),
              static_cast<int32_t>(c.walk.size()));
    t.Last();
    EXPECT_EQ(Nr(t), c.walk.back());
    EXPECT_EQ(t.RecNo(), static_cast<int32_t>(c.walk.size()));
    t.Close();
  }
}

TEST_P(QELRanges, RangeBuffersThroughTheIndexFields) {
  TQELTable& t = Open(1);
  t.SetRangeStart();
  t.FieldByName(u"NR")->SetAsInteger(2);
  t.SetRangeEnd();
  t.FieldByName(u"NR")->SetAsInteger(3);
  EXPECT_TRUE(t.ApplyRange());
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{2, 3}));
  EXPECT_FALSE(t.ApplyRange());  // the same bounds again: no change
  t.EditRangeEnd();
  t.FieldByName(u"NR")->SetAsInteger(6);
  t.Post();
  EXPECT_TRUE(t.ApplyRange());
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{2, 3, 4, 5, 6}));
  // Only an end bound: the start buffer cleared (not edited) stays open.
  t.CancelRange();
  t.SetRangeStart();
  t.Post();
  t.SetRangeEnd();
  t.FieldByName(u"NR")->SetAsInteger(2);
  t.ApplyRange();
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{1, 2}));
}

TEST_P(QELRanges, SetRangeAndReadFirstAndBoostedRanges) {
  TQELTable& t = Open(1);
  t.Last();
  t.SetRangeAndReadFirst({2}, {4});
  EXPECT_EQ(Nr(t), 2);
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{2, 3, 4}));

  t.SetBoostedRange({5}, {7});
  EXPECT_TRUE(t.Boosted());
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{5, 6, 7}));
  t.EndBoost();
  EXPECT_FALSE(t.Boosted());

  // A boost without burst asks the engine nothing and raises nothing.
  t.StartBoostExt({1}, {3}, btNone);
  EXPECT_TRUE(t.Boosted());
  t.EndBoost();
  t.StartBoost({1}, {3});
  EXPECT_TRUE(t.Boosted());
  t.Close();
  EXPECT_FALSE(t.Boosted());
}

TEST_P(QELRanges, CancelRangeResyncsOnlyWhenARangeIsSet) {
  TQELTable& t = Open(1);
  TDataSource source(&t);
  int32_t changes = 0;
  source.OnDataChange = [&](TDataSource&, TField*) { ++changes; };
  int32_t afterScrolls = 0;
  t.AfterScroll = [&](TDataSet&) { ++afterScrolls; };
  t.FindKey({3});
  changes = 0;
  afterScrolls = 0;
  t.CancelRange();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(afterScrolls, 0);
  EXPECT_EQ(Nr(t), 3);

  t.SetRange({2}, {3});
  changes = 0;
  afterScrolls = 0;
  t.CancelRange();
  EXPECT_GT(changes, 0);
  EXPECT_EQ(afterScrolls, 1);
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(t.RecordCount(), 7);
}

TEST_P(QELRanges, MasterLinkRangesTheDetailOverItsLeadingKeyFields) {
  WriteRows({MasterRecord("G1", "T1", "eins"), MasterRecord("G2", "T1", "zwei"), MasterRecord("G2", "T9", "drei")},
            u"C:\\DATEN\\MASTER.DAT");
  TQELTable& master = Table(1, u"C:\\DATEN\\MASTER");
  master.Open();
  TDataSource masterSource(&master);
  TQELTable& detail = Table(GetParam(), kSuche);
  detail.SetIndexName(u"GTP");
  detail.SetMasterSource(&masterSource);
  detail.SetMasterFields(u"GRUPPE;TEIL");
  detail.Open();
  EXPECT_EQ(Walk(detail), (std::vector<int32_t>{1, 2}));
  master.Next();
  EXPECT_EQ(Walk(detail), (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(detail.RecordCount(), 2);
  master.Next();
  EXPECT_TRUE(detail.Eof() && detail.Bof());

  // A new detail record takes the master's values in its leading key fields.
  master.Prior();
  detail.Insert();
  EXPECT_EQ(detail.FieldByName(u"GRUPPE")->AsString(), u"G2");
  EXPECT_EQ(detail.FieldByName(u"TEIL")->AsString(), u"T1");
  detail.Cancel();

  // Closing the master cancels the detail's range.
  master.Close();
  EXPECT_EQ(Walk(detail).size(), 7u);
}

TEST_P(QELRanges, CircularMasterSourceIsRefused) {
  TQELTable& a = Open(1);
  TDataSource sourceA(&a);
  TQELTable& b = Table(1, kSuche);
  TDataSource sourceB(&b);
  b.SetMasterSource(&sourceA);
  try {
    a.SetMasterSource(&sourceB);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Zirkuläre Datenverbindungen sind nicht erlaubt");
  }
  b.SetMasterSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Buffers, QELRanges, ::testing::Values(1, 5));

}  // namespace
