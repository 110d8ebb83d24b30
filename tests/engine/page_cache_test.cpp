// The index page cache: trimming within a budget, pinning, dirty pages and
// write-back, boost mode, the use order, and the page buffers under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <map>
#include <utility>
#include <vector>

#include "engine/cache/cIdxCache.h"
#include "tests/engine/support/engine_env.h"

using enginetest::EngineEnv;

namespace {

// A key identity whose file is a map of pages.
class FakeIdentity : public cKeyIdentity {
 public:
  // The name the cache puts into its reports; the wrong-kind box further down expects "FAKE.IDX"
  // in its text.
  AnsiString IdentityFileName() const override { return "FAKE.IDX"; }
  // Counts every attempt, even a failing one, and fills the page with the byte position / 2048.
  // Since Pos(i) is 2048 * (i + 1), page i loads as bytes of i + 1: Pos(0) gives 1 and Pos(2)
  // gives 3.
  bool LoadPage(int32_t position, uint8_t* page) override {
    ++loads;
    // The load is counted before it fails, so a refused page still shows one load while the cache
    // holds nothing of it.
    if (fail_loads) return false;
    std::memset(page, static_cast<int>(position / 2048), 2048);
    return true;
  }
  // Keeps a copy of the page's 2048 bytes under its position, replacing an earlier copy, and
  // counts each page stored.
  bool StorePage(int32_t position, const uint8_t* page) override {
    stored[position] = std::vector<uint8_t>(page, page + 2048);
    ++stores;
    return true;
  }
  // Logs each call in writes before it can fail, so a failed flush still leaves its call in the
  // log. On success it stores count pages in 2048-byte steps: position Pos(0) with count 3 stores
  // Pos(0), Pos(1) and Pos(2).
  bool StorePages(int32_t position, const uint8_t* bytes, int32_t count) override {
    writes.push_back({position, count});
    if (fail_stores) return false;
    for (int32_t i = 0; i < count; ++i) StorePage(position + 2048 * i, bytes + 2048 * i);
    return true;
  }
  void PageModified() override { ++modified; }
  // Adds one when the cache registers a page of this identity and subtracts one when it lets one
  // go. The tests read it as the number of pages the cache holds of this identity, and expect 0
  // after a drop or after the cache is destroyed.
  void PageRegistered(bool exists) override { registered += exists ? 1 : -1; }
  int32_t OpenCount() const override { return open_count; }
  void DiscardPendingHeaderChanges() override {}

  int loads = 0;
  int stores = 0;
  int modified = 0;
  int registered = 0;
  // Read by DropIdentityIfLastOpening. The default of 1 lets a drop go ahead; 2 makes it leave the
  // pages.
  int32_t open_count = 1;
  bool fail_loads = false;
  bool fail_stores = false;
  // Each write of pages: its first position and its number of pages.
  std::vector<std::pair<int32_t, int32_t>> writes;
  std::map<int32_t, std::vector<uint8_t>> stored;
};

// Page i lies at 2048 * (i + 1), so no page lies at position 0. For example, Pos(0) is 2048, which
// the wrong-kind report shows as its Seek.
int32_t Pos(int i) { return 2048 * (i + 1); }

// Adds `count` unpinned pages 0..count-1 to the list.
void AddPages(cCacheList& list, FakeIdentity& id, int count, int first = 0) {
  // GetPage reads a page that is not cached and pins it. Unpinning it at once lets any later trim
  // drop it. The ASSERT inside this void helper returns only from the helper.
  for (int i = first; i < first + count; ++i) {
    cCacheSeite* page = list.GetPage(&id, kPageIndex, Pos(i));
    ASSERT_NE(page, nullptr);
    list.Unpin(page);
  }
}

}  // namespace

