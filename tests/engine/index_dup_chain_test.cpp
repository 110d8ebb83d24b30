// Duplicate chains of secondary keys: what the chains hold on disk must stay
// byte for byte what it was, however the engine gets there (appends at the
// chain's end, positions put in the middle, deletes that shift a chain by
// one place, chains that grow and lose slots). The reference is the
// fingerprint of the file the chains' first implementation wrote for the
// same operations (made once and kept here); the file must also check out
// whole and read back in key order. A delete keeps the chain's pages in the
// cache for the next call: another process's change must still be seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/cache/cIdxCache.h"
#include "engine/index/IdxFile.h"
#include "engine/io/FileErrors.h"
#include "engine/keys/KeyHelpers.h"
#include "engine/net/NetworkRecord.h"
#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/fingerprint.h"
#include "tests/engine/support/index_checker.h"
#include "tests/engine/support/index_fixture.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

constexpr int32_t kTask = 63;
constexpr int32_t kRecLen = 16;

struct Rec {
  int32_t position = 0;
  char k2 = 'a';  // two values: two long chains
  char k3 = 'a';  // seven values: shorter chains spread over the pages
};

class DupChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NetworkRecord::Instance().SetInstalled(false);
    ASSERT_TRUE(CreateIndex(path(), {{0, 10, kaAlphaNumerisch}, {10, 1, kaAlphaNumerisch}, {11, 1, kaAlphaNumerisch}},
                            kRecLen));
    cache_.SetMaxPages(15);
    ASSERT_TRUE(file_.Open(path())) << TakeWorkError(kTask);
  }
  void TearDown() override { file_.Close(); }

  std::string path() { return env_.file("DUPS.IDX"); }

  char Pick(int n) { return static_cast<char>('a' + random_() % static_cast<uint32_t>(n)); }

  void Insert(const Rec& r) {
    ASSERT_TRUE(file_.Insert(1, NumberKey(r.position), r.position) &&
                file_.Insert(2, std::string(1, r.k2), r.position) && file_.Insert(3, std::string(1, r.k3), r.position))
        << "insert " << r.position << ": " << TakeWorkError(kTask);
  }
  void Delete(const Rec& r) {
    ASSERT_TRUE(file_.Delete(1, NumberKey(r.position), r.position) &&
                file_.Delete(2, std::string(1, r.k2), r.position) && file_.Delete(3, std::string(1, r.k3), r.position))
        << "delete " << r.position << ": " << TakeWorkError(kTask);
  }

  // Runs `n` steps in one write transaction.
  template <typename Step>
  void InTransaction(int n, Step step) {
    IdxTransaction t(file_, true);
    ASSERT_TRUE(t.Ok());
    for (int i = 0; i < n; ++i) ASSERT_NO_FATAL_FAILURE(step());
  }

  // A new record at the end of the data file: a position after every other.
  Rec Appended() {
    Rec r;
    r.position = (next_ += kRecLen);
    r.k2 = Pick(2);
    r.k3 = Pick(7);
    return r;
  }
  // A record taken off the live list at random.
  Rec TakeLive() {
    size_t at = random_() % live_.size();
    Rec r = live_[at];
    live_[at] = live_.back();
    live_.pop_back();
    return r;
  }

  // The positions of one value of a key, read forwards through the cursor.
  std::vector<int32_t> ReadValue(int key, char value) {
    std::vector<int32_t> out;
    IdxTransaction t(file_, false);
    if (!file_.Start(key, std::string(1, value), 0)) return out;
    for (int32_t pos = file_.Next(); pos >= 0 && file_.CursorValue() == std::string(1, value); pos = file_.Next())
      out.push_back(pos);
    TakeWorkError(kTask);
    return out;
  }

  EngineEnv env_;
  cIdxCache cache_{kTask};
  IdxFile file_{&cache_};
  std::mt19937 random_{20261214};
  std::vector<Rec> live_;
  std::vector<int32_t> freed_;
  int32_t next_ = 0;
};

}  // namespace

// Made by the first implementation of the chains from the operations below.
constexpr size_t kReferenceSize = 110592;
constexpr uint64_t kReferenceFingerprint = 0x2e7d9f1fb84e76bdULL;

