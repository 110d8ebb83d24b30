// The memory the caches keep between calls: the process's budget, the
// task's record cache and the page cache's pages beyond its maximum.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/cache/cCacheBudget.h"
#include "engine/cache/cCacheList.h"
#include "engine/cache/cRecordCache.h"
#include "tests/engine/support/engine_env.h"

using enginetest::EngineEnv;

namespace {

constexpr int64_t kMiB = 1024 * 1024;

// A holder that holds what the test says and gives back in steps of `step`.
class FakeHolder : public cCacheHolder {
 public:
  FakeHolder(int64_t held, int64_t step) : held_(held), step_(step) {}
  int64_t HeldBytes() const override { return held_; }
  int64_t GiveBack(int64_t bytes) override {
    ++asked;
    int64_t given = 0;
    while (given < bytes && held_ >= step_) {
      held_ -= step_;
      given += step_;
    }
    return given;
  }
  void Hold(int64_t held) { held_ = held; }
  int asked = 0;

 private:
  int64_t held_;
  int64_t step_;
};

// A key identity of pages that each hold their page number, written to a map.
class PageFile : public cKeyIdentity {
 public:
  AnsiString IdentityFileName() const override { return "CACHE.IDX"; }
  bool LoadPage(int32_t position, uint8_t* page) override {
    ++loads;
    std::memset(page, static_cast<int>(position / kPageBytes), kPageBytes);
    return true;
  }
  bool StorePage(int32_t position, const uint8_t* page) override {
    stored[position] = std::vector<uint8_t>(page, page + kPageBytes);
    return true;
  }
  void PageModified() override {}
  void PageRegistered(bool) override {}
  int32_t OpenCount() const override { return 1; }
  void DiscardPendingHeaderChanges() override {}

  int loads = 0;
  std::map<int32_t, std::vector<uint8_t>> stored;
};

int32_t Pos(int i) { return cKeyIdentity::kPageBytes * (i + 1); }

// Reads pages first..first+count-1 through the list, each left unpinned.
void ReadPages(cCacheList& list, PageFile& file, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    cCacheSeite* page = list.GetPage(&file, kPageIndex, Pos(i));
    ASSERT_NE(page, nullptr);
    list.Unpin(page);
  }
}

std::string RecordOf(char fill, int32_t length = 100) { return std::string(static_cast<size_t>(length), fill); }

// What the cache answers for the record at `position` ("" when not kept).
std::string Found(cRecordCache& records, const cKeyIdentity& file, int32_t position, int32_t length = 100) {
  std::string out(static_cast<size_t>(length), '\0');
  return records.Find(&file, position, length, out.data()) ? out : std::string();
}

}  // namespace

TEST(CacheBudget, TheSettingIsWholeMebibytesUpTo65536AndAnythingElseTheDefault) {
  const int64_t fallback = cCacheBudget::kDefaultMebibytes * kMiB;
  const struct {
    const char* text;
    int64_t bytes;
  } cases[] = {
      {nullptr, fallback}, {"", fallback},         {"0", 0},           {"1", kMiB},
      {"256", 256 * kMiB}, {"65536", 65536 * kMiB}, {"65537", fallback}, {"1234567", fallback},
      {"-1", fallback},    {"12a", fallback},       {" 8", fallback},    {"8 ", fallback},
      {"1.5", fallback},   {"0x10", fallback},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cCacheBudget::LimitFromSetting(c.text), c.bytes) << (c.text ? c.text : "(none)");
}