// A cache keeps 0.9 times its maximum (rounded half to even) and what its
// budget has room for; the page beyond trims the least recently used, to
// fifteen sixteenths of the budget.
TEST(PageCache, KeepsNineTenthsOfTheMaximumAndWhatTheBudgetHoldsThenTrimsTheLeastRecentlyUsed) {
  struct Case {
    int32_t maximum;
    // Counted in pages and turned into bytes with kPageMemory when the budget is made.
    int64_t budget_pages;
    int peak;  // pages kept before the first trim
    int32_t after;
  };
  // Peak is the trim target of the maximum plus the budget's pages, and after is that target plus
  // 15/16 of the budget, rounded down. Example: maximum 25 with 4 budget pages: 0.9 * 25 = 22.5
  // rounds to 22, so the peak is 26, and 22 + 3.75 leaves 25. Example: maximum 15 with 8 budget
  // pages: 14 + 8 = 22 and 14 + 7.5 gives 21.
  const Case cases[] = {{15, 0, 14, 14}, {15, 8, 22, 21}, {5, 0, 4, 4},  {25, 4, 26, 25},
                        {1, 0, 1, 1},    {2, 32, 34, 32}, {0, 3, 3, 2}};
  for (const Case& c : cases) {
    EngineEnv env;
    FakeIdentity id;
    cCacheBudget budget(c.budget_pages * cCacheList::kPageMemory);
    cCacheList list(budget, c.maximum);
    AddPages(list, id, c.peak);
    EXPECT_EQ(list.Count(), c.peak) << c.maximum << " " << c.budget_pages;
    EXPECT_EQ(id.loads, c.peak);
    AddPages(list, id, 1, c.peak);
    EXPECT_EQ(list.Count(), c.after) << c.maximum << " " << c.budget_pages;
    EXPECT_LE(budget.HeldBytes(), budget.Limit());
    // The least recently used went; the newest stay.
    EXPECT_TRUE(list.Contains(&id, Pos(c.peak))) << c.maximum;
    EXPECT_TRUE(list.Contains(&id, Pos(c.peak - c.after + 1))) << c.maximum;
    EXPECT_FALSE(list.Contains(&id, Pos(c.peak - c.after))) << c.maximum;
    // Trimmed pages must be unregistered, or this count would run ahead of Count().
    EXPECT_EQ(id.registered, list.Count());
  }
  EXPECT_EQ(TrimTarget(15), 14);
  EXPECT_EQ(TrimTarget(5), 4);
  EXPECT_EQ(TrimTarget(25), 22);
  // The 0.9 product rounds half to even: 13.5 gives 14 and 22.5 gives 22, while 31.5 gives 32.
  EXPECT_EQ(TrimTarget(35), 32);  // 31.5 -> 32
}

TEST(PageCache, RecentlyUsedPagesSurviveATrim) {
  EngineEnv env;
  FakeIdentity id;
  cCacheBudget budget(0);
  cCacheList list(budget, 15);
  AddPages(list, id, 14);
  // Finding page 0 again costs no load and moves it to the newest end. Page 1 becomes the least
  // recently used and is the one the fifteenth page pushes out.
  list.Unpin(list.GetPage(&id, kPageIndex, Pos(0)));  // page 0 becomes the most recent
  AddPages(list, id, 1, 14);
  EXPECT_EQ(list.Count(), 14);
  EXPECT_TRUE(list.Contains(&id, Pos(0)));
  EXPECT_FALSE(list.Contains(&id, Pos(1)));
  EXPECT_TRUE(list.Contains(&id, Pos(2)));
  EXPECT_EQ(id.loads, 15) << "page 0 was found, not read again";
}

TEST(PageCache, PinnedPagesAreNeverDropped) {
  EngineEnv env;
  FakeIdentity id;
  cCacheBudget budget(0);
  cCacheList list(budget, 15);
  std::vector<cCacheSeite*> pages;
  for (int i = 0; i < 23; ++i) pages.push_back(list.GetPage(&id, kPageIndex, Pos(i)));
  EXPECT_EQ(list.Count(), 23) << "every page pinned: nothing removed";
  // A negative maximum reads back as 0. Still nothing goes, since all 23 pages are pinned.
  list.SetMaxPages(-5);
  EXPECT_EQ(list.MaxPages(), 0);
  EXPECT_EQ(list.Count(), 23);
  for (int i = 0; i < 20; ++i) list.Unpin(pages[i]);
  // The pinned pages count against the target of 2, so all 20 unpinned pages go and the three
  // pinned ones exceed it.
  list.SetMaxPages(2);
  EXPECT_EQ(list.Count(), 3) << "only the three pinned pages stay";
  for (int i = 20; i < 23; ++i) EXPECT_TRUE(list.Contains(&id, Pos(i)));
  // Unpinned before the list is destroyed, so no pin outlives the test.
  for (int i = 20; i < 23; ++i) list.Unpin(pages[i]);
}

TEST(PageCache, MaximumBelowZeroCountsAsZeroAndTrimsEveryUnpinnedPage) {
  EngineEnv env;
  FakeIdentity id;
  cCacheBudget budget(0);
  cCacheList list(budget, 15);
  AddPages(list, id, 10);
  // Finding the cached page 3 pins it, which is the only thing that keeps it through the trim to
  // 0.
  cCacheSeite* pinned = list.GetPage(&id, kPageIndex, Pos(3));
  list.SetMaxPages(-5);
  EXPECT_EQ(list.MaxPages(), 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.Contains(&id, Pos(3)));
  list.Unpin(pinned);
}