TEST_F(DupChainTest, ChainsHoldTheSameBytesAsTheFirstImplementationWrote) {
  // Appends only: chains of about 1,500 and 430 positions.
  for (int batch = 0; batch < 30; ++batch)
    ASSERT_NO_FATAL_FAILURE(InTransaction(100, [&] {
      live_.push_back(Appended());
      Insert(live_.back());
    }));
  // Deletes anywhere in the chains, the entry's own position among them.
  for (int batch = 0; batch < 8; ++batch)
    ASSERT_NO_FATAL_FAILURE(InTransaction(60, [&] {
      Rec r = TakeLive();
      Delete(r);
      freed_.push_back(r.position);
    }));
  // Freed positions used again (into the middle of the chains, some before
  // the entry's own) mixed with appends and deletes.
  std::shuffle(freed_.begin(), freed_.end(), random_);
  for (int batch = 0; batch < 10; ++batch)
    ASSERT_NO_FATAL_FAILURE(InTransaction(50, [&] {
      const uint32_t roll = random_() % 10;
      if (roll < 4 && !freed_.empty()) {
        Rec r;
        r.position = freed_.back();
        freed_.pop_back();
        r.k2 = Pick(2);
        r.k3 = Pick(7);
        live_.push_back(r);
        Insert(r);
      } else if (roll < 7) {
        live_.push_back(Appended());
        Insert(live_.back());
      } else {
        Delete(TakeLive());
      }
    }));
  // One value of key 3 emptied entirely: its chain gives up every slot.
  std::vector<Rec> kept;
  {
    IdxTransaction t(file_, true);
    ASSERT_TRUE(t.Ok());
    for (const Rec& r : live_)
      if (r.k3 == 'c')
        ASSERT_NO_FATAL_FAILURE(Delete(r));
      else
        kept.push_back(r);
  }
  live_ = kept;

  for (char v : {'a', 'b'}) {
    std::vector<int32_t> want;
    for (const Rec& r : live_)
      if (r.k2 == v) want.push_back(r.position);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(ReadValue(2, v), want) << "key 2 value " << v;
  }
  IndexReport report = CheckIndexFile(path());
  EXPECT_TRUE(report.ok()) << report.Summary();
  file_.Close();
  const std::string bytes = qeltest::ReadFileBytes(path());
  EXPECT_EQ(bytes.size(), kReferenceSize);
  EXPECT_EQ(FileFingerprint(bytes), kReferenceFingerprint) << std::hex << FileFingerprint(bytes);
}

TEST_F(DupChainTest, AnotherProcessesChangeOfAChainIsSeenAfterADeleteKeptItsPages) {
  // One value of key 2 over some 20 duplicate pages, more than the cache's
  // maximum of 15.
  for (int batch = 0; batch < 20; ++batch)
    ASSERT_NO_FATAL_FAILURE(InTransaction(400, [&] {
      live_.push_back(Appended());
      live_.back().k2 = 'a';
      Insert(live_.back());
    }));
  AsyncPeer peer(Helper("idx_peer"));
  ASSERT_EQ(peer.Ask("open " + path()), "OK");
  auto delete_call = [&](size_t at) {
    const Rec r = live_[at];
    live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(at));
    IdxTransaction t(file_, true);
    ASSERT_TRUE(t.Ok());
    ASSERT_NO_FATAL_FAILURE(Delete(r));
  };
  // Our delete near the chain's front walks it whole and keeps its pages.
  ASSERT_NO_FATAL_FAILURE(delete_call(3));
  EXPECT_GT(cache_.List().KeptPages(), cache_.MaxPages());
  // The peer shifts the chain on disk: a delete in its middle and one in
  // the first slot (each key its own call, as a program's calls would be).
  for (size_t at : {size_t{4000}, size_t{1}}) {
    const Rec r = live_[at];
    live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(at));
    ASSERT_EQ(peer.Ask("delete 1 " + NumberKey(r.position) + " " + std::to_string(r.position)), "OK");
    ASSERT_EQ(peer.Ask("delete 2 " + std::string(1, r.k2) + " " + std::to_string(r.position)), "OK");
    ASSERT_EQ(peer.Ask("delete 3 " + std::string(1, r.k3) + " " + std::to_string(r.position)), "OK");
  }
  // Our next deletes shift the chain as the peer left it, not as we cached it.
  ASSERT_NO_FATAL_FAILURE(delete_call(2));
  ASSERT_NO_FATAL_FAILURE(delete_call(live_.size() - 1));
  std::vector<int32_t> want;
  for (const Rec& r : live_) want.push_back(r.position);
  EXPECT_EQ(ReadValue(2, 'a'), want);
  file_.Close();
  ASSERT_EQ(peer.Ask("close"), "OK");
  IndexReport report = CheckIndexFile(path());
  EXPECT_TRUE(report.ok()) << report.Summary();
}

