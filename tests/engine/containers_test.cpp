// The engine's chained list, object stack and instance pool.
#include <gtest/gtest.h>

#include <cstdlib>

#include <cstring>
#include <string>
#include <vector>

#include "engine/containers/KettList.h"
#include "engine/containers/cPool.h"
#include "engine/containers/cStack.h"

namespace {

// A list of ints (copied) ordered by value.
class IntList : public KettList {
 public:
  // Orders sorted insertion: a new item goes in before the first node whose item this reports
  // greater, so 7 lands before 9 in the trace below.
  bool IsGreater(const void* item, const void* data) const override {
    return *static_cast<const int*>(item) > *static_cast<const int*>(data);
  }
};

// Copies each item's int in list order using the list's own First/Next walk, which moves the
// list's current node.
std::vector<int> Values(KettList& list) {
  std::vector<int> out;
  for (void* p = list.First(); p != nullptr; p = list.Next()) out.push_back(*static_cast<int*>(p));
  return out;
}

// Counts Item destructions; the tests reset it before each count they check.
int g_destroyed = 0;

class Item : public KettObject {
 public:
  explicit Item(int n) : number(n) {}
  ~Item() override { ++g_destroyed; }
  // Items with the same number are equal here, whatever the size argument, so Find and a unique
  // list's duplicate check match on number alone.
  bool IsEqual(const void* data, int32_t) const override { return static_cast<const Item*>(data)->number == number; }
  // Records every number visited and marks the search found at 2, which is what stops ForEach
  // after 1 and 2.
  void Visit(KettSearch& search) override {
    visited.push_back(number);
    if (number == 2) search.found = true;
  }
  int number;
  static std::vector<int> visited;
};
std::vector<int> Item::visited;

}  // namespace

TEST(KettList, InsertModesPlaceItemsAndCopyTheirBytes) {
  IntList list;
  int v[] = {5, 1, 9, 7, 3};
  list.Insert(&v[0], sizeof(int), kKettEnd);    // 5
  list.Insert(&v[1], sizeof(int), kKettFront);  // 1 5
  // Find makes the node holding 1 current, so the after-current insert places 9 directly behind
  // it.
  list.Find(&v[1], sizeof(int));
  list.Insert(&v[2], sizeof(int), kKettAfterCurrent);  // 1 9 5
  list.Insert(&v[3], sizeof(int), kKettSorted);        // before the first greater (9): 1 7 9 5
  v[3] = 100;                                          // the list holds its own copy
  EXPECT_EQ(Values(list), (std::vector<int>{1, 7, 9, 5}));
  EXPECT_EQ(list.Count(), 4);
  KettList plain;
  plain.Insert(&v[4], sizeof(int), kKettAfterCurrent);  // no current: at the front
  EXPECT_EQ(Values(plain), (std::vector<int>{3}));
}

TEST(KettList, AUniqueListRefusesAnEqualItemInEveryMode) {
  for (int mode : {kKettFront, kKettEnd, kKettAfterCurrent, kKettSorted}) {
    IntList list;
    list.FUnique = true;
    int a = 4, b = 4, c = 6;
    ASSERT_NE(list.Insert(&a, sizeof(int), kKettEnd), nullptr);
    ASSERT_NE(list.Insert(&c, sizeof(int), kKettEnd), nullptr);
    // Gives the after-current mode a current node, so every mode reaches the duplicate check
    // rather than falling back to the front.
    list.First();
    EXPECT_EQ(list.Insert(&b, sizeof(int), mode), nullptr) << mode;
    EXPECT_EQ(list.Count(), 2) << mode;
  }
}

TEST(KettList, SortedInsertionWithAGreaterTestThatIsAlwaysFalseAppends) {
  KettList list;
  int v[] = {3, 1, 2};
  // The base list's greater test never reports greater, so each sorted insert goes past every node
  // and the input order 3 1 2 stays.
  for (int& x : v) list.Insert(&x, sizeof(int), kKettSorted);
  EXPECT_EQ(Values(list), (std::vector<int>{3, 1, 2}));
}