TEST(PageCache, BoostSuspendsTrimmingAndLeavingItTrimsBackToTheCountAtItsStart) {
  EngineEnv env;
  FakeIdentity id;
  cCacheBudget budget(0);
  cCacheList list(budget, 15);
  AddPages(list, id, 10);
  // Entering boost answers false and leaving it answers true here. While boost is on, the 100
  // extra pages stay far past the maximum of 15.
  EXPECT_FALSE(list.SetBoost(true));
  AddPages(list, id, 100, 10);
  EXPECT_EQ(list.Count(), 110);
  EXPECT_TRUE(list.SetBoost(false));
  // Leaving boost trims to the 10 pages held when it started, dropping the least recently used
  // ones, so page 109, the newest, stays.
  EXPECT_EQ(list.Count(), 10);
  EXPECT_TRUE(list.Contains(&id, Pos(109)));
}

// Adds `count` unpinned pages of a kind, from page `first` on.
void AddKindPages(cCacheList& list, FakeIdentity& id, uint8_t kind, int count, int first) {
  // Like AddPages but with the page kind given. Duplicate pages are what a walk keeps at its end.
  for (int i = first; i < first + count; ++i) list.Unpin(list.GetPage(&id, kind, Pos(i)));
}

TEST(PageCache, ChainWalksKeepTheirDuplicatePagesBeyondTheMaximumNeverMoreThanTheLargestWalkUsed) {
  EngineEnv env;
  FakeIdentity id;
  cCacheBudget budget(0);
  cCacheList list(budget, 15);
  AddPages(list, id, 10);
  // Between BeginWalk and EndWalk no trimming happens, which is why the count reaches 90.
  list.BeginWalk();
  AddKindPages(list, id, kPageDuplicate, 60, 100);  // the chain: pages 100..159
  AddPages(list, id, 20, 10);                        // and B-tree pages 10..29
  EXPECT_EQ(list.Count(), 90) << "nothing is trimmed while the walk runs";
  list.EndWalk();
  // The 60 duplicate pages are kept beyond the maximum. The 30 ordinary pages 0..29 are trimmed to
  // the 14 of TrimTarget(15), so 16..29 stay.
  EXPECT_EQ(list.KeptPages(), 60);
  EXPECT_EQ(list.Count(), 60 + 14) << "the other pages are trimmed to what the budget holds";
  for (int i = 100; i < 160; ++i) ASSERT_TRUE(list.Contains(&id, Pos(i))) << i;
  EXPECT_TRUE(list.Contains(&id, Pos(16)));
  EXPECT_FALSE(list.Contains(&id, Pos(15))) << "the least recently used went";

  // Ordinary use trims only the pages no walk keeps.
  AddPages(list, id, 13, 30);
  EXPECT_EQ(list.Count(), 60 + 14);
  // 10 + 60 + 20 + 13 loads. Every page was read once, none of them twice.
  EXPECT_EQ(id.loads, 103);

  // The next walk over the chain's tail reads nothing again, and what the
  // first kept stays: no more than the largest walk used.
  list.BeginWalk();
  // Pages 140..159 are still kept, so this walk finds all 20 without a load.
  AddKindPages(list, id, kPageDuplicate, 20, 140);
  list.EndWalk();
  EXPECT_EQ(id.loads, 103) << "the kept pages were found";
  EXPECT_EQ(list.KeptPages(), 60);
  // A walk over 30 new pages: the 30 kept pages used least recently (100..129)
  // go back to the ordinary order and are trimmed.
  list.BeginWalk();
  // The kept count stays at 60, the largest walk so far. Holding 30 new pages means letting go of
  // the 30 kept pages used least recently.
  AddKindPages(list, id, kPageDuplicate, 30, 300);
  list.EndWalk();
  EXPECT_EQ(list.KeptPages(), 60);
  EXPECT_EQ(list.Count(), 60 + 14);
  EXPECT_FALSE(list.Contains(&id, Pos(129)));
  for (int i = 130; i < 160; ++i) EXPECT_TRUE(list.Contains(&id, Pos(i))) << i;
  EXPECT_TRUE(list.Contains(&id, Pos(300)));
  for (int i = 300; i < 330; ++i) EXPECT_TRUE(list.Contains(&id, Pos(i))) << i;
}

