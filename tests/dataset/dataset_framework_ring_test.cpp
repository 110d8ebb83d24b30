// The framework's buffer ring over the in-memory dataset, with one buffer
// and with five: which records the buffers hold after each move, where the
// cursor is before each fetch and change, MoveBy across the window's edges,
// centred and exact resyncs, and changing the buffer count while open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/framework/EDatabaseError.h"
#include "tests/dataset/support/memory_dataset.h"

namespace {

using qeltest::MemoryDataSet;

std::vector<TFieldDef> Defs() { return {{u"NR", ftInteger, 0, false}, {u"NAME", ftString, 10, false}}; }

// Ten records with the ids 1..10 (NR = id).
void Fill(MemoryDataSet& ds, int count = 10) {
  for (int i = 1; i <= count; ++i) ds.AddRow({i, String(u"N") + static_cast<char16_t>(u'0' + i % 10)});
}

class Ring : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    Fill(ds_);
    ds_.SetBufferCount(GetParam());
    ds_.Open();
  }
  int Buffers() const { return GetParam(); }
  // The ids in the filled buffers, in order.
  std::vector<int> Window() {
    std::vector<int> ids;
    for (int i = 0; i < ds_.BufferedRecordCount(); ++i) ids.push_back(ds_.BufferId(i));
    return ids;
  }
  static std::vector<int> Range(int from, int to) {
    std::vector<int> ids;
    for (int i = from; i <= to; ++i) ids.push_back(i);
    return ids;
  }
  int ActiveId() { return ds_.FieldByName(u"NR")->AsInteger(); }

  MemoryDataSet ds_{Defs()};
};

TEST_P(Ring, OpenFillsTheWindowAndTheCursorRunsAhead) {
  EXPECT_EQ(Window(), Range(1, Buffers()));
  EXPECT_EQ(ds_.ActiveRecord(), 0);
  EXPECT_EQ(ActiveId(), 1);
  EXPECT_TRUE(ds_.Bof());
  // The cursor stands on the last buffer filled, not on the active one.
  EXPECT_EQ(ds_.CursorBuffer(), Buffers() - 1);
  EXPECT_EQ(ds_.CursorRow(), Buffers() - 1);
}

TEST_P(Ring, MoveByInsideAndAcrossTheWindow) {
  // Inside the window: no fetch.
  ds_.ClearJournal();
  EXPECT_EQ(ds_.MoveBy(Buffers() - 1), Buffers() - 1);
  EXPECT_TRUE(ds_.journal.empty());
  EXPECT_EQ(ActiveId(), Buffers());

  // One step past the window: the ring scrolls by one, fetching after the
  // buffer the cursor is already on.
  EXPECT_EQ(ds_.MoveBy(1), 1);
  EXPECT_EQ(ds_.journal, (std::vector<std::string>{"Get next"}));
  EXPECT_EQ(Window(), Range(2, Buffers() + 1));
  EXPECT_EQ(ds_.ActiveRecord(), Buffers() - 1);
  EXPECT_EQ(ActiveId(), Buffers() + 1);

  // Back across the window's start: the cursor is first put on buffer 0
  // (with one buffer it is there already).
  ds_.ClearJournal();
  EXPECT_EQ(ds_.MoveBy(-Buffers()), -Buffers());
  EXPECT_EQ(ActiveId(), 1);
  EXPECT_EQ(ds_.ActiveRecord(), 0);
  EXPECT_EQ(Window(), Range(1, Buffers()));
  ASSERT_FALSE(ds_.journal.empty());
  EXPECT_EQ(ds_.journal.front(), Buffers() > 1 ? "Set 2" : "Get prior");
  EXPECT_EQ(ds_.journal.back(), "Get prior");

  // Beyond the ends: BOF and EOF, the distance actually moved.
  EXPECT_EQ(ds_.MoveBy(-3), 0);
  EXPECT_TRUE(ds_.Bof());
  EXPECT_EQ(ds_.MoveBy(25), 9);
  EXPECT_TRUE(ds_.Eof());
  EXPECT_EQ(ActiveId(), 10);
  EXPECT_EQ(Window(), Range(11 - Buffers(), 10));
  EXPECT_EQ(ds_.MoveBy(1), 0);
}

TEST_P(Ring, FirstAndLast) {
  ds_.Last();
  EXPECT_TRUE(ds_.Eof());
  EXPECT_EQ(ActiveId(), 10);
  EXPECT_EQ(Window(), Range(11 - Buffers(), 10));
  EXPECT_EQ(ds_.ActiveRecord(), Buffers() - 1);
  ds_.First();
  EXPECT_TRUE(ds_.Bof());
  EXPECT_EQ(ActiveId(), 1);
  EXPECT_EQ(Window(), Range(1, Buffers()));
}

TEST_P(Ring, GotoBookmarkResyncsCentred) {
  ds_.MoveBy(6);
  const TBookmark seven = ds_.GetBookmark();
  ds_.First();
  ds_.GotoBookmark(seven);
  EXPECT_EQ(ActiveId(), 7);
  const int centre = (Buffers() - 1) / 2;
  EXPECT_EQ(ds_.ActiveRecord(), centre);
  EXPECT_EQ(Window(), Range(7 - centre, 7 - centre + Buffers() - 1));

  // Near the end the window is filled backwards: centred as far as records go.
  ds_.MoveBy(3);
  const TBookmark ten = ds_.GetBookmark();
  ds_.First();
  ds_.GotoBookmark(ten);
  EXPECT_EQ(ActiveId(), 10);
  EXPECT_EQ(Window(), Range(11 - Buffers(), 10));
  EXPECT_EQ(ds_.ActiveRecord(), Buffers() - 1);
}

