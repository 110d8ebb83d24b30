/*
 * Tests cList, a list that owns cUrLstElement pointers, and the comparison helpers it sorts with.
 * Probe elements count live instances, and the ProbeTest fixture checks that the count returns to
 * zero. So each test also shows that the list frees what it owns exactly once, including elements
 * handed to calls that throw or reject them. The tests follow how sorting and bisection choose
 * insert positions and search results, how the nested BeforeChange and AfterChange counter groups
 * notifications, and how ownership passes through deletes, clears, swaps and subclass overrides of
 * Clear.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "core/base/Exception.h"
#include "core/lists/Compare.h"
#include "core/lists/cList.h"
#include "support/list_probe.h"

using qeltest::EventCounter;
using qeltest::Ids;
using qeltest::Keys;
using qeltest::Probe;

namespace {

class ProbeTest : public ::testing::Test {
 protected:
  // The live count is static, so each test starts from zero.
  void SetUp() override { Probe::alive = 0; }
  // A non-zero count here means elements were leaked or freed twice during the test.
  void TearDown() override { EXPECT_EQ(Probe::alive, 0) << "a list leaked or double-freed elements"; }
};

// Fills a list with keys; ids count from 1.
void Fill(cList& list, std::initializer_list<int> keys) {
  // Ids start at 1 so tests can tell equal keys apart by id.
  int id = 1;
  for (int k : keys) list.Add(new Probe(k, id++));
}

}  // namespace

TEST(ListCompare, Helpers) {
  EXPECT_EQ(CompareByte(200, 100), 1);
  EXPECT_EQ(CompareByte(1, 1), 0);
  EXPECT_EQ(CompareCardinal(0x80000000u, 1), 1);  // unsigned
  EXPECT_EQ(CompareInteger(INT32_MIN, 1), -1);    // signed
  EXPECT_EQ(CompareDouble(1.5, 2.5), -1);
  // NaN on either side compares as 1, never as equal or less.
  EXPECT_EQ(CompareDouble(std::nan(""), 1.0), 1);
  EXPECT_EQ(CompareDouble(1.0, std::nan("")), 1);
  EXPECT_EQ(CompareStrings(u"abc", u"abd"), u'c' - u'd');  // the difference, not -1
  EXPECT_EQ(CompareStrings(u"abc", u"ab"), 1);
  // When one string is a prefix of the other, the result is the length difference: 2 minus 4 gives
  // -2.
  EXPECT_EQ(CompareStrings(u"ab", u"abcd"), -2);
  EXPECT_LT(CompareStrings(u"B", u"a"), 0);  // ordinal: upper case first
  EXPECT_EQ(CompareStrings(u"", u""), 0);
  // Equal to the millisecond counts as equal.
  const double day = 45000.5;
  EXPECT_EQ(CompareDateTime(day, day + 0.0001 / 86400.0), 0);
  EXPECT_LT(CompareDateTime(day, day + 0.002 / 86400.0), 0);
  EXPECT_GT(CompareDateTime(day + 1, day), 0);
}

TEST(ListCompare, ElementReferencesUseTheFullPointerWidth) {
  // Two references that agree in their low 32 bits are still different.
  const void* a = reinterpret_cast<const void*>(static_cast<uintptr_t>(0x100000010ull));
  const void* b = reinterpret_cast<const void*>(static_cast<uintptr_t>(0x200000010ull));
  // The two addresses differ only above bit 31, which exists only with 64-bit pointers.
  if (sizeof(void*) == 8) {
    EXPECT_EQ(ComparePointers(a, b), -1);
    EXPECT_EQ(ComparePointers(b, a), 1);
  }
  cUrLstElement x, y;
  EXPECT_EQ(x.compare(&x), 0);
  EXPECT_NE(x.compare(&y), 0);
  EXPECT_EQ(x.compare(&y), -y.compare(&x));
  // The hash of a plain element is its own address.
  EXPECT_EQ(x.getHashValue(0), reinterpret_cast<intptr_t>(&x));
}

TEST_F(ProbeTest, PlainElementsAreAllKeptBySortedAddOnce) {
  // The base comparison orders by address: distinct elements never collide.
  cList list(true);
  for (int i = 0; i < 200; ++i) list.AddOnce(new cUrLstElement);
  EXPECT_EQ(list.Count(), 200);
  // The kept elements are in ascending address order.
  for (int32_t i = 1; i < list.Count(); ++i) EXPECT_LT(ComparePointers(list.GetItem(i - 1), list.GetItem(i)), 0);
}

TEST_F(ProbeTest, InsertionRules) {
  struct Case {
    const char* name;
    bool sorted;
    bool binSearch;
    std::vector<int> adds;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"unsorted keeps the order", false, true, {5, 1, 4, 1}, {5, 1, 4, 1}},
      {"sorted with bisection", true, true, {5, 1, 4, 9, 0, 4}, {0, 1, 4, 4, 5, 9}},
      {"sorted without bisection re-sorts", true, false, {5, 1, 4, 9, 0, 4}, {0, 1, 4, 4, 5, 9}},
      {"empty sorted list", true, true, {7}, {7}},
  };
  for (const Case& c : cases) {
    cList list(c.sorted);
    list.SetBinSearch(c.binSearch);
    // The counter hooks the list's notifications to count each changing and changed event.
    EventCounter events(list);
    for (int k : c.adds) list.Add(new Probe(k));
    EXPECT_EQ(Keys(list), c.expected) << c.name;
    // One change per Add, however much sorting happened inside.
    EXPECT_EQ(events.changing, static_cast<int>(c.adds.size())) << c.name;
    EXPECT_EQ(events.changed, static_cast<int>(c.adds.size())) << c.name;
    // The nested change counter is back at zero after every Add.
    EXPECT_EQ(list.ChangeCounter(), 0);
  }
}

TEST_F(ProbeTest, AddExtPutsAnEqualElementBeforeTheOneTheBisectionMeets) {
  cList list(true);
  Fill(list, {1, 2, 2, 2, 3});
  // Keeps the middle 2 to show that the new equal element goes in front of it.
  const cUrLstElement* met = list.GetItem(2);
  list.Add(new Probe(2, 9));
  // The bisection meets index 2 first; the new element goes before it.
  EXPECT_EQ(Ids(list)[2], 9);
  EXPECT_EQ(list.GetItem(3), met);
  // Insert position reached through doInsert also when nothing is equal.
  list.Add(new Probe(0, 10));
  list.Add(new Probe(4, 11));
  EXPECT_EQ(Keys(list), (std::vector<int>{0, 1, 2, 2, 2, 2, 3, 4}));
}

TEST_F(ProbeTest, BinarySearchAnswersIndexAndInsertPosition) {
  cList list(true);
  Fill(list, {10, 20, 30, 40, 50});
  struct Case {
    int key;
    int32_t index;
    int32_t insert;
  };
  const Case cases[] = {{30, 2, 2}, {10, 0, 0}, {50, 4, 4}, {35, -1, 3}, {5, -1, 0}, {60, -1, 5}};
  for (const Case& c : cases) {
    int32_t right = -7;
    // The trailing true hands the searcher to the call to free, which the fixture's live count
    // verifies.
    EXPECT_EQ(list.doBinFindExt(nullptr, new Probe(c.key), true, right), c.index) << c.key;
    EXPECT_EQ(right, c.insert) << c.key;
    EXPECT_EQ(list.IndexOf(new Probe(c.key), true), c.index) << c.key;
  }
  // A comparison function takes the element first and the searcher second.
  const TCompFunction byKey = [](const cUrLstElement* e, const cUrLstElement* s) {
    return CompareInteger(static_cast<const Probe*>(e)->key, static_cast<const Probe*>(s)->key);
  };
  Probe searcher(40);
  // With false, the stack searcher stays with the caller.
  EXPECT_EQ(list.IndexOfExt(byKey, &searcher, false), 3);
  EXPECT_EQ(list.FindExt(byKey, &searcher, false), list.GetItem(3));
}

TEST_F(ProbeTest, EmptyListAnswersNothing) {
  cList list(true);
  int32_t right = -7;
  EXPECT_EQ(list.IndexOf(new Probe(1), true), -1);
  EXPECT_EQ(list.Find(new Probe(1), true), nullptr);
  EXPECT_EQ(list.doBinFindExt(nullptr, new Probe(1), true, right), -1);
  // On an empty list the insert position is 0.
  EXPECT_EQ(right, 0);
  EXPECT_EQ(list.IndexOfData(nullptr), -1);
  list.EraseLast();  // nothing
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(ProbeTest, AddExtOnceAndAddOnce) {
  cList sorted(true);
  Fill(sorted, {1, 3});
  EXPECT_FALSE(sorted.AddExtOnce(new Probe(3, 7), nullptr));  // duplicate freed (checked by TearDown)
  EXPECT_TRUE(sorted.AddExtOnce(new Probe(2, 8), nullptr));
  EXPECT_EQ(Keys(sorted), (std::vector<int>{1, 2, 3}));

  cList unsorted(false);
  Fill(unsorted, {1, 3});
  EXPECT_TRUE(unsorted.AddExtOnce(new Probe(3, 7), nullptr));  // unsorted lists take no duplicate test
  EXPECT_EQ(Keys(unsorted), (std::vector<int>{1, 3, 3}));

  cList empty(true);
  EXPECT_TRUE(empty.AddExtOnce(new Probe(1), nullptr));

  cUrLstElement* existing = unsorted.GetItem(0);
  EXPECT_EQ(unsorted.AddOnce(new Probe(1, 9)), existing);  // the new one is freed
  Probe* fresh = new Probe(5, 10);
  EXPECT_EQ(unsorted.AddOnce(fresh), fresh);
  EXPECT_EQ(unsorted.Count(), 4);
  // An element that is already in the list is not freed by AddOnce.
  EXPECT_EQ(unsorted.AddOnce(fresh), fresh);
  EXPECT_EQ(unsorted.Count(), 4);
}

TEST_F(ProbeTest, DoMoveSwapsALinearHitWithTheFirstElement) {
  cList list(false);
  Fill(list, {0, 1, 2, 3, 4, 5, 6});
  EventCounter events(list);
  EXPECT_EQ(list.IndexOf(new Probe(5), true), 5);  // DoMove off: nothing moves
  list.SetDoMove(true);
  // With DoMove on, a linear hit swaps with the first element: key 5 moves to index 0, key 0 to
  // index 5, and the new index 0 is returned.
  EXPECT_EQ(list.IndexOf(new Probe(5), true), 0);
  EXPECT_EQ(Keys(list), (std::vector<int>{5, 1, 2, 3, 4, 0, 6}));
  EXPECT_EQ(list.IndexOf(new Probe(5), true), 0);
  EXPECT_EQ(events.changed, 0);  // the move fires no change

  // A sorted list without bisection searches linearly, so DoMove breaks its order.
  cList sorted(true);
  sorted.SetBinSearch(false);
  sorted.SetDoMove(true);
  Fill(sorted, {3, 1, 2});
  EXPECT_EQ(sorted.IndexOf(new Probe(3), true), 0);
  // The re-sort made the list {1, 2, 3}. The hit on 3 at index 2 swapped with index 0, giving {3,
  // 2, 1}.
  EXPECT_EQ(Keys(sorted), (std::vector<int>{3, 2, 1}));
}

TEST_F(ProbeTest, ChangeNotificationCounts) {
  cList list(false);
  std::mt19937 rng(7);
  // 50 keys from a fixed seed fill an unsorted list, so the sort below has real work.
  for (int i = 0; i < 50; ++i) list.Add(new Probe(static_cast<int>(rng() % 20)));

  EventCounter events(list);
  list.Sortiere();
  EXPECT_EQ(events.changing, 1);
  EXPECT_EQ(events.changed, 1);

  list.SetSorted(true);  // sorts: one more change
  list.SetSorted(true);  // unchanged: nothing
  EXPECT_EQ(events.changed, 2);

  list.Insert(0, new Probe(100));  // insert, then sort inside the same change
  EXPECT_EQ(events.changed, 3);
  // The list is sorted, so the inserted 100 ends up last.
  EXPECT_EQ(list.ItemAs<Probe>(list.Count() - 1)->key, 100);

  // Only the outermost BeforeChange fires changing, and only its matching AfterChange fires
  // changed. The Swap and Delete inside fire nothing of their own.
  list.BeforeChange();
  list.BeforeChange();
  list.Swap(0, 1);
  list.Delete(0);
  list.AfterChange();
  EXPECT_EQ(events.changed, 3);
  list.AfterChange();
  EXPECT_EQ(events.changing, 4);
  EXPECT_EQ(events.changed, 4);
  list.AfterChange();  // at 0 already: fires the end again
  EXPECT_EQ(events.changing, 4);
  EXPECT_EQ(events.changed, 5);
  EXPECT_EQ(list.ChangeCounter(), 0);
}

TEST_F(ProbeTest, HooksRunInOrder) {
  // Logs the virtual hooks and the handlers to show their order.
  struct HookList : cList {
    std::string* log;
    explicit HookList(std::string* l) : log(l) {
      SetOnChanging([this](cList*) { *log += "OnChanging "; });
      SetOnChanged([this](cList*) { *log += "OnChanged "; });
    }
    void Changing() override { *log += "Changing "; }
    void Changed() override { *log += "Changed "; }
  };
  std::string log;
  {
    HookList list(&log);
    list.Add(new Probe(1));
    // The virtual Changing runs before the OnChanging handler, and OnChanged runs before the
    // virtual Changed.
    EXPECT_EQ(log, "Changing OnChanging OnChanged Changed ");
  }
  // Destruction frees the element without notifications: by then the
  // subclass that the handlers reach into is gone.
  EXPECT_EQ(log, "Changing OnChanging OnChanged Changed ");
}

TEST_F(ProbeTest, RaisingComparisonsAndHandlersLeaveTheCounterAtZero) {
  const TCompFunction throwing = [](const cUrLstElement*, const cUrLstElement*) -> int {
    throw std::runtime_error("compare");
  };
  cList list(true);
  Fill(list, {1, 2});
  EXPECT_THROW(list.AddExt(new Probe(3), throwing), std::runtime_error);  // the element is freed
  EXPECT_EQ(list.ChangeCounter(), 0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_THROW(list.AddExtOnce(new Probe(3), throwing), std::runtime_error);
  EXPECT_THROW(list.IndexOfExt(throwing, new Probe(1), true), std::runtime_error);  // searcher freed
  EXPECT_THROW(list.SortiereExt(throwing), std::runtime_error);
  EXPECT_EQ(list.ChangeCounter(), 0);
  EXPECT_EQ(list.Count(), 2);

  // A throwing OnChanging handler aborts the Add: the element is freed, the count stays 2 and the
  // counter returns to zero.
  list.SetOnChanging([](cList*) { throw std::runtime_error("handler"); });
  EXPECT_THROW(list.Add(new Probe(3)), std::runtime_error);
  EXPECT_EQ(list.ChangeCounter(), 0);
  EXPECT_EQ(list.Count(), 2);
  list.SetOnChanging(nullptr);

  list.SetOnChanged([](cList*) { throw std::runtime_error("handler"); });
  // OnChanged throws after the delete has happened, so the count is 1 yet the counter still
  // resets.
  EXPECT_THROW(list.Delete(0), std::runtime_error);
  EXPECT_EQ(list.ChangeCounter(), 0);
  EXPECT_EQ(list.Count(), 1);
  list.SetOnChanged(nullptr);
}

TEST_F(ProbeTest, IndexErrors) {
  cList list(false);
  Fill(list, {1, 2, 3});
  EXPECT_THROW(list.GetItem(-1), EListError);
  EXPECT_THROW(list.GetItem(3), EListError);
  EXPECT_THROW(list.Delete(3), EListError);
  EXPECT_THROW(list.DeleteOnlyInList(-1), EListError);
  EXPECT_THROW(list.Swap(0, 3), EListError);
  EXPECT_THROW(list.MoveToFront(3), EListError);
  EXPECT_THROW(list.SetItem(3, nullptr), EListError);
  EXPECT_THROW(list.Insert(4, new Probe(9)), EListError);  // the element is freed
  list.Insert(3, new Probe(4));                            // Count itself is allowed
  try {
    list.GetItem(7);
    FAIL();
  } catch (const EListError& e) {
    // The message includes the offending index.
    EXPECT_EQ(e.Message(), u"List index out of bounds (7)");
  }
  EXPECT_EQ(list.ChangeCounter(), 0);
}

TEST_F(ProbeTest, OwnershipOfDeleteClearAndOnlyInList) {
  {
    cList list(false);
    Fill(list, {1, 2, 3, 4, 5});
    list.Delete(0);
    EXPECT_EQ(Probe::alive, 4);
    list.EraseLast();
    EXPECT_EQ(Probe::alive, 3);
    EXPECT_EQ(Keys(list), (std::vector<int>{2, 3, 4}));

    // DeleteOnlyInList removes without freeing, so the test frees the element itself.
    cUrLstElement* kept = list.GetItem(0);
    list.DeleteOnlyInList(0);
    EXPECT_EQ(Probe::alive, 3);
    delete kept;

    cUrLstElement* a = list.GetItem(0);
    cUrLstElement* b = list.GetItem(1);
    // clearOnlyInList empties the list without freeing, leaving a and b to the test.
    list.clearOnlyInList();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Probe::alive, 2);
    delete a;
    delete b;

    Fill(list, {7, 8});
    cUrLstElement* replaced = list.GetItem(1);
    // SetItem does not free the element it replaces; otherwise the delete below would free it
    // twice.
    list.SetItem(1, new Probe(9));
    delete replaced;
    list.Clear();
    EXPECT_EQ(Probe::alive, 0);
    // Refilled so that destruction has elements left to free.
    Fill(list, {1, 2});
  }
  EXPECT_EQ(Probe::alive, 0);  // destruction frees the rest
}

TEST_F(ProbeTest, MoveToFrontAndSwap) {
  cList list(false);
  Fill(list, {0, 1, 2, 3, 4});
  EventCounter events(list);
  // MoveToFront shifts the elements before index 3 one place right.
  list.MoveToFront(3);
  EXPECT_EQ(Keys(list), (std::vector<int>{3, 0, 1, 2, 4}));
  list.Swap(0, 4);
  EXPECT_EQ(Keys(list), (std::vector<int>{4, 0, 1, 2, 3}));
  // MoveToFront and Swap each fire one change.
  EXPECT_EQ(events.changed, 2);
}

TEST_F(ProbeTest, QuicksortSortsThroughDoSwap) {
  // Counts doSwap calls to show that the sort moves elements through this virtual.
  struct SwapCounting : cList {
    int swaps = 0;
    void doSwap(int32_t i, int32_t j) override {
      ++swaps;
      cList::doSwap(i, j);
    }
  };
  std::mt19937 rng(11);
  // Sizes 0 to 2 test the trivial cases. Range 3 gives many equal keys, and range 1000 gives
  // mostly distinct ones.
  for (int n : {0, 1, 2, 3, 10, 100, 1000}) {
    for (int range : {3, 1000}) {
      SwapCounting list;
      std::vector<int> expected;
      for (int i = 0; i < n; ++i) {
        const int k = static_cast<int>(rng() % range);
        expected.push_back(k);
        list.Add(new Probe(k));
      }
      std::sort(expected.begin(), expected.end());
      list.Sortiere();
      EXPECT_EQ(Keys(list), expected) << n << " " << range;
      if (n >= 10) {
        EXPECT_GT(list.swaps, 0);
      }
    }
  }
  // With a comparison function (descending).
  cList list;
  Fill(list, {3, 1, 4, 1, 5, 9, 2, 6});
  // Passing the arguments in reverse order sorts descending.
  list.SortiereExt([](const cUrLstElement* a, const cUrLstElement* b) {
    return CompareInteger(static_cast<const Probe*>(b)->key, static_cast<const Probe*>(a)->key);
  });
  EXPECT_EQ(Keys(list), (std::vector<int>{9, 6, 5, 4, 3, 2, 1, 1}));
}

TEST_F(ProbeTest, QuicksortSurvivesInconsistentComparisons) {
  // The comparator gives one fixed answer whatever it is asked; the sort must still end and keep
  // all 100 elements.
  for (int answer : {-1, 0, 1}) {
    cList list;
    for (int i = 0; i < 100; ++i) list.Add(new Probe(i));
    list.SortiereExt([answer](const cUrLstElement*, const cUrLstElement*) { return answer; });
    std::vector<int> keys = Keys(list);
    std::sort(keys.begin(), keys.end());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(keys[i], i);  // a permutation, nothing lost
  }
}

TEST_F(ProbeTest, CompareOfLists) {
  cList a, b;
  Fill(a, {1, 2, 3});
  Fill(b, {1, 2});
  // With an equal prefix, the longer list compares greater; otherwise the first differing element
  // decides, as 3 against 4 gives -1.
  EXPECT_EQ(a.Compare(&b), 1);
  b.Add(new Probe(4));
  EXPECT_EQ(a.Compare(&b), -1);
  b.Delete(2);
  b.Add(new Probe(3));
  EXPECT_EQ(a.Compare(&b), 0);
}

// A subclass that overrides Clear must have its override run on destruction:
// C++ runs only cList's Clear in cList's destructor, so the subclass calls its
// own Clear in its destructor.
class ReleasingList : public cList {
 public:
  explicit ReleasingList(std::vector<int>* released) : released_(released) {}
  // Calls Clear so this class's override runs; during cList's destructor only cList's Clear would
  // run.
  ~ReleasingList() override { Clear(); }
  void Clear() override {
    // Records each key before the base Clear frees the elements.
    for (int32_t i = 0; i < Count(); ++i) released_->push_back(ItemAs<Probe>(i)->key);
    cList::Clear();
  }

 private:
  std::vector<int>* released_;
};

TEST_F(ProbeTest, ClearOverrideRunsOnDestruction) {
  std::vector<int> released;
  {
    ReleasingList list(&released);
    Fill(list, {4, 5, 6});
  }
  EXPECT_EQ(released, (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(Probe::alive, 0);

  // Through a base pointer as well.
  released.clear();
  // Deleting through the base pointer still reaches this destructor and so the overriding Clear.
  cList* base = new ReleasingList(&released);
  Fill(*base, {1});
  delete base;
  EXPECT_EQ(released, (std::vector<int>{1}));
}