// Within room in the budget the pages a walk read beside its chain stay.
TEST(PageCache, AWalksOtherPagesStayWhileTheBudgetHasRoom) {
  EngineEnv env;
  FakeIdentity id;
  cCacheBudget budget(10 * cCacheList::kPageMemory);
  cCacheList list(budget, 15);
  list.BeginWalk();
  // The budget here has room for 10 pages beyond the trim target of 14.
  AddKindPages(list, id, kPageDuplicate, 5, 100);
  AddPages(list, id, 24);
  list.EndWalk();
  EXPECT_EQ(list.KeptPages(), 5);
  EXPECT_EQ(list.Count(), 5 + 24) << "14 own pages and 10 the budget holds";
  list.BeginWalk();
  AddPages(list, id, 2, 24);
  // The second walk brings the ordinary pages to 26. 15/16 of the 10 budget pages is 9.375, which
  // rounds down to 9, so 14 + 9 = 23 remain and pages 0..2 go.
  list.EndWalk();
  EXPECT_EQ(list.KeptPages(), 5) << "the largest walk's pages stay kept";
  // 26 pages of its own beyond the kept: 12 beyond the 14, over the budget,
  // which takes back the three used least recently.
  EXPECT_LE(budget.HeldBytes(), budget.Limit());
  EXPECT_EQ(list.Count(), 5 + 23);
  EXPECT_FALSE(list.Contains(&id, Pos(2)));
  EXPECT_TRUE(list.Contains(&id, Pos(3)));
  EXPECT_TRUE(list.Contains(&id, Pos(25)));
  for (int i = 100; i < 105; ++i) EXPECT_TRUE(list.Contains(&id, Pos(i))) << "kept, though used least recently";
}

TEST(PageCache, KeptPagesGoWithTheirFileAndInsideBoostNothingIsTrimmedAtAWalksEnd) {
  EngineEnv env;
  FakeIdentity a, b;
  cCacheBudget budget(0);
  cCacheList list(budget, 15);
  list.BeginWalk();
  AddKindPages(list, a, kPageDuplicate, 30, 0);
  // Kept pages of two identities: a holds 30 and b holds 5.
  AddKindPages(list, b, kPageDuplicate, 5, 0);
  list.EndWalk();
  EXPECT_EQ(list.KeptPages(), 35);
  // Another process changed file a: its pages, kept or not, are dropped.
  list.DropIdentity(&a);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.KeptPages(), 5);
  // A walk inside boost keeps its pages; boost's end trims only the others.
  EXPECT_FALSE(list.SetBoost(true));
  // Ordinary pages read during boost are not trimmed until boost ends.
  AddPages(list, a, 40, 100);
  list.BeginWalk();
  AddKindPages(list, a, kPageDuplicate, 8, 200);
  list.EndWalk();
  EXPECT_EQ(list.Count(), 5 + 40 + 8) << "boost: no trimming at the walk's end";
  // When boost started, no ordinary pages were held, so leaving boost drops all 40. The 8 pages
  // the walk inside boost kept stay kept.
  list.SetBoost(false);
  EXPECT_EQ(list.KeptPages(), 5 + 8);
  EXPECT_EQ(list.Count(), 5 + 8) << "back to the boost start's count of pages no walk keeps (none)";
}

TEST(PageCache, IdenticalBytesLeaveAPageCleanAndChangesCountOncePerPage) {
  EngineEnv env;
  FakeIdentity id;
  cCacheBudget budget(0);
  cCacheList list(budget, 15);
  // Pos(2) loads as bytes of 3, so writing 3s at offset 100 changes nothing.
  cCacheSeite* page = list.GetPage(&id, kPageIndex, Pos(2));  // filled with byte 3
  uint8_t same[16];
  std::memset(same, 3, sizeof same);
  page->Buffer().SetData(same, 100, sizeof same);
  EXPECT_FALSE(page->Buffer().Changed());
  EXPECT_EQ(list.DirtyPages(), 0);
  uint8_t other[4] = {9, 9, 9, 9};
  page->Buffer().SetData(other, 0, 4);
  page->Buffer().SetData(other, 8, 4);
  // Two changes to one page make one dirty page and one PageModified call.
  EXPECT_EQ(list.DirtyPages(), 1) << "counted when the page turns dirty, not per change";
  EXPECT_EQ(id.modified, 1);
  EXPECT_TRUE(list.FlushAll());
  EXPECT_EQ(list.DirtyPages(), 0);
  EXPECT_EQ(id.stores, 1);
  // Byte 0 took the 9 written at offset 0. Byte 16 lies outside both writes and keeps the loaded
  // 3.
  EXPECT_EQ(id.stored[Pos(2)][0], 9);
  EXPECT_EQ(id.stored[Pos(2)][16], 3);
  EXPECT_TRUE(list.Contains(&id, Pos(2))) << "pages stay cached after a flush";
  list.Unpin(page);
}

