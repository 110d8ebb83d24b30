// B-tree operations: a randomized model test against std::multimap with the
// invariant checker, duplicate chains, key normalisation and the cursor.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/cache/cIdxCache.h"
#include "engine/index/IdxFile.h"
#include "engine/io/FileErrors.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/fingerprint.h"
#include "tests/engine/support/index_checker.h"
#include "tests/engine/support/index_fixture.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

constexpr int32_t kTask = 41;

// Reads a whole key forwards (or backwards) from a start.
std::vector<int32_t> Walk(IdxFile& f, int k, const std::string& from, int mode, bool forward, bool ascending = false,
                          size_t limit = 100000) {
  // Collects record positions until the cursor returns a negative position or limit steps have
  // passed, so a cursor that never ends cannot hang the test.
  std::vector<int32_t> out;
  // The false flag opens a reading transaction, unlike the true used around inserts and deletes;
  // the start and every step run inside it.
  IdxTransaction t(f, false);
  // A failed start returns an empty list and leaves its work error for the caller to take.
  if (!f.Start(k, from, mode)) return out;
  for (size_t i = 0; i < limit; ++i) {
    // Backwards calls Prev(true, ascending): with ascending true a value's duplicate positions
    // still come smallest first, with false largest first, as the duplicate-chain test shows for
    // 100, 200, 300.
    int32_t p = forward ? f.Next() : f.Prev(true, ascending);
    if (p < 0) break;
    out.push_back(p);
  }
  // Taken here so that the caller's later TakeWorkError checks see only the errors of their own
  // calls.
  TakeWorkError(f.Task());  // the end of the key (23)
  return out;
}

// Each test gets a fresh environment, one index path T.IDX and one cache made for kTask that every
// IdxFile in the test is built on.
class IndexTreeTest : public ::testing::Test {
 protected:
  std::string path() { return env_.file("T.IDX"); }
  // Being a void helper, a failing ASSERT_TRUE here returns from Open only, not from the test; the
  // pending work error is shown in the message.
  void Open(IdxFile& f) { ASSERT_TRUE(f.Open(path())) << TakeWorkError(kTask); }

  EngineEnv env_;
  // Tests that lower SetMaxPages on this cache force pages out and back in during the run.
  cIdxCache cache_{kTask};
};

}  // namespace

