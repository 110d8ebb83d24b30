// The search of a free duplicate slot steps over the duplicate pages the task
// knows to be full. That hint must never change what is written: the same
// operations on two files, one with the hint and one without, leave them
// equal byte for byte after every transaction, also when another process
// frees slots in between and when a transaction is aborted.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cache/cIdxCache.h"
#include "engine/index/IdxFile.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"
#include "engine/net/NetworkRecord.h"
#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_checker.h"
#include "tests/engine/support/index_fixture.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

constexpr int32_t kTaskHint = 61;
constexpr int32_t kTaskPlain = 62;

// Key 1 unique (10 digits); key 2 one of 6 letters (long duplicate chains),
// key 3 two letters (many short chains, spread over all duplicate pages, as
// in a large file).
struct Record {
  int32_t position = 0;
  std::string k1;
  char k2 = 'a';
  std::string k3;
};

struct Op {
  enum Kind { kInsert, kDelete, kRewrite } kind;
  Record record;
  char new_k2 = 'a';
  std::string new_k3;
};

// The records and a random source that makes the operations of one batch.
class Workload {
 public:
  explicit Workload(uint32_t seed) : random_(seed) {}

  std::vector<Op> Batch(int n, int insert_percent, int delete_percent) {
    std::vector<Op> ops;
    for (int i = 0; i < n; ++i) {
      int roll = static_cast<int>(random_() % 100);
      if (live_.empty() || roll < insert_percent) {
        Record r;
        r.position = (next_position_ += 16);
        r.k1 = NumberKey(r.position, 10);
        r.k2 = Letter(6);
        r.k3 = TwoLetters();
        live_.push_back(r);
        ops.push_back(Op{Op::kInsert, r, r.k2, r.k3});
        continue;
      }
      size_t at = random_() % live_.size();
      if (roll < insert_percent + delete_percent) {
        ops.push_back(Op{Op::kDelete, live_[at], live_[at].k2, live_[at].k3});
        live_[at] = live_.back();
        live_.pop_back();
        continue;
      }
      Op op{Op::kRewrite, live_[at], Letter(6), TwoLetters()};
      live_[at].k2 = op.new_k2;
      live_[at].k3 = op.new_k3;
      ops.push_back(op);
    }
    return ops;
  }

  // Takes every record of a letter of key 2 off the list (for another
  // process to delete).
  std::vector<Record> TakeAll(char k2) {
    std::vector<Record> taken, kept;
    for (const Record& r : live_) (r.k2 == k2 ? taken : kept).push_back(r);
    live_ = kept;
    return taken;
  }

 private:
  char Letter(int n) { return static_cast<char>('a' + random_() % static_cast<uint32_t>(n)); }
  std::string TwoLetters() { return std::string{Letter(26), Letter(26)}; }

  std::mt19937 random_;
  std::vector<Record> live_;
  int32_t next_position_ = 0;
};

std::string S(char c) { return std::string(1, c); }

// Runs the operations; false (with a gtest failure) on the first error.
void Apply(IdxFile& f, const std::vector<Op>& ops) {
  for (const Op& op : ops) {
    const Record& r = op.record;
    bool ok = true;
    switch (op.kind) {
      case Op::kInsert:
        ok = f.Insert(1, r.k1, r.position) && f.Insert(2, S(r.k2), r.position) && f.Insert(3, r.k3, r.position);
        break;
      case Op::kDelete:
        ok = f.Delete(1, r.k1, r.position) && f.Delete(2, S(r.k2), r.position) && f.Delete(3, r.k3, r.position);
        break;
      case Op::kRewrite:
        ok = f.Delete(2, S(r.k2), r.position) && f.Insert(2, S(op.new_k2), r.position) &&
             f.Delete(3, r.k3, r.position) && f.Insert(3, op.new_k3, r.position);
        break;
    }
    ASSERT_TRUE(ok) << "record " << r.position << ": " << TakeWorkError(f.Task());
  }
}

class DupPageHintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NetworkRecord::Instance().SetInstalled(false);
    for (const std::string& p : {hinted(), plain()})
      ASSERT_TRUE(CreateIndex(p, {{0, 10, kaAlphaNumerisch}, {10, 1, kaAlphaNumerisch}, {11, 2, kaAlphaNumerisch}}));
    // Far fewer cached pages than duplicate pages: the search reads from the
    // file, as with a large index.
    hinted_cache_.SetMaxPages(20);
    plain_cache_.SetMaxPages(20);
    ASSERT_TRUE(hinted_file_.Open(hinted())) << TakeWorkError(kTaskHint);
    ASSERT_TRUE(plain_file_.Open(plain())) << TakeWorkError(kTaskPlain);
  }
  void TearDown() override {
    cIdxIdKey::SetFullDupPageHint(true);
    hinted_file_.Close();
    plain_file_.Close();
  }

  std::string hinted() { return env_.file("HINT.IDX"); }
  std::string plain() { return env_.file("PLAIN.IDX"); }

  // One write transaction of the operations on each file, the hint on for
  // the first and off for the second.
  void RunOnBoth(const std::vector<Op>& ops) {
    cIdxIdKey::SetFullDupPageHint(true);
    {
      IdxTransaction t(hinted_file_, true);
      ASSERT_TRUE(t.Ok());
      Apply(hinted_file_, ops);
    }
    known_full_ = std::max(known_full_, hinted_file_.Identity()->FullDupPageCount());
    cIdxIdKey::SetFullDupPageHint(false);
    {
      IdxTransaction t(plain_file_, true);
      ASSERT_TRUE(t.Ok());
      Apply(plain_file_, ops);
    }
    cIdxIdKey::SetFullDupPageHint(true);
    EXPECT_EQ(plain_file_.Identity()->FullDupPageCount(), 0u);
  }

  // Whether both files hold the same bytes.
  void ExpectEqualFiles(const std::string& when) {
    std::string a = qeltest::ReadFileBytes(hinted());
    std::string b = qeltest::ReadFileBytes(plain());
    ASSERT_EQ(a.size(), b.size()) << when;
    size_t at = 0;
    while (at < a.size() && a[at] == b[at]) ++at;
    ASSERT_EQ(at, a.size()) << when << ": the files differ from byte " << at << " (page " << at / 2048 << ")";
  }

  EngineEnv env_;
  cIdxCache hinted_cache_{kTaskHint};
  cIdxCache plain_cache_{kTaskPlain};
  IdxFile hinted_file_{&hinted_cache_};
  IdxFile plain_file_{&plain_cache_};
  size_t known_full_ = 0;
};

}  // namespace

TEST_F(DupPageHintTest, RewritesAndDeletesWriteTheSameBytesWithAndWithoutTheHint) {
  Workload work(20261213);
  ASSERT_NO_FATAL_FAILURE(RunOnBoth(work.Batch(1500, 100, 0)));
  ExpectEqualFiles("after the inserts");
  // Rewrites only (each may free a slot and take one: the search starts
  // early and walks far), batches that grow the chain of duplicate pages and
  // batches that shrink what it holds.
  const int kMix[4][2] = {{0, 0}, {30, 5}, {0, 0}, {5, 30}};
  for (int batch = 1; batch <= 12; ++batch) {
    ASSERT_NO_FATAL_FAILURE(RunOnBoth(work.Batch(150, kMix[batch % 4][0], kMix[batch % 4][1])));
    ASSERT_NO_FATAL_FAILURE(ExpectEqualFiles("batch " + std::to_string(batch)));
  }
  EXPECT_GT(known_full_, 5u) << "the searches stepped over known full pages";
  EXPECT_GT(qeltest::ReadFileBytes(hinted()).size(), 20u * 2048) << "more duplicate pages than cached pages";
  IndexReport report = CheckIndexFile(hinted());
  EXPECT_TRUE(report.ok()) << report.Summary();
}