// A delete that walks a chain backwards shifting every slot it passes, and
// then finds that the chain does not hold the position, or that a slot
// nearer the front is damaged, takes its shifts back: the chain and the
// file are as they were (the damage is reported).
TEST_F(DupChainTest, ADeleteThatFailsHalfwayAlongAChainChangesNothing) {
  const auto chain_slot = [](const std::string& bytes, int nth) {
    const int32_t root = GetInt32LE(reinterpret_cast<const uint8_t*>(bytes.data()) + 18 + 12 + 3);
    int32_t s = GetInt32LE(reinterpret_cast<const uint8_t*>(bytes.data()) + root + 6 + 1 + 4);
    for (int i = 1; i < nth; ++i) s = GetInt32LE(reinterpret_cast<const uint8_t*>(bytes.data()) + s - 1 + 4);
    return s;
  };
  struct Case {
    const char* name;
    int records;        // positions 16, 32, ...: the entry's and a chain of records - 1
    int32_t delete_at;  // the position deleted
    bool damage;        // the chain's second slot is damaged first
    int32_t error;
  };
  for (const Case c : {Case{"a position the chain does not hold", 45, 24, false, kWeNotFound},
                       Case{"the same, the chain's last slot holding one", 42, 24, false, kWeNotFound},
                       Case{"a damaged slot before the position's", 45, 48, true, kWeIndexDamaged}}) {
    SCOPED_TRACE(c.name);
    file_.Close();
    ASSERT_TRUE(CreateIndex(path(), {{0, 10, kaAlphaNumerisch}, {10, 1, kaAlphaNumerisch}, {11, 1, kaAlphaNumerisch}},
                            kRecLen));
    ASSERT_TRUE(file_.Open(path()));
    {
      IdxTransaction t(file_, true);
      for (int i = 1; i <= c.records; ++i) ASSERT_TRUE(file_.Insert(2, "a", 16 * i));
    }
    if (c.damage) {
      file_.Close();
      std::string bytes = qeltest::ReadFileBytes(path());
      const int32_t second = chain_slot(bytes, 2);
      PutInt32LE(reinterpret_cast<uint8_t*>(bytes.data()) + second - 1 + 10 + 4 * 5, 999999);  // not ascending
      qeltest::WriteFileBytes(path(), bytes);
      ASSERT_TRUE(file_.Open(path()));
    }
    const std::string before = qeltest::ReadFileBytes(path());
    {
      IdxTransaction t(file_, true);
      EXPECT_FALSE(file_.Delete(2, "a", c.delete_at));
      EXPECT_EQ(TakeWorkError(kTask), c.error);
    }
    file_.Close();
    // (The transaction's end stepped the header's counter.)
    const std::string after = qeltest::ReadFileBytes(path());
    EXPECT_TRUE(after.substr(idx::kPageSize) == before.substr(idx::kPageSize)) << "the pages are as they were";
    EXPECT_TRUE(after.substr(13, idx::kPageSize - 13) == before.substr(13, idx::kPageSize - 13)) << "the header";
    ASSERT_TRUE(file_.Open(path()));
    if (!c.damage) {
      std::vector<int32_t> want;
      for (int i = 1; i <= c.records; ++i) want.push_back(16 * i);
      EXPECT_EQ(ReadValue(2, 'a'), want);
    }
  }
}