TEST_F(IndexTreeTest, RandomInsertsAndDeletesMatchAMultimapAndKeepTheInvariants) {
  // Key 1: unique, 60 bytes (n = 14, so the tree grows deep); key 2: 2 bytes
  // of 40 values (long duplicate chains); key 3: a binary number.
  ASSERT_TRUE(CreateIndex(path(), {{0, 60, kaAlphaNumerisch}, {60, 2, kaAlphaGross}, {62, 4, kaNumerisch}}, 66));
  // A cache smaller than the working set: pages are trimmed, written back
  // and read again all the time.
  cache_.SetMaxPages(20);
  IdxFile f(&cache_);
  Open(f);
  // A fixed seed makes a failure repeat with the same sequence of operations.
  std::mt19937 random(20240613);
  // One multimap per key of normalised value and position mirrors what the index must hold;
  // normalising makes its equality match the index's comparison.
  std::vector<std::multimap<std::string, int32_t>> model(3);
  // The raw keys are kept because Delete is given the key as it was inserted.
  struct Record {
    std::string k1, k2, k3;
  };
  std::map<int32_t, Record> records;
  int32_t next_position = 0;
  const int kOps = 20000;
  // Positions now in the index; a delete swaps the chosen one with the last element, so removal is
  // cheap and the choice uniform.
  std::vector<int32_t> live;
  // op advances only in the inner loop, so each outer pass is one write transaction of 100
  // operations.
  for (int op = 1; op <= kOps;) {
    {
      IdxTransaction t(f, true);
      ASSERT_TRUE(t.Ok());
      for (int i = 0; i < 100; ++i, ++op) {
        // About 58 of 100 operations insert, so the tree grows on balance; an empty index always
        // inserts because there is nothing to delete.
        bool insert = live.empty() || random() % 100 < 58;
        if (insert) {
          Record r;
          r.k1 = NumberKey(static_cast<int>(random() % 1000000000), 60);
          // Key 1 is unique, so a value the model already holds is skipped; continue still runs
          // ++i, ++op, so a skipped insert counts as an operation.
          if (model[0].count(NormalizeKey(r.k1, kaAlphaNumerisch)) != 0) continue;
          const char* values = "abcdefghijKLMNOPQRST";
          // Twenty first characters times two second ones give 40 distinct values after
          // upper-casing, since a..j and K..T do not overlap; this builds long duplicate chains.
          r.k2 = std::string(1, values[random() % 20]) + std::string(1, values[random() % 2]);
          // random() % 200 - 100 gives -100..99, so negative and positive numbers both occur.
          r.k3 = Int32Key(static_cast<int32_t>(random() % 200) - 100);
          // Positions grow by 16 and are never reused, so each is unique across the run.
          int32_t position = (next_position += 16);
          // The model is changed only after all three inserts succeeded.
          ASSERT_TRUE(f.Insert(1, r.k1, position)) << op << " " << TakeWorkError(kTask);
          ASSERT_TRUE(f.Insert(2, r.k2, position)) << op << " " << TakeWorkError(kTask);
          ASSERT_TRUE(f.Insert(3, r.k3, position)) << op << " " << TakeWorkError(kTask);
          model[0].emplace(NormalizeKey(r.k1, kaAlphaNumerisch), position);
          model[1].emplace(NormalizeKey(r.k2, kaAlphaGross), position);
          model[2].emplace(NormalizeKey(r.k3, kaNumerisch), position);
          records[position] = r;
          live.push_back(position);
        } else {
          // Picks a live record at random; the swap with the last element keeps live free of gaps.
          size_t at = random() % live.size();
          int32_t position = live[at];
          live[at] = live.back();
          live.pop_back();
          // The reference stays valid until records.erase at the end of this branch.
          const Record& r = records[position];
          ASSERT_TRUE(f.Delete(1, r.k1, position)) << op << " " << TakeWorkError(kTask);
          ASSERT_TRUE(f.Delete(2, r.k2, position)) << op << " " << TakeWorkError(kTask);
          ASSERT_TRUE(f.Delete(3, r.k3, position)) << op << " " << TakeWorkError(kTask);
          // Only the model entry with this position is erased, because other records may share the
          // key 2 or key 3 value.
          const std::string keys[3] = {NormalizeKey(r.k1, kaAlphaNumerisch), NormalizeKey(r.k2, kaAlphaGross),
                                       NormalizeKey(r.k3, kaNumerisch)};
          for (int k = 0; k < 3; ++k) {
            auto range = model[static_cast<size_t>(k)].equal_range(keys[k]);
            for (auto it = range.first; it != range.second; ++it)
              if (it->second == position) {
                model[static_cast<size_t>(k)].erase(it);
                break;
              }
          }
          records.erase(position);
        }
      }
    }
    // After each pass op is 1 + 100n, so this holds at 1001, 2001, … 20001: every ten transactions
    // and once after the last, always outside a transaction.
    if (op % 1000 < 100) {
      // CheckIndexFile reads the file by path, apart from f, and reports broken invariants and the
      // entries of each key.
      IndexReport report = CheckIndexFile(path());
      ASSERT_TRUE(report.ok()) << "after " << op << " operations:\n" << report.Summary();
      for (int k = 0; k < 3; ++k) {
        std::vector<std::pair<std::string, int32_t>> expected(model[static_cast<size_t>(k)].begin(),
                                                              model[static_cast<size_t>(k)].end());
        // Sorting by value then position matches the index, which keeps a value's positions
        // ascending, while the multimap keeps them in insertion order.
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(report.records[static_cast<size_t>(k)], expected) << "key " << k + 1 << " after " << op;
      }
    }
  }
  // The cursor walks the same order.
  std::vector<int32_t> expected;
  for (const auto& [value, position] : std::multimap<std::string, int32_t>(model[1])) expected.push_back(position);
  // Sorted by value then position: the order a forward walk of key 2 must return.
  std::vector<std::pair<std::string, int32_t>> sorted(model[1].begin(), model[1].end());
  std::sort(sorted.begin(), sorted.end());
  expected.clear();
  for (const auto& entry : sorted) expected.push_back(entry.second);
  EXPECT_EQ(Walk(f, 2, std::string(2, '\0'), kStartGreaterEqual, true), expected);
  // The backward walk from behind every value must give exactly the reverse, duplicates included.
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(Walk(f, 2, std::string(2, '\xFF'), kStartGreater, false), expected);
  f.Close();
  // The engine must have put up no message box; on failure the first box's text is shown.
  EXPECT_TRUE(env_.boxes().empty()) << (env_.boxes().empty() ? "" : env_.boxes().front().text);
}