TEST_P(Ring, ResyncWithoutCentreKeepsTheActiveRow) {
  ds_.MoveBy(Buffers() - 1);  // last row of the window, record Buffers()
  ds_.ResyncNow(0);
  EXPECT_EQ(ActiveId(), Buffers());
  EXPECT_EQ(ds_.ActiveRecord(), Buffers() - 1);
  EXPECT_EQ(Window(), Range(1, Buffers()));
}

TEST_P(Ring, ExactResyncOfAVanishedRecordRaises) {
  ds_.MoveBy(2);
  const TBookmark three = ds_.GetBookmark();
  ds_.Delete();  // record 3 is gone
  EXPECT_EQ(ActiveId(), 4);
  EXPECT_THROW(ds_.GotoBookmark(three), EDatabaseError);
}

TEST_P(Ring, ChangesWorkOnTheActiveRecordNotOnTheCursors) {
  // With five buffers the cursor stands on record 5 after the open.
  ds_.ClearJournal();
  ds_.Delete();
  ASSERT_GE(ds_.journal.size(), 2u);
  EXPECT_EQ(ds_.journal[0], Buffers() > 1 ? "Set 1" : "Delete 1");
  EXPECT_EQ(ds_.RowCount(), 9);
  EXPECT_EQ(ds_.RowId(0), 2);
  EXPECT_EQ(ActiveId(), 2);
  EXPECT_EQ(Window(), Range(2, Buffers() + 1));

  ds_.MoveBy(1);  // record 3
  ds_.ClearJournal();
  ds_.Edit();
  EXPECT_EQ(ds_.journal.back(), "Edit 3");
  ds_.FieldByName(u"NAME")->SetAsString(u"DREI");
  ds_.Post();
  EXPECT_EQ(std::get<String>(ds_.RowValue(1, 1)), u"DREI");
  EXPECT_EQ(ActiveId(), 3);
}

TEST_P(Ring, InsertGoesBeforeTheActiveRecordAppendAfterTheLast) {
  ds_.MoveBy(2);  // record 3
  ds_.Insert();
  EXPECT_EQ(ds_.State(), dsInsert);
  ds_.FieldByName(u"NR")->SetAsInteger(33);
  ds_.Post();
  EXPECT_EQ(ActiveId(), 33);
  EXPECT_EQ(std::get<int32_t>(ds_.RowValue(2, 0)), 33);
  EXPECT_EQ(std::get<int32_t>(ds_.RowValue(3, 0)), 3);

  ds_.First();
  ds_.Append();
  ds_.FieldByName(u"NR")->SetAsInteger(99);
  ds_.Post();
  EXPECT_EQ(ActiveId(), 99);
  EXPECT_EQ(std::get<int32_t>(ds_.RowValue(ds_.RowCount() - 1, 0)), 99);
  ds_.Next();
  EXPECT_TRUE(ds_.Eof());
}

TEST_P(Ring, CancelledInsertRestoresTheWindow) {
  ds_.MoveBy(2);
  ds_.Insert();
  ds_.Cancel();
  EXPECT_EQ(ds_.State(), dsBrowse);
  EXPECT_EQ(ActiveId(), 3);
  EXPECT_EQ(ds_.RowCount(), 10);
  ds_.Last();
  ds_.Append();
  ds_.Cancel();
  EXPECT_EQ(ActiveId(), 10);
}

TEST_P(Ring, ChangingTheBufferCountWhileOpen) {
  ds_.MoveBy(7);  // record 8
  ds_.SetBufferCount(3);
  EXPECT_EQ(ds_.BufferCount(), 3);
  EXPECT_EQ(ActiveId(), 8);
  EXPECT_EQ(ds_.BufferedRecordCount(), 3);
  ds_.SetBufferCount(7);
  EXPECT_EQ(ds_.BufferedRecordCount(), 7);
  EXPECT_EQ(ActiveId(), 8);
  ds_.Next();
  ds_.Next();
  EXPECT_EQ(ActiveId(), 10);
}

TEST_P(Ring, RecNoAndSetRecNo) {
  ds_.SetRecNo(6);
  EXPECT_EQ(ActiveId(), 6);
  EXPECT_EQ(ds_.RecNo(), 6);
  EXPECT_EQ(ds_.RecordCount(), 10);
}

INSTANTIATE_TEST_SUITE_P(BufferCounts, Ring, ::testing::Values(1, 5));

TEST(RingEmpty, AnEmptyDatasetHasNoBuffersFilled) {
  MemoryDataSet ds(Defs());
  ds.SetBufferCount(5);
  ds.Open();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.MoveBy(1), 0);
  EXPECT_THROW(ds.Delete(), EDatabaseError);
  // Edit of an empty dataset inserts.
  ds.Edit();
  EXPECT_EQ(ds.State(), dsInsert);
  ds.FieldByName(u"NR")->SetAsInteger(1);
  ds.Post();
  EXPECT_FALSE(ds.IsEmpty());
  EXPECT_EQ(ds.RowCount(), 1);
}

}  // namespace