TEST_F(DupPageHintTest, SlotsThatAnotherProcessFreesAreTakenAgain) {
  Workload work(7);
  ASSERT_NO_FATAL_FAILURE(RunOnBoth(work.Batch(1500, 100, 0)));
  ASSERT_NO_FATAL_FAILURE(RunOnBoth(work.Batch(100, 0, 0)));
  ASSERT_GT(hinted_file_.Identity()->FullDupPageCount(), 0u);
  // Another process deletes every record of one value of key 2: its chain's
  // slots, on pages this task knows as full, become free.
  std::vector<Record> gone = work.TakeAll('c');
  ASSERT_FALSE(gone.empty());
  AsyncPeer peer(Helper("idx_peer"));
  for (const std::string& p : {hinted(), plain()}) {
    ASSERT_EQ(peer.Ask("open " + p), "OK");
    for (const Record& r : gone) ASSERT_EQ(peer.Ask("delete 2 " + S(r.k2) + " " + std::to_string(r.position)), "OK");
    ASSERT_EQ(peer.Ask("close"), "OK");
  }
  ExpectEqualFiles("after the other process");
  const size_t size = qeltest::ReadFileBytes(hinted()).size();
  // Rewrites here must find the freed slots as a full search would.
  for (int batch = 1; batch <= 3; ++batch) {
    ASSERT_NO_FATAL_FAILURE(RunOnBoth(work.Batch(60, 0, 0)));
    ASSERT_NO_FATAL_FAILURE(ExpectEqualFiles("batch " + std::to_string(batch)));
  }
  EXPECT_EQ(qeltest::ReadFileBytes(hinted()).size(), size) << "the freed slots were used again";
  EXPECT_GT(hinted_file_.Identity()->FReloads, 0u);
}

TEST_F(DupPageHintTest, ARebuildAndAnAbortedTransactionForgetTheHint) {
  Workload work(99);
  ASSERT_NO_FATAL_FAILURE(RunOnBoth(work.Batch(1500, 100, 0)));
  ASSERT_NO_FATAL_FAILURE(RunOnBoth(work.Batch(100, 0, 0)));
  ASSERT_GT(hinted_file_.Identity()->FullDupPageCount(), 0u);
  // The rebuilt file has one empty duplicate page where a full one was.
  for (bool hint : {true, false}) {
    cIdxIdKey::SetFullDupPageHint(hint);
    IdxFile& f = hint ? hinted_file_ : plain_file_;
    IdxTransaction t(f, true);
    ASSERT_TRUE(f.RebuildHeader(Keys({{0, 10, kaAlphaNumerisch}, {10, 1, kaAlphaNumerisch}, {11, 2, kaAlphaNumerisch}}),
                                100, 3, 7, 1, 'I'));
  }
  cIdxIdKey::SetFullDupPageHint(true);
  ExpectEqualFiles("after the rebuild");
  Workload again(100);
  for (int batch = 1; batch <= 3; ++batch) {
    ASSERT_NO_FATAL_FAILURE(RunOnBoth(again.Batch(batch == 1 ? 1000 : 100, batch == 1 ? 100 : 10, 10)));
    ASSERT_NO_FATAL_FAILURE(ExpectEqualFiles("batch " + std::to_string(batch)));
  }
  // An aborted write leaves the file as half written (marked so): pages it
  // found full need not be full there.
  ASSERT_GT(hinted_file_.Identity()->FullDupPageCount(), 0u);
  try {
    IdxTransaction t(hinted_file_, true);
    ASSERT_TRUE(t.Ok());
    Apply(hinted_file_, again.Batch(50, 100, 0));
    throw std::runtime_error("abort");
  } catch (const std::runtime_error&) {
  }
  TakeWorkError(kTaskHint);
  EXPECT_EQ(hinted_file_.Identity()->FullDupPageCount(), 0u);
}