TEST_F(IndexTreeTest, DuplicatePositionsAreKeptInAscendingChains) {
  // Key 2 is three bytes wide, so "DUP" fills it.
  ASSERT_TRUE(CreateIndex(path(), {{0, 4, kaAlphaNumerisch}, {4, 3, kaAlphaNumerisch}}));
  IdxFile f(&cache_);
  Open(f);
  {
    IdxTransaction t(f, true);
    // Inserted out of order to show that the chain is sorted by position, not by arrival.
    for (int32_t p : {300, 100, 200}) ASSERT_TRUE(f.Insert(2, "DUP", p));
  }
  // The raw bytes are read after the transaction has closed; the offsets below follow the page at
  // 2048 and root2 as the failure messages name them.
  std::string b = qeltest::ReadFileBytes(path());
  int32_t root2 = I32At(b, 30 + 3);
  EXPECT_EQ(I32At(b, root2 + 6 + 3 + 8), 100) << "the entry keeps the smallest position";
  EXPECT_EQ(I32At(b, root2 + 6 + 3 + 4), 2061) << "slot 1 of the page at 2048";
  EXPECT_EQ(I32At(b, 2060), 2061) << "the first slot names itself as the last";
  // Slot 1 holds the count 2 and the remaining positions 200 and 300 in ascending order.
  EXPECT_EQ(b[2060 + 8], 2);
  EXPECT_EQ(I32At(b, 2060 + 10), 200);
  EXPECT_EQ(I32At(b, 2060 + 14), 300);
  EXPECT_EQ(Walk(f, 2, "DUP", kStartEqual, true), (std::vector<int32_t>{100, 200, 300}));
  EXPECT_EQ(Walk(f, 2, "DUQ", kStartGreaterEqual, false, true), (std::vector<int32_t>{100, 200, 300}));
  EXPECT_EQ(Walk(f, 2, "DUQ", kStartGreaterEqual, false, false), (std::vector<int32_t>{300, 200, 100}));

  {
    IdxTransaction t(f, true);
    // Nine more give 12 records: the entry keeps 100, slot 1 fills with ten positions, and the
    // eleventh chain position, 1200, starts slot 2.
    for (int32_t p = 400; p <= 1200; p += 100) ASSERT_TRUE(f.Insert(2, "DUP", p));  // 12 records
    // A position already in the chain is refused as kWeIndexDamaged, not as a duplicate key.
    EXPECT_FALSE(f.Insert(2, "DUP", 700)) << "a position twice";
    EXPECT_EQ(TakeWorkError(kTask), kWeIndexDamaged);
  }
  b = qeltest::ReadFileBytes(path());
  EXPECT_EQ(I32At(b, 2060), 2111) << "the eleventh duplicate starts slot 2";
  EXPECT_EQ(I32At(b, 2060 + 4), 2111);
  EXPECT_EQ(I32At(b, 2110), 2061) << "slot 2 names its previous slot";
  EXPECT_EQ(b[2110 + 8], 1);
  EXPECT_EQ(I32At(b, 2110 + 10), 1200);

  {
    IdxTransaction t(f, true);
    // Deleting 100, which the entry holds, moves 200 up into the entry; the ten left in the chain
    // fit slot 1, so slot 2 empties.
    ASSERT_TRUE(f.Delete(2, "DUP", 100));
    // A position missing from the chain gives kWeNotFound, unlike the repeated insert above.
    EXPECT_FALSE(f.Delete(2, "DUP", 150)) << "a position the value does not hold";
    EXPECT_EQ(TakeWorkError(kTask), kWeNotFound);
  }
  b = qeltest::ReadFileBytes(path());
  EXPECT_EQ(I32At(b, root2 + 6 + 3 + 8), 200) << "the chain's first position moved into the entry";
  EXPECT_EQ(I32At(b, 2060), 2061) << "slot 2 emptied and unlinked";
  EXPECT_EQ(I32At(b, 2060 + 4), 0);
  // The emptied slot is zeroed over all 50 bytes.
  EXPECT_EQ(b.substr(2110, 50), std::string(50, '\0'));
  // Eleven records remain: 200 to 1200 in steps of 100.
  EXPECT_EQ(Walk(f, 2, "DUP", kStartEqual, true).size(), 11u);
  f.Close();
  // Checked after Close, so the checker reads the final file.
  IndexReport report = CheckIndexFile(path());
  EXPECT_TRUE(report.ok()) << report.Summary();
}