TEST(CacheBudget, OverTheLimitTheLargestHoldersGiveBackUntilFifteenSixteenthsAreHeld) {
  cCacheBudget budget(1600);
  FakeHolder small(200, 10), large(1000, 10);
  budget.Join(&small);
  budget.Join(&large);
  budget.Join(&large);  // joins once
  budget.Balance();
  EXPECT_EQ(large.asked + small.asked, 0) << "within the limit nobody is asked";

  large.Hold(1500);  // 1700 held
  budget.Balance();
  EXPECT_EQ(budget.HeldBytes(), 1500) << "down to 15/16 of 1600";
  EXPECT_EQ(small.HeldBytes(), 200) << "the largest gave it all";

  // A holder that cannot give enough: the next one gives the rest.
  FakeHolder stuck(3000, 1'000'000);
  budget.Join(&stuck);
  budget.Balance();
  EXPECT_EQ(stuck.HeldBytes(), 3000);
  EXPECT_EQ(large.HeldBytes(), 0);
  EXPECT_EQ(small.HeldBytes(), 0);

  budget.Leave(&stuck);
  EXPECT_EQ(budget.HeldBytes(), 0);
  large.Hold(5000);
  budget.SetLimit(-7);
  EXPECT_EQ(budget.Limit(), 0) << "below 0 counts as 0";
  EXPECT_EQ(budget.HeldBytes(), 0) << "a new limit balances at once";
}

TEST(RecordCache, KeepsWholeRecordsAtTheirBoundariesAndForgetsWhatAWriteTouches) {
  cCacheBudget budget(kMiB);
  cRecordCache records(&budget);
  EngineEnv env;
  PageFile file, other;
  for (int i = 0; i < 5; ++i) records.Keep(&file, i * 100, RecordOf(static_cast<char>('a' + i)).data(), 100);
  records.Keep(&other, 0, RecordOf('z').data(), 100);
  EXPECT_EQ(records.Count(), 6);
  EXPECT_EQ(Found(records, file, 200), RecordOf('c'));
  EXPECT_EQ(Found(records, other, 0), RecordOf('z')) << "each file its own records";
  EXPECT_EQ(Found(records, file, 200, 50), "") << "a read of another length is not answered";

  // Not kept: off a record boundary, beyond the longest kept length.
  records.Keep(&file, 150, RecordOf('x').data(), 100);
  EXPECT_EQ(Found(records, file, 150), "");
  const std::string huge(cRecordCache::kMaxRecordBytes + 1, 'h');
  records.Keep(&other, 0, huge.data(), static_cast<int32_t>(huge.size()));
  EXPECT_EQ(Found(records, other, 0), RecordOf('z')) << "a record too long leaves the file's records alone";

  // A write of bytes 250..349 touches the records at 200 and 300.
  records.Forget(&file, 250, 100);
  EXPECT_EQ(Found(records, file, 100), RecordOf('b'));
  EXPECT_EQ(Found(records, file, 200), "");
  EXPECT_EQ(Found(records, file, 300), "");
  EXPECT_EQ(Found(records, file, 400), RecordOf('e'));
  // A cut from 120 on: every record from 100 on.
  records.Forget(&file, 120, -1);
  EXPECT_EQ(Found(records, file, 0), RecordOf('a'));
  EXPECT_EQ(Found(records, file, 100), "");
  EXPECT_EQ(Found(records, file, 400), "");

  // A record of another length replaces the file's records.
  records.Keep(&file, 60, RecordOf('L', 60).data(), 60);
  EXPECT_EQ(Found(records, file, 0), "");
  EXPECT_EQ(Found(records, file, 60, 60), RecordOf('L', 60));

  records.DropIdentity(&file);
  EXPECT_EQ(Found(records, file, 60, 60), "");
  EXPECT_EQ(Found(records, other, 0), RecordOf('z'));
  EXPECT_EQ(records.Count(), 1);
  EXPECT_EQ(records.HeldBytes(), cRecordCache::kRecordOverhead + 100);
}