TEST(PageCache, MoreThanOneHundredTwentyDirtyPagesAreWrittenBackAtOnce) {
  EngineEnv env;
  FakeIdentity id;
  cCacheBudget budget(0);
  cCacheList list(budget, 15);
  // Boost keeps all 121 pages cached, so no trim writes any of them back, and only the dirty-page
  // limit causes the stores.
  list.SetBoost(true);
  uint8_t byte = 0xAB;
  for (int i = 0; i < 120; ++i) {
    cCacheSeite* page = list.GetPage(&id, kPageIndex, Pos(i));
    page->Buffer().SetData(&byte, 0, 1);
    list.Unpin(page);
  }
  EXPECT_EQ(list.DirtyPages(), 120);
  EXPECT_EQ(id.stores, 0);
  cCacheSeite* page = list.GetPage(&id, kPageIndex, Pos(120));
  page->Buffer().SetData(&byte, 0, 1);
  list.Unpin(page);
  // Up to 120 dirty pages nothing is written. The 121st writes every dirty page, including itself.
  EXPECT_EQ(id.stores, 121) << "the 121st dirty page writes all back";
  EXPECT_EQ(list.DirtyPages(), 0);
  list.SetBoost(false);
}

TEST(PageCache, TrimmedAndDeletedPagesAreWrittenBackFirst) {
  EngineEnv env;
  FakeIdentity id;
  {
    // The inner scope destroys the list before the check on Pos(41) below.
    cCacheBudget budget(0);
  cCacheList list(budget, 15);
    uint8_t byte = 0xEE;
    cCacheSeite* first = list.GetPage(&id, kPageIndex, Pos(0));
    first->Buffer().SetData(&byte, 0, 1);
    list.Unpin(first);
    AddPages(list, id, 30, 1);
    EXPECT_TRUE(list.Contains(&id, Pos(0))) << "the budget takes back clean pages only";
    EXPECT_EQ(list.Count(), 14);
    EXPECT_EQ(id.stored.count(Pos(0)), 0u);
    // A trim by the maximum may drop the dirty page, but it writes the page back first.
    list.SetMaxPages(5);  // trims page 0 away
    EXPECT_FALSE(list.Contains(&id, Pos(0)));
    EXPECT_EQ(id.stored.count(Pos(0)), 1u);
    EXPECT_EQ(list.Count(), 5);

    cCacheSeite* second = list.GetPage(&id, kPageIndex, Pos(40));
    second->Buffer().SetData(&byte, 0, 1);
    list.Unpin(second);
    // Deleting a changed page stores its bytes before the page goes, and it no longer counts as
    // dirty.
    list.DeletePage(second);
    EXPECT_EQ(id.stored.count(Pos(40)), 1u);
    EXPECT_EQ(list.DirtyPages(), 0);

    cCacheSeite* third = list.GetPage(&id, kPageIndex, Pos(41));
    third->Buffer().SetData(&byte, 0, 1);
    // Left dirty on purpose: only the cache's destruction can write it.
    list.Unpin(third);
  }
  EXPECT_EQ(id.stored.count(Pos(41)), 1u) << "destroying the cache writes back";
  EXPECT_EQ(id.registered, 0);
}

TEST(PageCache, ChangedPagesNextToEachOtherAreWrittenBackInOneWrite) {
  EngineEnv env;
  FakeIdentity id;
  cCacheBudget budget(0);
  cCacheList list(budget, 15);
  const uint8_t byte = 0xEE;
  // Pages 0..2 and 4 changed, 3 only read.
  for (int i : {4, 2, 0, 1}) {
    cCacheSeite* page = list.GetPage(&id, kPageIndex, Pos(i));
    page->Buffer().SetData(&byte, 7, 1);
    list.Unpin(page);
  }
  // Page 3 is cached but clean, so it splits the dirty pages into the run 0..2 and page 4.
  AddPages(list, id, 1, 3);
  ASSERT_TRUE(list.FlushAll());
  const std::vector<std::pair<int32_t, int32_t>> expected = {{Pos(0), 3}, {Pos(4), 1}};
  EXPECT_EQ(id.writes, expected);
  for (int i : {0, 1, 2, 4}) EXPECT_EQ(id.stored.at(Pos(i))[7], 0xEE) << i;
  EXPECT_EQ(id.stored.count(Pos(3)), 0u);
  EXPECT_EQ(list.DirtyPages(), 0);

  // A write that fails leaves every page of it changed.
  id.writes.clear();
  // StorePages now logs and then fails, so pages 5 and 6 must stay dirty.
  id.fail_stores = true;
  const uint8_t other = 0xDD;
  for (int i : {5, 6}) {
    cCacheSeite* page = list.GetPage(&id, kPageIndex, Pos(i));
    page->Buffer().SetData(&other, 7, 1);
    list.Unpin(page);
  }
  EXPECT_FALSE(list.FlushAll());
  EXPECT_EQ(list.DirtyPages(), 2);
  id.fail_stores = false;
  EXPECT_TRUE(list.FlushAll());
  // The failed call and the retry are both logged, each as one write of the pair starting at
  // Pos(5).
  const std::vector<std::pair<int32_t, int32_t>> again = {{Pos(5), 2}, {Pos(5), 2}};
  EXPECT_EQ(id.writes, again);
  EXPECT_EQ(list.DirtyPages(), 0);
}