TEST_F(IndexTreeTest, AFullDuplicatePageChainsANewOne) {
  ASSERT_TRUE(CreateIndex(path(), {{0, 4, kaAlphaNumerisch}, {4, 3, kaAlphaNumerisch}}));
  IdxFile f(&cache_);
  Open(f);
  {
    IdxTransaction t(f, true);
    // 402 positions for one value overflow the first duplicate page, so a second is taken.
    for (int32_t p = 1; p <= 402; ++p) ASSERT_TRUE(f.Insert(2, "ONE", p * 10)) << p;
  }
  f.Close();
  std::string b = qeltest::ReadFileBytes(path());
  // The test takes the new page to be the file's last 2048 bytes.
  int32_t second = static_cast<int32_t>(b.size()) - 2048;
  EXPECT_EQ(I32At(b, 746), second) << "the new page becomes the first with free slots";
  // The two pages name each other: the first names the new page, and the new page names 2048.
  EXPECT_EQ(I32At(b, 2048 + 4), second);
  EXPECT_EQ(I32At(b, second), 2048);
  EXPECT_EQ(I32At(b, second + 8), 2);
  IndexReport report = CheckIndexFile(path());
  ASSERT_TRUE(report.ok()) << report.Summary();
  // Every position is still there, and exactly two duplicate pages are in use.
  EXPECT_EQ(report.records[1].size(), 402u);
  EXPECT_EQ(report.dup_pages, 2);
}

TEST_F(IndexTreeTest, DeletingChecksTheRecordPositionAndKeyOneIsUnique) {
  ASSERT_TRUE(CreateIndex(path(), {{0, 4, kaAlphaNumerisch}, {4, 3, kaAlphaNumerisch}}));
  IdxFile f(&cache_);
  Open(f);
  // One write transaction spans the whole test; failed calls inside it do not end it.
  IdxTransaction t(f, true);
  ASSERT_TRUE(f.Insert(1, "K001", 100));
  ASSERT_TRUE(f.Insert(2, "SEC", 100));
  ASSERT_TRUE(f.Insert(2, "SEC", 200));
  ASSERT_TRUE(f.Insert(2, "OTH", 300));
  // Key 1 is unique: a second K001 is refused with kWeDuplicateMainKey, and the first entry stays,
  // as the later delete shows.
  EXPECT_FALSE(f.Insert(1, "K001", 200));
  EXPECT_EQ(TakeWorkError(kTask), kWeDuplicateMainKey);
  // Delete matches both value and position, so a wrong position removes nothing, as FindKey shows
  // next.
  EXPECT_FALSE(f.Delete(2, "OTH", 999)) << "another record's entry is never deleted";
  EXPECT_EQ(TakeWorkError(kTask), kWeNotFound);
  EXPECT_EQ(f.FindKey(2, "OTH"), 300);
  EXPECT_FALSE(f.Delete(1, "K001", 555));
  EXPECT_EQ(TakeWorkError(kTask), kWeNotFound);
  EXPECT_FALSE(f.Delete(1, "K999", 100));
  EXPECT_EQ(TakeWorkError(kTask), kWeNotFound);
  // A missing value gives -1 and kWeNotFound.
  EXPECT_EQ(f.FindKey(1, "K002"), -1);
  EXPECT_EQ(TakeWorkError(kTask), kWeNotFound);
  EXPECT_TRUE(f.Delete(1, "K001", 100));
  // After 200 is removed, 100 is the only position of SEC.
  EXPECT_TRUE(f.Delete(2, "SEC", 200));
  EXPECT_EQ(f.FindKey(2, "SEC"), 100);
}