TEST(KettList, DeletingTheCurrentNodeMovesToTheNextAndClearResetsTheFlags) {
  IntList list;
  int v[] = {1, 2, 3};
  for (int& x : v) list.Insert(&x, sizeof(int), kKettEnd);
  list.First();
  // Removing the first of 1 2 3 makes 2 current.
  list.DeleteCurrent();
  ASSERT_NE(list.Current(), nullptr);
  EXPECT_EQ(*static_cast<int*>(list.Current()), 2);
  list.Last();
  list.DeleteCurrent();
  EXPECT_EQ(list.Current(), nullptr) << "deleting the last node leaves no current node";
  EXPECT_EQ(Values(list), (std::vector<int>{2}));
  // Without data ownership Clear leaves the copies to their owner: keep the
  // last one to free it here.
  list.First();
  void* kept = list.Current();
  list.FOwnsData = false;
  list.FUnique = true;
  list.Clear();
  std::free(kept);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.FOwnsData);
  EXPECT_FALSE(list.FUnique);
}

TEST(KettList, ItemObjectsCompareVisitAndAreDestroyedWithTheirNodes) {
  g_destroyed = 0;
  Item::visited.clear();
  {
    KettList list;
    // With this dispose mode the list deletes its Item objects along with their nodes; size 0
    // because the items are passed as objects, not byte copies.
    list.FDisposeMode = 1;
    list.FUnique = true;
    for (int n : {1, 2, 3}) list.Insert(new Item(n), 0, kKettSorted);
    Item probe(2);
    EXPECT_NE(list.Find(&probe, 0), nullptr);
    auto* duplicate = new Item(3);
    EXPECT_EQ(list.Insert(duplicate, 0, kKettEnd), nullptr);
    // The refused duplicate is not the list's, so it is deleted here; that bumps the counter,
    // hence the reset before the delete below.
    delete duplicate;
    KettSearch search;
    list.ForEach(search);
    EXPECT_EQ(Item::visited, (std::vector<int>{1, 2})) << "until the search is satisfied";
    g_destroyed = 0;
    list.First();
    list.DeleteCurrent();
    EXPECT_EQ(g_destroyed, 1);
  }
  // One from DeleteCurrent, then items 2 and 3 with the list and the probe at scope end: 1 + 2 + 1
  // = 4.
  EXPECT_EQ(g_destroyed, 4) << "the rest and the probe";
}

TEST(cStack, PushPopPeekAndIndexChecks) {
  cStack<int> stack(true);
  stack.push(new int(1));
  stack.push(new int(2));
  stack.push(new int(3));
  EXPECT_EQ(*stack.peek(), 3);
  // Peek counts from the top: index 0 is 3, index 2 is 1.
  EXPECT_EQ(*stack.peek(2), 1);
  int* top = stack.pop();
  EXPECT_EQ(*top, 3);
  delete top;
  EXPECT_EQ(stack.count(), 2);
  EXPECT_THROW(stack.get(2), EStackIdxOutOfRange) << "an index equal to the count";
  EXPECT_THROW(stack.get(-1), EStackIdxOutOfRange);
  std::vector<int> disposed;
  // Clear hands each remaining pointer to this callback, bottom first, so 1 is disposed before 2.
  stack.FDispose = [&](int* p) {
    disposed.push_back(*p);
    delete p;
  };
  stack.clear();
  EXPECT_EQ(disposed, (std::vector<int>{1, 2}));
  EXPECT_EQ(stack.count(), 0);
}

TEST(cPool, KeepsUpToItsMaximumAndHandsOutTheLastReturnedFirst) {
  // The counters outlive the pool: its destructor disposes of what it keeps.
  int created = 0, taken = 0, returned = 0, disposed = 0;
  // Keeps at most 2 free instances: a and b are kept on return, c exceeds the maximum and goes to
  // FOnDisposed; get then hands back b, the last one kept, and only that handout counts as taken.
  cPool<std::string> pool(2);
  pool.FOnCreated = [&](std::string*) { ++created; };
  pool.FOnTaken = [&](std::string*) { ++taken; };
  pool.FOnReturned = [&](std::string*) { ++returned; };
  pool.FOnDisposed = [&](std::string* p) {
    ++disposed;
    delete p;
  };
  std::string* a = pool.get();
  std::string* b = pool.get();
  std::string* c = pool.get();
  EXPECT_EQ(created, 3);
  pool.put(a);
  pool.put(b);
  pool.put(c);
  EXPECT_EQ(returned, 3);
  EXPECT_EQ(disposed, 1) << "the third returned instance is disposed";
  EXPECT_EQ(pool.FreeCount(), 2);
  EXPECT_EQ(pool.get(), b);
  EXPECT_EQ(taken, 1);
  EXPECT_THROW(pool.put(nullptr), EPoolInstanceIsNil);
  // Handing b back leaves a and b in the pool for its destructor to dispose while the counters
  // still exist.
  pool.put(b);
}