TEST(PageCache, DroppingAnIdentityForgetsItsPagesWithoutWritingThem) {
  EngineEnv env;
  FakeIdentity a, b;
  cCacheBudget budget(0);
  cCacheList list(budget, 15);
  AddPages(list, a, 3);
  AddPages(list, b, 3);
  uint8_t byte = 7;
  cCacheSeite* dirty = list.GetPage(&a, kPageIndex, Pos(1));
  dirty->Buffer().SetData(&byte, 0, 1);
  list.Unpin(dirty);
  a.open_count = 2;
  // With two openings the identity is still in use, so its pages and its dirty page stay.
  list.DropIdentityIfLastOpening(&a);
  EXPECT_EQ(list.Count(), 6) << "another opening still uses the identity";
  a.open_count = 1;
  // The last opening drops a's three pages without storing the changed one. b's pages are not
  // touched.
  list.DropIdentityIfLastOpening(&a);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.DirtyPages(), 0);
  EXPECT_EQ(a.stores, 0);
  EXPECT_TRUE(list.Contains(&b, Pos(0)));
}

TEST(PageCache, FindReportsAWrongKindAndNewPageOfACachedPageReportsAndUsesIt) {
  EngineEnv env;
  FakeIdentity id;
  cCacheBudget budget(0);
  cCacheList list(budget, 15);
  cCacheSeite* page = list.GetPage(&id, kPageIndex, Pos(0));
  // The cached index page is returned for a duplicate request. It is pinned a second time, and a
  // box names the file, the seek 2048 and the page's kind.
  cCacheSeite* again = list.GetPage(&id, kPageDuplicate, Pos(0));
  EXPECT_EQ(again, page);
  EXPECT_EQ(page->PinCount(), 2);
  ASSERT_EQ(env.boxes().size(), 1u);
  EXPECT_EQ(env.boxes()[0].caption, "Wrong PageType found");
  EXPECT_EQ(env.boxes()[0].text, "File\tFAKE.IDX\r\nSeek\t2048\r\nArt\tIndexseite");
  // NewPage on a cached position reports it and returns that page, with a third pin, so three
  // unpins follow.
  cCacheSeite* fresh = list.NewPage(&id, kPageIndex, Pos(0), false);
  EXPECT_EQ(fresh, page);
  EXPECT_TRUE(env.Reported("NewPage already in Cache"));
  // Passing false means no load: loads stays at 1. Byte 0 is 0 rather than the 6 that LoadPage
  // would write for Pos(5).
  cCacheSeite* unread = list.NewPage(&id, kPageDeleted, Pos(5), false);
  EXPECT_EQ(id.loads, 1) << "a new page is read only when asked";
  EXPECT_EQ(unread->Buffer().Data()[0], 0);
  for (int i = 0; i < 3; ++i) list.Unpin(page);
  list.Unpin(unread);
}

TEST(PageCache, APageThatCannotBeReadIsNotCached) {
  EngineEnv env;
  FakeIdentity id;
  cCacheBudget budget(0);
  cCacheList list(budget, 15);
  id.fail_loads = true;
  // A failed load yields null and leaves no page and no registration behind.
  EXPECT_EQ(list.GetPage(&id, kPageIndex, Pos(0)), nullptr);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(id.registered, 0);
}

TEST(PageCache, APageFoundBecomesTheMostRecentlyUsed) {
  EngineEnv env;
  FakeIdentity id;
  cCacheBudget budget(0);
  cCacheList list(budget, 15);
  AddPages(list, id, 3);
  list.Unpin(list.GetPage(&id, kPageIndex, Pos(0)));
  // Use order now 1, 2, 0: trimming to two drops page 1.
  list.SetMaxPages(2);
  EXPECT_TRUE(list.Contains(&id, Pos(0)));
  EXPECT_FALSE(list.Contains(&id, Pos(1)));
  EXPECT_TRUE(list.Contains(&id, Pos(2)));
}