TEST_F(IndexTreeTest, KeysAreComparedInTheirNormalisedForm) {
  // kaAlphaGross keys compare upper-cased, kaNumerisch keys hold Int32Key bytes, and
  // kaAlphaNumerisch keys compare as stored.
  ASSERT_TRUE(CreateIndex(path(), {{0, 6, kaAlphaGross}, {6, 4, kaNumerisch}, {10, 6, kaAlphaNumerisch}}));
  IdxFile f(&cache_);
  Open(f);
  {
    IdxTransaction t(f, true);
    ASSERT_TRUE(f.Insert(1, "m\xFCller", 10));
    EXPECT_FALSE(f.Insert(1, "M\xDCLLER", 20)) << "upper-cased with the Windows-1252 table, they collide";
    EXPECT_EQ(TakeWorkError(kTask), kWeDuplicateMainKey);
    // FindKey normalises its argument too, so a mixed-case spelling finds the stored key.
    EXPECT_EQ(f.FindKey(1, "M\xDCller"), 10);
    ASSERT_TRUE(f.Insert(1, "\xFF" "ABCD", 30));  // \xFF upper-cases to \x9F
    EXPECT_EQ(f.FindKey(1, "\x9F" "abcd"), 30);
    ASSERT_TRUE(f.Insert(3, "m\xFCller", 10));
    ASSERT_TRUE(f.Insert(3, "M\xDCLLER", 20)) << "kind A compares the bytes as stored";
    int32_t n = 10;
    // Positions 20, 30, 40, 50 go to 65536, -1, 1, 256, so the walk below, 40, 50, 20, 30, reads
    // 1, 256, 65536 and then -1.
    for (int32_t v : {65536, -1, 1, 256}) ASSERT_TRUE(f.Insert(2, Int32Key(v), n += 10));
  }
  EXPECT_EQ(NormalizeKey("abc\xE4\xDF", kaAlphaGross), "ABC\xC4\xDF") << "sharp s has no 8-bit upper case";
  // Little-endian numbers of one sign read in numeric order; negative ones after.
  EXPECT_EQ(Walk(f, 2, std::string(4, '\0'), kStartGreaterEqual, true), (std::vector<int32_t>{40, 50, 20, 30}));
  f.Close();
}