TEST(RecordCache, KeepsWithinTheBudgetTheLeastRecentlyUsedGoingFirstAndNothingWithoutOne) {
  EngineEnv env;
  PageFile file;
  const int64_t per_record = cRecordCache::kRecordOverhead + 100;
  cCacheBudget budget(10 * per_record);
  cRecordCache records(&budget);
  for (int i = 0; i < 10; ++i) records.Keep(&file, i * 100, RecordOf('r').data(), 100);
  EXPECT_EQ(records.Count(), 10);
  EXPECT_EQ(Found(records, file, 0), RecordOf('r'));  // record 0 is the newest now
  records.Keep(&file, 1000, RecordOf('n').data(), 100);
  EXPECT_LE(records.HeldBytes(), budget.Limit());
  EXPECT_EQ(Found(records, file, 0), RecordOf('r')) << "used last, kept";
  EXPECT_EQ(Found(records, file, 1000), RecordOf('n'));
  EXPECT_EQ(Found(records, file, 100), "") << "the least recently used went";

  budget.SetLimit(0);
  EXPECT_EQ(records.Count(), 0);
  records.Keep(&file, 0, RecordOf('r').data(), 100);
  EXPECT_EQ(records.Count(), 0) << "a limit of 0 keeps nothing";

  cRecordCache unbudgeted(nullptr);
  unbudgeted.Keep(&file, 0, RecordOf('r').data(), 100);
  EXPECT_EQ(unbudgeted.Count(), 0);
}

TEST(PageCache, WithinABudgetPagesBeyondTheMaximumStayUntilItIsSpentThenTheOldestCleanOnesGo) {
  EngineEnv env;
  PageFile file;
  cCacheBudget budget(60 * cCacheList::kPageMemory);
  cCacheList list(budget, 15);
  ReadPages(list, file, 0, 40);
  EXPECT_EQ(list.Count(), 40) << "pages beyond 1.5 times the maximum stay within the budget";
  EXPECT_EQ(list.HeldBytes(), (40 - TrimTarget(15)) * cCacheList::kPageMemory);
  ReadPages(list, file, 0, 40);
  EXPECT_EQ(file.loads, 40) << "the second pass reads nothing from the file";

  // A changed page older than the cache's own pages is written back once
  // the cache holds more than 1.5 times its maximum, and stays.
  cCacheSeite* changed = list.GetPage(&file, kPageIndex, Pos(0));
  changed->Buffer().SetInt32(0, 77);
  list.Unpin(changed);
  ReadPages(list, file, 40, 15);
  EXPECT_EQ(file.stored.count(Pos(0)), 1u);
  EXPECT_TRUE(list.Contains(&file, Pos(0)));
  EXPECT_EQ(list.DirtyPages(), 0);

  // Spent: the least recently used clean pages go, never below 0.9 times
  // the maximum.
  budget.SetLimit(10 * cCacheList::kPageMemory);
  EXPECT_LE(budget.HeldBytes(), budget.Limit());
  EXPECT_TRUE(list.Contains(&file, Pos(54)));
  EXPECT_FALSE(list.Contains(&file, Pos(1)));
  budget.SetLimit(0);
  EXPECT_EQ(list.Count(), TrimTarget(15));
  EXPECT_TRUE(list.Contains(&file, Pos(54)));

  // A spent budget: every page read beyond the cache's own makes the least
  // recently used go.
  ReadPages(list, file, 100, 9);
  EXPECT_EQ(list.Count(), TrimTarget(15));
  EXPECT_TRUE(list.Contains(&file, Pos(108)));
  EXPECT_TRUE(list.Contains(&file, Pos(50)));
  EXPECT_FALSE(list.Contains(&file, Pos(49)));
}

TEST(PageCache, InsideBoostAndWhilePinnedNothingIsGivenBack) {
  EngineEnv env;
  PageFile file;
  cCacheBudget budget(100 * cCacheList::kPageMemory);
  cCacheList list(budget, 15);
  list.SetBoost(true);
  ReadPages(list, file, 0, 60);
  budget.SetLimit(0);
  EXPECT_EQ(list.Count(), 60) << "boost keeps every page";
  list.SetBoost(false);
  EXPECT_EQ(list.Count(), 0) << "its end trims back to the count at its start";

  cCacheSeite* pinned = list.GetPage(&file, kPageIndex, Pos(0));
  ReadPages(list, file, 1, 30);
  budget.Balance();
  EXPECT_TRUE(list.Contains(&file, Pos(0)));
  list.Unpin(pinned);
}