TEST(PageCache, TaskCacheHandlesPinAndTheirPoolReleasesThem) {
  EngineEnv env;
  FakeIdentity id;
  cIdxCache cache(3);
  EXPECT_EQ(cache.MaxPages(), 15);
  {
    ScopedCachePage handle;
    // GetPage fills the handle and pins the page. The handle gives the pin back when it leaves the
    // scope.
    ASSERT_TRUE(cache.GetPage(&id, kPageIndex, Pos(0), *handle));
    EXPECT_EQ(handle->Seite()->PinCount(), 1);
    ScopedCachePage copy;
    // A copied handle takes a pin of its own.
    copy->CopyFrom(*handle);
    EXPECT_EQ(handle->Seite()->PinCount(), 2);
    // The byte 1 of Pos(0)'s load.
    EXPECT_EQ(handle->Data()[0], 1);
    EXPECT_EQ(handle->Position(), Pos(0));
  }
  // All pages can be trimmed only because both handles released their pins at the closing brace.
  cache.List().SetMaxPages(0);
  EXPECT_EQ(cache.List().Count(), 0) << "handles put back released their pins";
  ScopedCachePage handle;
  ASSERT_TRUE(cache.NewPage(&id, kPageDeleted, Pos(9), false, *handle));
  // Pushing a value changes the page, so the delete below has bytes to store.
  handle->Page().Push(77);
  cache.DeletePage(*handle);
  EXPECT_FALSE(handle->HasPage());
  EXPECT_EQ(id.stored.count(Pos(9)), 1u);
}

TEST(PageCache, AKeptFormLastsWhileThePageIsOnlyReadAndGoesWithAnyWriteOrTheDroppedPage) {
  // An empty subclass, so that there is a cPageForm to attach.
  struct Form : cPageForm {};
  EngineEnv env;
  FakeIdentity id;
  cCacheBudget budget(0);
  cCacheList list(budget, 15);
  cCacheSeite* page = list.GetPage(&id, kPageIndex, Pos(0));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Form(), nullptr) << "a page starts without one";
  const uint8_t one = 1;  // Pos(0) loads as bytes of 1
  const uint8_t two = 2;
  struct Write {
    const char* what;
    std::function<void(cIndexPage&)> write;
  };
  const Write writes[] = {
      {"set data", [&](cIndexPage& b) { b.SetData(&two, 7, 1); }},
      {"set int32", [](cIndexPage& b) { b.SetInt32(8, 99); }},
      {"fill", [](cIndexPage& b) { b.Fill(3); }},
      {"clear", [](cIndexPage& b) { b.Clear(); }},
      {"writable data", [](cIndexPage& b) { b.Data()[5] = 4; }},
      {"writable pointer", [](cIndexPage& b) { *b.PointerAt(9, 1) = 5; }},
      {"set changed", [](cIndexPage& b) { b.SetChanged(true); }},
  };
  for (const Write& w : writes) {
    // Each round starts from a known state, with byte 7 set to 1, before the form is attached.
    page->Buffer().Clear();
    page->Buffer().SetData(&one, 7, 1);
    auto form = std::make_shared<Form>();
    page->SetForm(form);
    // Reading, and writing bytes that are equal already, keep it.
    const cCacheSeite& reader = *page;
    EXPECT_EQ(reader.Buffer().Data()[7], 1);
    EXPECT_EQ(reader.Buffer().GetInt32(0), 0);
    // Writing a byte that is already equal leaves the page clean, so the form stays.
    page->Buffer().SetData(&one, 7, 1);
    EXPECT_EQ(page->Form(), form) << w.what;
    // Every kind of write, including taking a writable pointer or setting the changed flag, drops
    // the form.
    w.write(page->Buffer());
    EXPECT_EQ(page->Form(), nullptr) << w.what;
  }
  // A page dropped and read again comes without the form of the old one.
  page->SetForm(std::make_shared<Form>());
  list.Unpin(page);
  // Dropping the identity frees the unpinned page, and the page read again starts without a form.
  list.DropIdentity(&id);
  page = list.GetPage(&id, kPageIndex, Pos(0));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Form(), nullptr);
  list.Unpin(page);
}