TEST_F(IndexTreeTest, StartModesAndBothEndsOfTheKey) {
  // Key 2 is one byte wide.
  ASSERT_TRUE(CreateIndex(path(), {{0, 4, kaAlphaNumerisch}, {4, 1, kaAlphaNumerisch}}));
  IdxFile f(&cache_);
  Open(f);
  {
    IdxTransaction t(f, true);
    // Key 2: A at 10; B at 20, 30, 40; C at 50.
    int32_t p = 0;
    for (const char* v : {"A", "B", "B", "B", "C"}) ASSERT_TRUE(f.Insert(2, v, p += 10));
  }
  // kStartEqual does not stop after the equal values: past the three B the walk goes on to C at
  // 50.
  EXPECT_EQ(Walk(f, 2, "B", kStartEqual, true), (std::vector<int32_t>{20, 30, 40, 50}));
  EXPECT_EQ(Walk(f, 2, "B", kStartGreaterEqual, true), (std::vector<int32_t>{20, 30, 40, 50}));
  EXPECT_EQ(Walk(f, 2, "B", kStartGreater, true), (std::vector<int32_t>{50})) << "all three B are passed over";
  // Nothing sorts at or after Z, so the walk returns nothing.
  EXPECT_EQ(Walk(f, 2, "Z", kStartGreaterEqual, true), (std::vector<int32_t>{}));
  // Backwards from after Z yields every record, with B's positions largest first.
  EXPECT_EQ(Walk(f, 2, "Z", kStartGreater, false), (std::vector<int32_t>{50, 40, 30, 20, 10}));
  EXPECT_EQ(Walk(f, 2, "B", kStartGreaterEqual, false), (std::vector<int32_t>{10})) << "Prev after a start: before the range";
  // kStartGreater stands after the last B, so Prev yields all three B and then A.
  EXPECT_EQ(Walk(f, 2, "B", kStartGreater, false), (std::vector<int32_t>{40, 30, 20, 10}));

  // The rest of the test runs inside one read transaction on f.
  IdxTransaction t(f, false);
  IdxFile fresh(&cache_);
  Open(fresh);
  EXPECT_EQ(fresh.Next(), -1) << "no start yet";
  EXPECT_EQ(TakeWorkError(kTask), kWeEndOfFile);
  fresh.Close();
  // A failed kStartEqual leaves f without a position, so Next behaves as on a file never started.
  EXPECT_FALSE(f.Start(2, "X", kStartEqual));
  EXPECT_EQ(TakeWorkError(kTask), kWeNotFound);
  EXPECT_EQ(f.Next(), -1) << "a failed start leaves the cursor unpositioned";
  EXPECT_EQ(TakeWorkError(kTask), kWeEndOfFile);
  ASSERT_TRUE(f.Start(2, "C", kStartGreaterEqual));
  EXPECT_EQ(f.Next(), 50);
  EXPECT_EQ(f.Next(), -1);
  EXPECT_EQ(TakeWorkError(kTask), kWeEndOfFile);
  // Once at the end, Next stays there; the error is then taken and dropped.
  EXPECT_EQ(f.Next(), -1) << "still at the end";
  TakeWorkError(kTask);
  EXPECT_EQ(f.Prev(), 50) << "from behind the end: the last record";
  EXPECT_EQ(f.Prev(), 40);
  // CursorValue and CursorPosition describe the record last returned.
  EXPECT_EQ(f.CursorValue(), "B");
  EXPECT_EQ(f.CursorPosition(), 40);
  ASSERT_TRUE(f.Start(2, "A", kStartGreaterEqual));
  EXPECT_EQ(f.Next(), 10);
  // Prev from the first record ends with kWeEndOfFile and leaves the cursor before the start, from
  // where Next returns the first record again.
  EXPECT_EQ(f.Prev(), -1);
  EXPECT_EQ(TakeWorkError(kTask), kWeEndOfFile);
  EXPECT_EQ(f.Next(), 10) << "from before the start: the first record";
}

