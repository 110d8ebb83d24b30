/*
 * Checks cIndexedList, whose data keeps insertion order while a separate index (Indexe) holds
 * every data position sorted by Probe key, so lookups and sorts work on the index alone.
 * ExpectConsistent runs after each change and checks that the index is a permutation of the data
 * positions in key order. The fixture resets Probe::alive and requires every Probe to be freed by
 * the end of each test. The random test applies each operation to the list and to a std::vector
 * model and compares keys, index and lookups after every step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/lists/cIndexedList.h"
#include "support/list_probe.h"

using qeltest::Keys;
using qeltest::Probe;

namespace {

// The index must hold each position once, ordered by the data keys.
void ExpectConsistent(const cIndexedList& list, const char* step) {
  // Sorting a copy of the positions and comparing each with its rank proves that every position
  // from 0 to Count-1 appears exactly once; e.g. entries {1,2,0} sort to {0,1,2}.
  const cIndexList& index = list.Indexe();
  ASSERT_EQ(index.Count(), list.Count()) << step;
  std::vector<int32_t> positions;
  for (int32_t i = 0; i < index.Count(); ++i) positions.push_back(index.EntryAt(i));
  std::vector<int32_t> sorted = positions;
  std::sort(sorted.begin(), sorted.end());
  for (int32_t i = 0; i < static_cast<int32_t>(sorted.size()); ++i) ASSERT_EQ(sorted[i], i) << step;
  // Neighbouring index entries must point at keys in non-decreasing order, so equal keys are
  // allowed.
  for (int32_t i = 1; i < index.Count(); ++i)
    ASSERT_LE(list.ItemAs<Probe>(positions[i - 1])->key, list.ItemAs<Probe>(positions[i])->key) << step;
}

class IndexedListTest : public ::testing::Test {
 protected:
  // Probe::alive counts live Probe objects; starting from zero lets TearDown catch any element
  // left alive or freed twice.
  void SetUp() override { Probe::alive = 0; }
  void TearDown() override { EXPECT_EQ(Probe::alive, 0); }
};

}  // namespace

TEST_F(IndexedListTest, LookupsGoThroughTheIndexWhileTheOrderStays) {
  cIndexedList list;
  list.Add(new Probe('C'));
  list.Add(new Probe('A'));
  list.Add(new Probe('B'));
  // IndexOf answers a data position, not an index rank: 'B' was added third, so it reports 2
  // although the index ranks it second.
  EXPECT_EQ(list.IndexOf(new Probe('B'), true), 2);
  EXPECT_EQ(list.IndexOf(new Probe('A'), true), 1);
  EXPECT_EQ(list.IndexOf(new Probe('Z'), true), -1);
  list.Sortiere();
  EXPECT_EQ(Keys(list), (std::vector<int>{'C', 'A', 'B'}));
  ExpectConsistent(list, "sort");

  // Deleting position 0 shifts later positions down, so the index must be renumbered: 'B' moves
  // from 2 to 1.
  list.Delete(0);
  EXPECT_EQ(Keys(list), (std::vector<int>{'A', 'B'}));
  ExpectConsistent(list, "delete 0");
  EXPECT_EQ(list.IndexOf(new Probe('B'), true), 1);

  // DoMove has no effect: lookups never reorder the data.
  list.SetDoMove(true);
  EXPECT_EQ(list.IndexOf(new Probe('B'), true), 1);
  EXPECT_EQ(Keys(list), (std::vector<int>{'A', 'B'}));
}

TEST_F(IndexedListTest, SortWithAComparisonSortsOnlyTheIndex) {
  cIndexedList list;
  for (int k : {3, 1, 2}) list.Add(new Probe(k));
  // The comparison puts b against a, so the index ends descending; the data order 3, 1, 2 stays
  // and index entry 0 points at the largest key.
  list.SortiereExt([](const cUrLstElement* a, const cUrLstElement* b) {
    return CompareInteger(static_cast<const Probe*>(b)->key, static_cast<const Probe*>(a)->key);
  });
  EXPECT_EQ(Keys(list), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(list.ItemAs<Probe>(list.Indexe().EntryAt(0))->key, 3);  // descending index
}

TEST_F(IndexedListTest, RandomOperationsAgainstAReferenceModel) {
  // A fixed seed repeats the 600 steps exactly, so a failing step number stays reproducible.
  std::mt19937 rng(2024);
  cIndexedList list;
  std::vector<int> model;
  for (int step = 0; step < 600; ++step) {
    const int op = static_cast<int>(rng() % 8);
    const int key = static_cast<int>(rng() % 25);
    const int32_t n = static_cast<int32_t>(model.size());
    const int32_t at = n == 0 ? 0 : static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
    std::string name;
    // Ops 0 to 2 all add, and an empty list always adds, because every other operation needs an
    // existing position.
    if (op <= 2 || n == 0) {
      name = "add";
      list.Add(new Probe(key));
      model.push_back(key);
    } else if (op == 3) {
      name = "insert";
      const int32_t pos = static_cast<int32_t>(rng() % static_cast<uint32_t>(n + 1));
      list.Insert(pos, new Probe(key));
      model.insert(model.begin() + pos, key);
    } else if (op == 4) {
      name = "delete";
      list.Delete(at);
      model.erase(model.begin() + at);
    } else if (op == 5) {
      name = "swap";
      const int32_t other = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
      list.Swap(at, other);
      std::swap(model[at], model[other]);
    } else if (op == 6) {
      name = "move to front";
      list.MoveToFront(at);
      // std::rotate over [0, at+1) moves the element at 'at' to the front and shifts the earlier
      // ones back: [a,b,c,d] with at 2 becomes [c,a,b,d].
      std::rotate(model.begin(), model.begin() + at, model.begin() + at + 1);
    } else {
      name = "delete only in list";
      // DeleteOnlyInList drops the reference without freeing the element, so the pointer is taken
      // first and freed by the test.
      cUrLstElement* e = list.GetItem(at);
      list.DeleteOnlyInList(at);
      delete e;
      model.erase(model.begin() + at);
    }
    ASSERT_EQ(Keys(list), model) << name << " at step " << step;
    ExpectConsistent(list, name.c_str());
    // With duplicate keys any matching position is accepted, so only the key at the returned
    // position is checked.
    for (int k = 0; k < 25; ++k) {
      const int32_t found = list.IndexOf(new Probe(k), true);
      const bool present = std::find(model.begin(), model.end(), k) != model.end();
      if (present) {
        ASSERT_GE(found, 0) << name << " key " << k;
        ASSERT_EQ(model[found], k) << name << " key " << k;
      } else {
        ASSERT_EQ(found, -1) << name << " key " << k;
      }
    }
  }
  // clearOnlyInList empties data and index but leaves the elements alive, which the alive count
  // equal to the model size confirms before they are freed.
  std::vector<cUrLstElement*> released;
  for (int32_t i = 0; i < list.Count(); ++i) released.push_back(list.GetItem(i));
  list.clearOnlyInList();  // the elements are the caller's now
  EXPECT_EQ(list.Indexe().Count(), 0);
  EXPECT_EQ(list.IndexOf(new Probe(1), true), -1);
  EXPECT_EQ(Probe::alive, static_cast<int>(model.size()));
  for (cUrLstElement* e : released) delete e;
}

TEST_F(IndexedListTest, ClearAndDestructionFreeElementsAndIndex) {
  {
    cIndexedList list;
    for (int k = 0; k < 10; ++k) list.Add(new Probe(k));
    list.Clear();
    EXPECT_EQ(Probe::alive, 0);
    EXPECT_EQ(list.Indexe().Count(), 0);
    for (int k = 0; k < 10; ++k) list.Add(new Probe(k));
    ExpectConsistent(list, "refill");
    cUrLstElement* old = list.GetItem(4);
    // The old element is freed by the test; the index must still list position 4 under the new key
    // -1, which sorts before all others.
    list.SetItem(4, new Probe(-1));  // the index follows a replaced reference
    delete old;
    ExpectConsistent(list, "set item");
    EXPECT_EQ(list.IndexOf(new Probe(-1), true), 4);
  }
  EXPECT_EQ(Probe::alive, 0);
}