TEST(PageBuffer, ChecksRangesAndParameters) {
  cPCharBuffer buffer(16);
  // Offset 16 lies past a 16-byte buffer. Offset 10 with length 7 ends at 17, one byte past it.
  EXPECT_THROW(buffer.CheckRange(16, 1), EPCharBufferIndexOutOfRange);
  EXPECT_THROW(buffer.CheckRange(10, 7), EPCharBufferLenToLong);
  uint8_t small[2];
  // A 2-byte destination is too short for 4 bytes, and a null destination is refused before any
  // copy.
  EXPECT_THROW(buffer.GetData(small, 2, 4, 0), EPCharBufferParamToShort);
  EXPECT_THROW(buffer.GetData(nullptr, 4, 4, 0), EPCharBufferParamIsNil);
  EXPECT_THROW(buffer.SetData(nullptr, 0, 1), EPCharBufferParamIsNil);
  int notified = 0;
  buffer.FOnChange = [&] { ++notified; };
  buffer.SetInt32(4, -2);
  EXPECT_EQ(buffer.GetInt32(4), -2);
  buffer.Fill(0xFF);
  // SetInt32 turns changed on and notifies once. Fill, made while the buffer is already changed,
  // does not notify again.
  EXPECT_EQ(notified, 1) << "the notification fires when changed turns on";
  // Clear zeroes the bytes and resets changed.
  buffer.Clear();
  EXPECT_FALSE(buffer.Changed());
  EXPECT_EQ(buffer.GetInt32(4), 0);
}

TEST(PageBuffer, ListPagesHoldFiveHundredTenValuesLastInFirstOut) {
  cIndexPage page;
  for (int i = 0; i < 510; ++i) ASSERT_TRUE(page.Push(1000 + i));
  // Cleared so the check below can show that a refused push sets nothing.
  page.SetChanged(false);
  EXPECT_FALSE(page.Push(5));
  EXPECT_EQ(page.Count(), 510u);
  EXPECT_FALSE(page.Changed()) << "a refused push leaves the page unchanged";
  // The last value pushed, 1000 + 509, comes out first.
  EXPECT_EQ(page.Pop(), 1509);
  EXPECT_EQ(page.Count(), 509u);
  EXPECT_EQ(page.Value(0), 1000);
  // Values start at byte 8, and the next-page link sits at byte 4.
  EXPECT_EQ(page.GetInt32(8), 1000);
  // After the pop, 509 values remain at indexes 0..508, so 509 lies out of range.
  EXPECT_THROW(page.Value(509), EIndexPageDelIdxOutOfRange);
  page.SetNextPage(4096);
  EXPECT_EQ(page.GetInt32(4), 4096);
}

// Pages that left the cache are used again for the next pages (with their
// memory): a page made that way is what a new page is, whatever the old one
// held, and each identity counts only the pages it has now.
TEST(PageCache, APageThatComesAfterOthersLeftStartsAsANewOneOfItsIdentity) {
  struct Form : cPageForm {};
  EngineEnv env;
  FakeIdentity first, second;
  cCacheBudget budget(0);
  cCacheList list(budget, 15);
  for (int i = 0; i < 10; ++i) {
    cCacheSeite* page = list.GetPage(&first, kPageDuplicate, Pos(i));
    ASSERT_NE(page, nullptr);
    // Makes each page dirty, gives it a form, and changes its kind, so a reused page would show
    // any of these if carried over.
    page->Buffer().SetInt32(100, 7);  // changed, with a disk image and a form
    page->SetForm(std::make_shared<Form>());
    page->SetKind(kPageDeleted);
    list.Unpin(page);
  }
  // Writes the ten pages back under first before they are dropped. These are first's only stores.
  ASSERT_TRUE(list.FlushAll());
  list.DropIdentity(&first);
  EXPECT_EQ(first.registered, 0);
  for (int i = 0; i < 10; ++i) {
    cCacheSeite* page = list.NewPage(&second, kPageIndex, Pos(20 + i), false);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Identity(), &second);
    EXPECT_EQ(page->Position(), Pos(20 + i));
    EXPECT_EQ(page->Kind(), kPageIndex);
    EXPECT_EQ(page->PinCount(), 1);
    EXPECT_FALSE(page->Loaded());
    EXPECT_FALSE(page->Buffer().Changed());
    EXPECT_EQ(page->DiskImage(), nullptr);
    EXPECT_EQ(page->Form(), nullptr);
    // std::as_const reads through the const accessor, since the writable one would count as a
    // write.
    const uint8_t* bytes = std::as_const(*page).Buffer().Data();
    EXPECT_TRUE(std::all_of(bytes, bytes + cIndexPage::kSize, [](uint8_t b) { return b == 0; })) << i;
    list.Unpin(page);
  }
  EXPECT_EQ(second.registered, 10);
  EXPECT_EQ(first.registered, 0);
  EXPECT_EQ(list.DirtyPages(), 0);
  // first's ten stores all come from the flush. The new pages of second were never changed, so
  // nothing is stored for them.
  EXPECT_EQ(first.stores, 10);
  EXPECT_EQ(second.stores, 0);
}