TEST_F(IndexTreeTest, AWalkThatChangesTheFileThroughItsOwnCursorNeitherSkipsNorRepeats) {
  ASSERT_TRUE(CreateIndex(path(), {{0, 8, kaAlphaNumerisch}}));
  IdxFile f(&cache_);
  Open(f);
  {
    IdxTransaction t(f, true);
    // Keys 1000..1399, each at the position equal to its number.
    for (int i = 1000; i < 1400; ++i) ASSERT_TRUE(f.Insert(1, NumberKey(i, 8), i));
  }
  // Each record read is deleted, and a record sorting before it is added:
  // pages split and merge under the cursor.
  std::vector<int32_t> seen;
  {
    IdxTransaction t(f, true);
    ASSERT_TRUE(f.Start(1, NumberKey(1000, 8), kStartGreaterEqual));
    // Each step deletes the record just read and inserts p - 1000, which sorts before the cursor,
    // so a correct cursor never meets the new records.
    for (int32_t p = f.Next(); p >= 0; p = f.Next()) {
      seen.push_back(p);
      ASSERT_TRUE(f.Delete(1, NumberKey(p, 8), p));
      ASSERT_TRUE(f.Insert(1, NumberKey(p - 1000, 8), p - 1000));
      // Guards against a cursor that keeps returning records; 400 is the right count.
      if (seen.size() > 1000) break;
    }
    // The walk must have ended by running off the key, not at the guard.
    EXPECT_EQ(TakeWorkError(kTask), kWeEndOfFile);
  }
  ASSERT_EQ(seen.size(), 400u);
  for (int i = 0; i < 400; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], 1000 + i);
  // Backwards likewise.
  seen.clear();
  {
    IdxTransaction t(f, true);
    // Backwards from after 999: records 399 down to 0 are read, and each is replaced by p + 5000,
    // which lies behind the cursor.
    ASSERT_TRUE(f.Start(1, NumberKey(999, 8), kStartGreater));
    for (int32_t p = f.Prev(); p >= 0; p = f.Prev()) {
      seen.push_back(p);
      ASSERT_TRUE(f.Delete(1, NumberKey(p, 8), p));
      ASSERT_TRUE(f.Insert(1, NumberKey(p + 5000, 8), p + 5000));
      if (seen.size() > 1000) break;
    }
  }
  ASSERT_EQ(seen.size(), 400u);
  EXPECT_EQ(seen.front(), 399);
  EXPECT_EQ(seen.back(), 0);
  f.Close();
  EXPECT_TRUE(CheckIndexFile(path()).ok());
}

TEST_F(IndexTreeTest, AnotherTasksChangesRepositionTheCursor) {
  ASSERT_TRUE(CreateIndex(path(), {{0, 8, kaAlphaNumerisch}, {8, 1, kaAlphaNumerisch}}));
  // Reader and writer use separate caches with different task numbers.
  cIdxCache other_cache(kTask + 1);
  IdxFile reader(&cache_), writer(&other_cache);
  Open(reader);
  ASSERT_TRUE(writer.Open(path()));
  {
    IdxTransaction t(writer, true);
    for (int i = 1; i <= 300; ++i) ASSERT_TRUE(writer.Insert(1, NumberKey(i, 8), i));
    for (int i = 1; i <= 30; ++i) ASSERT_TRUE(writer.Insert(2, "D", i));
  }
  std::vector<int32_t> seen;
  std::vector<int32_t> seen2;
  bool started = false;
  // 700 rounds bound the loop; 600 reads are expected.
  for (int round = 0; round < 700; ++round) {
    {
      // Each read runs in its own short transaction, so the writer changes the file between two
      // reads.
      IdxTransaction t(reader, false);
      if (!started) {
        ASSERT_TRUE(reader.Start(1, NumberKey(0, 8), kStartGreaterEqual));
        started = true;
      }
      int32_t p = reader.Next();
      if (p < 0) break;
      seen.push_back(p);
    }
    // The other task deletes the record just read and one before it, and adds
    // records behind and before: the file changes between two reads.
    IdxTransaction t(writer, true);
    // Read 5: the writer deletes 5, adds 1005 behind the cursor and re-adds key 4 at 500005 before
    // it; the reader's next record must be 6.
    int32_t last = seen.back();
    ASSERT_TRUE(writer.Delete(1, NumberKey(last, 8), last));
    // Records from 1001 on are only deleted, so the second pass adds nothing.
    if (last <= 300) {
      ASSERT_TRUE(writer.Insert(1, NumberKey(last + 1000, 8), last + 1000));
      if (last > 1) {
        ASSERT_TRUE(writer.Insert(1, NumberKey(last - 1, 8), 500000 + last));
      }
    }
  }
  // 1..300, then the records added behind: 1001..1300.
  ASSERT_EQ(seen.size(), 600u);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i + 1);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(seen[static_cast<size_t>(300 + i)], 1001 + i);

  // A duplicate chain that shrinks under a cursor standing in it.
  {
    IdxTransaction t(reader, false);
    // After reading twelve, the reader stands in the chain of D at position 12.
    ASSERT_TRUE(reader.Start(2, "D", kStartEqual));
    for (int i = 0; i < 12; ++i) seen2.push_back(reader.Next());
  }
  {
    IdxTransaction t(writer, true);
    // Deleting 1..15 removes the position the reader stands on and the three after it.
    for (int i = 1; i <= 15; ++i) ASSERT_TRUE(writer.Delete(2, "D", i));
  }
  {
    IdxTransaction t(reader, false);
    EXPECT_EQ(reader.Next(), 16) << "the next position after the gone one";
    EXPECT_EQ(reader.Prev(), -1) << "nothing before 16 is left";
    TakeWorkError(kTask);
  }
  reader.Close();
  writer.Close();
}

// Made by the B-tree that decoded every page into a list of entries and
// encoded the whole list again at every change, from the operations below.
constexpr size_t kTreeReferenceSize = 319488;
constexpr uint64_t kTreeReferenceFingerprint = 0x6bdd1702ce2ddb80ULL;

TEST_F(IndexTreeTest, ChangedPagesHoldTheBytesTheEntryByEntryEncodingWrote) {
  // Key 1: 40 bytes (longer than an entry keeps in itself), key 2: 8 bytes,
  // both unique: splits, rotations, merges and a shrinking root.
  ASSERT_TRUE(CreateIndex(path(), {{0, 40, kaAlphaNumerisch}, {40, 8, kaAlphaNumerisch}}, 48));
  cache_.SetMaxPages(20);
  IdxFile f(&cache_);
  Open(f);
  std::mt19937 random(77);
  std::vector<int> live;
  const auto key1 = [](int i) {
    return NumberKey(i * 7919 % 100003, 12) + std::string(28, static_cast<char>('a' + i % 26));
  };
  const auto key2 = [](int i) { return NumberKey(i * 104729 % 99991, 8); };
  const auto insert = [&](int i) {
    ASSERT_TRUE(f.Insert(1, key1(i), i * 48)) << i;
    ASSERT_TRUE(f.Insert(2, key2(i), i * 48)) << i;
    live.push_back(i);
  };
  const auto remove = [&]() {
    const size_t at = random() % live.size();
    const int i = live[at];
    live[at] = live.back();
    live.pop_back();
    ASSERT_TRUE(f.Delete(1, key1(i), i * 48)) << i;
    ASSERT_TRUE(f.Delete(2, key2(i), i * 48)) << i;
  };
  for (int batch = 0; batch < 30; ++batch) {
    IdxTransaction t(f, true);
    ASSERT_TRUE(t.Ok());
    for (int i = batch * 100; i < batch * 100 + 100; ++i) ASSERT_NO_FATAL_FAILURE(insert(i));
  }
  for (int batch = 0; batch < 28; ++batch) {
    IdxTransaction t(f, true);
    ASSERT_TRUE(t.Ok());
    for (int j = 0; j < 100; ++j) ASSERT_NO_FATAL_FAILURE(remove());
  }
  {
    IdxTransaction t(f, true);
    ASSERT_TRUE(t.Ok());
    for (int i = 3000; i < 3300; ++i) ASSERT_NO_FATAL_FAILURE(insert(i));
  }
  EXPECT_EQ(Walk(f, 1, "", kStartGreaterEqual, true).size(), live.size());
  f.Close();
  IndexReport report = CheckIndexFile(path());
  EXPECT_TRUE(report.ok()) << report.Summary();
  const std::string bytes = qeltest::ReadFileBytes(path());
  EXPECT_EQ(bytes.size(), kTreeReferenceSize);
  EXPECT_EQ(FileFingerprint(bytes), kTreeReferenceFingerprint) << std::hex << FileFingerprint(bytes);
}
