// Transactions on index files: two processes on one file in network mode
// (byte-range locks) and in local mode (the lock table), the header reload,
// the modify flag, exclusive holds, identities and boost reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/base/VornixsExceptions.h"
#include "engine/cache/cIdxCache.h"
#include "engine/index/IdxFile.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"
#include "engine/locking/cLockArray.h"
#include "engine/net/NetworkRecord.h"
#include "platform/clock.h"
#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_checker.h"
#include "tests/engine/support/index_fixture.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/time_scale.h"

using namespace enginetest;

namespace {

constexpr int32_t kTask = 51;

class IndexTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NetworkRecord::Instance().SetInstalled(false);
    ASSERT_TRUE(CreateIndex(path(), {{0, 10, kaAlphaNumerisch}, {10, 1, kaAlphaNumerisch}}));
  }
  std::string path() { return env_.file("SHARED.IDX"); }

  // Both processes insert their own keys, find each after its insert and
  // count key 1 now and then.
  void TwoWriters(bool network, int each) {
    AsyncPeer peer(Helper("idx_peer"));
    ASSERT_EQ(peer.Ask(std::string("network ") + (network ? "1" : "0")), "OK");
    ASSERT_EQ(peer.Ask("open " + path()), "OK");
    NetworkRecord::Instance().SetInstalled(network);
    IdxFile f(&cache_);
    ASSERT_TRUE(f.Open(path()));
    // The peer writes its keys, then waits until it has seen ours too.
    peer.Send("run " + std::to_string(each) + " B " + std::to_string(2 * each));
    int last = -1;
    for (int i = 0; i < each; ++i) {
      {
        IdxTransaction t(f, true);
        ASSERT_TRUE(t.Ok()) << TakeWorkError(kTask);
        ASSERT_TRUE(f.Insert(1, "A" + NumberKey(i, 9), i)) << TakeWorkError(kTask);
        ASSERT_TRUE(f.Insert(2, std::string(1, "xyz"[i % 3]), i)) << TakeWorkError(kTask);
      }
      IdxTransaction t(f, false);
      ASSERT_TRUE(t.Ok());
      ASSERT_EQ(f.FindKey(1, "A" + NumberKey(i, 9)), i);
      if (i % 100 == 99) {
        ASSERT_TRUE(f.Start(1, std::string(10, '\0'), kStartGreaterEqual));
        int count = 0;
        while (f.Next() >= 0) ++count;
        TakeWorkError(kTask);
        ASSERT_GT(count, last) << "every read sees the file as the writers left it";
        last = count;
      }
    }
    std::string answer = peer.Receive(90000);
    ASSERT_EQ(answer.substr(0, 3), "OK ") << answer;
    EXPECT_GT(std::stoi(answer.substr(3)), 0) << "the peer saw our changes and reloaded";
    // The peer may have been scheduled only after our last transaction: the
    // next one sees all its keys (it opened the file before we wrote, we
    // opened it before it wrote, so each of them sees the other's through a
    // reload).
    {
      IdxTransaction t(f, false);
      ASSERT_TRUE(t.Ok());
      ASSERT_TRUE(f.Start(1, std::string(10, '\0'), kStartGreaterEqual));
      int count = 0;
      while (f.Next() >= 0) ++count;
      TakeWorkError(kTask);
      EXPECT_EQ(count, 2 * each);
    }
    EXPECT_GT(f.Identity()->FReloads, 0u) << "we saw the peer's changes and reloaded";
    f.Close();
    EXPECT_EQ(peer.Ask("close"), "OK");
    IndexReport report = CheckIndexFile(path());
    ASSERT_TRUE(report.ok()) << report.Summary();
    EXPECT_EQ(report.records[0].size(), static_cast<size_t>(2 * each));
    EXPECT_EQ(report.records[1].size(), static_cast<size_t>(2 * each));
    NetworkRecord::Instance().SetInstalled(false);
  }

  void InsertOne(IdxFile& f, int key, int32_t position) {
    IdxTransaction t(f, true);
    ASSERT_TRUE(t.Ok()) << TakeWorkError(kTask);
    ASSERT_TRUE(f.Insert(1, NumberKey(key), position)) << TakeWorkError(kTask);
  }

  // A write finds the modify flag an unfinished writer left set: report 107
  // ("File ist zerstört! Bitte reorganisieren!") and no change.
  void ExpectUnfinishedWriterReported(IdxFile& f, int key, int32_t position) {
    try {
      IdxTransaction t(f, true);
      ASSERT_TRUE(t.Ok());
      f.Insert(1, NumberKey(key), position);
      FAIL() << "no report";
    } catch (const EVornixsFatal& e) {
      EXPECT_NE(std::string(e.what()).find("File ist zerst"), std::string::npos) << e.what();
    }
    TakeWorkError(kTask);
  }

  EngineEnv env_;
  // The clock's scale, which some tests change, is put back afterwards.
  qeltest::ScopedTimeScale scale_{platform::TimeScale()};
  cIdxCache cache_{kTask};
};

}  // namespace

TEST_F(IndexTransactionTest, TwoProcessesShareAFileThroughTheLockTable) { TwoWriters(false, 1500); }

// A byte-range lock is handed over through the retry loop's millisecond
// pauses (the lock table wakes its waiter at once): 400 keys each still
// interleave hundreds of transactions of both processes, in a few seconds.
TEST_F(IndexTransactionTest, TwoProcessesShareAFileThroughByteRangeLocks) { TwoWriters(true, 400); }

TEST_F(IndexTransactionTest, ChangesOfAnotherProcessAreSeenAtTheNextTransaction) {
  AsyncPeer peer(Helper("idx_peer"));
  ASSERT_EQ(peer.Ask("open " + path()), "OK");
  IdxFile f(&cache_);
  ASSERT_TRUE(f.Open(path()));
  {
    IdxTransaction t(f, true);
    ASSERT_TRUE(f.Insert(1, NumberKey(1), 100));
  }
  EXPECT_EQ(peer.Ask("find 1 " + NumberKey(1)), "OK 100");
  EXPECT_EQ(peer.Ask("insert 1 " + NumberKey(2) + " 200"), "OK");
  IdxTransaction t(f, false);
  EXPECT_EQ(f.FindKey(1, NumberKey(2)), 200) << "the cached pages were dropped";
  EXPECT_EQ(f.Identity()->FReloads, 1u);
  EXPECT_NE(f.LastCounter(), f.Identity()->Counter());
}

TEST_F(IndexTransactionTest, ACursorInALeafThatAnotherProcessChangesSeesTheChangeInBothModes) {
  // The cursor keeps the leaf it walks cached (decoded once); the peer's
  // changes to that very leaf must show at the reader's next transaction.
  for (bool network : {false, true}) {
    SCOPED_TRACE(network ? "network" : "local");
    ASSERT_TRUE(CreateIndex(path(), {{0, 10, kaAlphaNumerisch}, {10, 1, kaAlphaNumerisch}}));
    AsyncPeer peer(Helper("idx_peer"));
    ASSERT_EQ(peer.Ask(std::string("network ") + (network ? "1" : "0")), "OK");
    NetworkRecord::Instance().SetInstalled(network);
    IdxFile f(&cache_);
    ASSERT_TRUE(f.Open(path()));
    {
      IdxTransaction t(f, true);
      for (int i = 10; i <= 400; i += 10) ASSERT_TRUE(f.Insert(1, NumberKey(i), i));  // one leaf
    }
    ASSERT_EQ(peer.Ask("open " + path()), "OK");
    auto count = [&]() {
      IdxTransaction t(f, false);
      int n = 0;
      if (!f.Start(1, NumberKey(0), kStartGreaterEqual)) return -1;
      while (f.Next() >= 0) ++n;
      TakeWorkError(kTask);
      return n;
    };
    EXPECT_EQ(count(), 40);
    {
      IdxTransaction t(f, false);
      ASSERT_TRUE(f.Start(1, NumberKey(0), kStartGreaterEqual));
      EXPECT_EQ(f.Next(), 10);
      EXPECT_EQ(f.Next(), 20);
    }
    // The next record goes, one comes before it and one after it.
    ASSERT_EQ(peer.Ask("delete 1 " + NumberKey(30) + " 30"), "OK");
    ASSERT_EQ(peer.Ask("insert 1 " + NumberKey(25) + " 25"), "OK");
    ASSERT_EQ(peer.Ask("insert 1 " + NumberKey(35) + " 35"), "OK");
    {
      IdxTransaction t(f, false);
      EXPECT_EQ(f.Next(), 25);
      EXPECT_EQ(f.Next(), 35);
      EXPECT_EQ(f.Next(), 40);
    }
    EXPECT_EQ(count(), 41);
    for (int i = 100; i <= 140; i += 10) ASSERT_EQ(peer.Ask("delete 1 " + NumberKey(i) + " " + std::to_string(i)), "OK");
    EXPECT_EQ(count(), 36) << "a count after the peer's deletes";
    {
      IdxTransaction t(f, false);
      ASSERT_TRUE(f.Start(1, NumberKey(95), kStartGreaterEqual));
      EXPECT_EQ(f.Next(), 150);
    }
    f.Close();
    EXPECT_EQ(peer.Ask("close"), "OK");
  }
  NetworkRecord::Instance().SetInstalled(false);
}

TEST_F(IndexTransactionTest, DataCachesAreDroppedAfterAForeignChangeInBothModes) {
  // The data file object overrides the hook; here it only counts.
  struct CountingFile : IdxFile {
    using IdxFile::IdxFile;
    void DropDataCache() override { ++drops; }
    int drops = 0;
  };
  for (bool network : {false, true}) {
    AsyncPeer peer(Helper("idx_peer"));
    ASSERT_EQ(peer.Ask(std::string("network ") + (network ? "1" : "0")), "OK");
    ASSERT_EQ(peer.Ask("open " + path()), "OK");
    NetworkRecord::Instance().SetInstalled(network);
    CountingFile f(&cache_);
    ASSERT_TRUE(f.Open(path()));
    {
      IdxTransaction t(f, false);
    }
    int before = f.drops;
    ASSERT_EQ(peer.Ask("insert 1 " + NumberKey(network ? 2 : 1) + " 100"), "OK");
    {
      IdxTransaction t(f, false);
      ASSERT_TRUE(t.Ok());
    }
    EXPECT_EQ(f.drops, before + 1) << (network ? "network" : "local");
    {
      IdxTransaction t(f, false);  // nothing changed meanwhile
    }
    EXPECT_EQ(f.drops, before + 1) << (network ? "network" : "local");
    f.Close();
    EXPECT_EQ(peer.Ask("close"), "OK");
  }
  NetworkRecord::Instance().SetInstalled(false);
}

TEST_F(IndexTransactionTest, AModifyFlagLeftSetGivesReportOneHundredSevenAndChangesNothing) {
  std::string b = qeltest::ReadFileBytes(path());
  b[2041] = 1;
  qeltest::WriteFileBytes(path(), b);
  IdxFile f(&cache_);
  ASSERT_TRUE(f.Open(path()));
  ExpectUnfinishedWriterReported(f, 1, 100);
  f.Close();
  std::string after = qeltest::ReadFileBytes(path());
  EXPECT_EQ(after, b) << "nothing was written";
}

TEST_F(IndexTransactionTest, ExclusiveHoldsCountAndAReadHoldNeverLetsAWriteThrough) {
  const qeltest::ScopedTimeScale timeScale(0.0002);
  AsyncPeer peer(Helper("idx_peer"));
  ASSERT_EQ(peer.Ask("scale 0.0002"), "OK");
  ASSERT_EQ(peer.Ask("silent"), "OK");
  ASSERT_EQ(peer.Ask("open " + path()), "OK");
  IdxFile f(&cache_);
  ASSERT_TRUE(f.Open(path()));
  cTransActionData hold(true, true);
  ASSERT_TRUE(f.LockExclusive(hold));
  ASSERT_TRUE(f.LockExclusive(hold));
  EXPECT_EQ(f.Identity()->FExclusiveCount, 2);
  {
    IdxTransaction t(f, true);  // inside the hold: no lock of its own
    ASSERT_TRUE(t.Ok());
    ASSERT_TRUE(f.Insert(1, NumberKey(5), 500));
  }
  f.UnlockExclusive(hold);
  EXPECT_EQ(peer.Ask("insert 1 " + NumberKey(6) + " 600"), "ERR 16") << "one unlock keeps the hold";
  f.UnlockExclusive(hold);
  EXPECT_EQ(peer.Ask("insert 1 " + NumberKey(6) + " 600"), "OK");
  EXPECT_EQ(peer.Ask("find 1 " + NumberKey(5)), "OK 500") << "the hold's change was written at its end";

  cTransActionData read_hold(false, true);
  ASSERT_TRUE(f.LockExclusive(read_hold));
  {
    IdxTransaction t(f, true);
    EXPECT_FALSE(t.Ok()) << "a write never runs under a read hold";
    EXPECT_EQ(TakeWorkError(kTask), kWeLocked);
  }
  EXPECT_TRUE(env_.Reported("Fatal falscher Exklusivetype"));
  cTransActionData write_request(true, true);
  {
    IdxTransaction t(f, false);
    EXPECT_FALSE(f.Insert(1, NumberKey(7), 700)) << "no change in a read transaction either";
    EXPECT_EQ(TakeWorkError(kTask), kWeLocked);
  }
  EXPECT_FALSE(f.LockExclusive(write_request));
  EXPECT_EQ(TakeWorkError(kTask), kWeLocked);
  {
    IdxTransaction t(f, false);
    EXPECT_TRUE(t.Ok());
    EXPECT_EQ(f.FindKey(1, NumberKey(6)), 600);
  }
  f.UnlockExclusive(read_hold);
  f.Close();
}

TEST_F(IndexTransactionTest, ClosingAFileInsideATransactionReleasesItsLock) {
  const qeltest::ScopedTimeScale timeScale(0.0002);
  for (bool network : {false, true}) {
    NetworkRecord::Instance().SetInstalled(network);
    cIdxCache other(kTask + 1);
    IdxFile f(&cache_), g(&other);
    ASSERT_TRUE(f.Open(path()));
    ASSERT_TRUE(g.Open(path()));
    cTransActionData left_open(true, false);
    ASSERT_TRUE(f.StartTransaction(left_open));
    {
      IdxTransaction t(g, false);
      EXPECT_FALSE(t.Ok()) << "held by the other task";
      TakeWorkError(kTask + 1);
    }
    f.Close();
    EXPECT_TRUE(env_.Reported("LockTrouble"));
    {
      IdxTransaction t(g, true);
      EXPECT_TRUE(t.Ok()) << (network ? "network" : "local");
    }
    g.Close();
    env_.Clear();
  }
  NetworkRecord::Instance().SetInstalled(false);
}

TEST_F(IndexTransactionTest, BoostReadingTakesNoLockAndRefusesWrites) {
  const qeltest::ScopedTimeScale timeScale(0.0002);
  AsyncPeer peer(Helper("idx_peer"));
  ASSERT_EQ(peer.Ask("open " + path()), "OK");
  ASSERT_EQ(peer.Ask("exclusive w"), "OK");
  IdxFile f(&cache_);
  ASSERT_TRUE(f.Open(path()));
  {
    IdxTransaction t(f, false);
    EXPECT_FALSE(t.Ok()) << "the peer holds the file";
    EXPECT_EQ(TakeWorkError(kTask), kWeLocked);
  }
  f.SetBoostRead(true);
  {
    IdxTransaction t(f, false);
    EXPECT_TRUE(t.Ok());
  }
  {
    IdxTransaction t(f, true);
    EXPECT_FALSE(t.Ok());
    EXPECT_EQ(TakeWorkError(kTask), kWeLocked);
  }
  EXPECT_TRUE(env_.Reported("Fatal WriteLock in BoostRead"));
  f.SetBoostRead(false);
  EXPECT_EQ(peer.Ask("unexclusive"), "OK");
  f.Close();
}

// The lock table is removed from /dev/shm while this process holds a slot
// of it (an exclusive hold on one file), and a peer makes a new one and
// holds another file there. While the hold lasts, this process stays on the
// old table (its slot is there); once the hold has ended on it, the next
// transaction moves to the new table and waits for the peer.
TEST_F(IndexTransactionTest, AProcessMovesToANewLockTableOnlyOnceItHoldsNoSlotOfTheRemovedOne) {
  env_.UseFallBackFolder();
  const qeltest::ScopedTimeScale timeScale(0.0002);
  const std::string other_path = env_.file("OTHER.IDX");
  ASSERT_TRUE(CreateIndex(other_path, {{0, 10, kaAlphaNumerisch}}));
  IdxFile f(&cache_), g(&cache_);
  ASSERT_TRUE(f.Open(path()));
  ASSERT_TRUE(g.Open(other_path));
  cTransActionData hold(true, true);
  ASSERT_TRUE(f.LockExclusive(hold));
  const int32_t held = f.Identity()->LockKey();
  ASSERT_TRUE(LockObject().StillNamed());

  RemoveMachineObjects();
  AsyncPeer peer(Helper("idx_peer"));
  ASSERT_EQ(peer.Ask("open " + other_path), "OK");
  ASSERT_EQ(peer.Ask("exclusive w"), "OK") << "the peer holds OTHER on a new table";
  {
    IdxTransaction t(g, false);
    EXPECT_TRUE(t.Ok()) << "the process is still on the old table, where nobody holds OTHER";
    TakeWorkError(kTask);
  }
  EXPECT_FALSE(LockObject().StillNamed()) << "no move while the hold's slot is on the old table";
  EXPECT_GE(LockObject().Find(held), 1);
  f.UnlockExclusive(hold);
  EXPECT_FALSE(env_.Reported("UnlockHandle not found")) << "the hold ended on its own table";

  {
    IdxTransaction t(g, false);
    EXPECT_FALSE(t.Ok()) << "on the new table the peer holds OTHER";
    EXPECT_EQ(TakeWorkError(kTask), kWeLocked);
  }
  EXPECT_TRUE(LockObject().StillNamed()) << "moved to the table of the name";
  EXPECT_EQ(peer.Ask("unexclusive"), "OK");
  {
    IdxTransaction t(g, true);
    EXPECT_TRUE(t.Ok());
    EXPECT_TRUE(g.Insert(1, NumberKey(1), 100));
  }
  g.Close();
  f.Close();
}

TEST_F(IndexTransactionTest, OpeningsOfOneFileShareAnIdentityPerTaskWhateverTheName) {
  std::filesystem::create_symlink(path(), env_.file("OTHER.IDX"));
  IdxFile a(&cache_), b(&cache_);
  ASSERT_TRUE(a.Open(path()));
  ASSERT_TRUE(b.Open(env_.file("OTHER.IDX")));
  EXPECT_EQ(a.Identity(), b.Identity());
  EXPECT_EQ(a.Identity()->UseCount(), 2);
  {
    IdxTransaction t(a, true);
    ASSERT_TRUE(a.Insert(1, NumberKey(9), 900));
  }
  {
    IdxTransaction t(b, false);
    EXPECT_EQ(b.FindKey(1, NumberKey(9)), 900);
  }
  EXPECT_EQ(a.Identity()->FReloads, 0u) << "one identity: nothing to reload";
  cIdxCache other(kTask + 1);
  IdxFile c(&other);
  ASSERT_TRUE(c.Open(path()));
  EXPECT_NE(c.Identity(), a.Identity()) << "another task has its own identity";
  b.Close();
  EXPECT_EQ(a.Identity()->UseCount(), 1);
  a.Close();
  c.Close();
}

TEST_F(IndexTransactionTest, LongPathsWithACommonBeginningAreDifferentFiles) {
  std::string deep = env_.dir().path();
  while (deep.size() < 150) deep += "/abcdefghijklmnop";
  std::filesystem::create_directories(deep);
  std::string first = deep + "/FIRST.IDX";
  std::string second = deep + "/SECOND.IDX";
  ASSERT_TRUE(CreateIndex(first, {{0, 10, kaAlphaNumerisch}}));
  ASSERT_TRUE(CreateIndex(second, {{0, 10, kaAlphaNumerisch}}));
  IdxFile a(&cache_), b(&cache_);
  ASSERT_TRUE(a.Open(first));
  ASSERT_TRUE(b.Open(second));
  EXPECT_NE(a.Identity(), b.Identity());
  {
    IdxTransaction t(a, true);
    ASSERT_TRUE(a.Insert(1, NumberKey(1), 10));
  }
  {
    IdxTransaction t(b, false);
    EXPECT_EQ(b.FindKey(1, NumberKey(1)), -1);
    EXPECT_EQ(TakeWorkError(kTask), kWeNotFound);
  }
  a.Close();
  b.Close();
  EXPECT_EQ(CheckIndexFile(first).records[0].size(), 1u);
  EXPECT_EQ(CheckIndexFile(second).records[0].size(), 0u);
}

TEST_F(IndexTransactionTest, RebuildingAnOpenFileEmptiesItAndStepsItsCounter) {
  IdxFile f(&cache_);
  ASSERT_TRUE(f.Open(path()));
  {
    IdxTransaction t(f, true);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(f.Insert(1, NumberKey(i), i));
  }
  ModifyCounter before = f.Identity()->Counter();
  {
    IdxTransaction t(f, true);
    ASSERT_TRUE(f.RebuildHeader(Keys({{0, 10, kaAlphaNumerisch}, {10, 2, kaAlphaGross}, {12, 4, kaNumerisch}}), 50, 3,
                                8, 2, 'J'));
  }
  f.Close();
  std::string b = qeltest::ReadFileBytes(path());
  EXPECT_EQ(b.size(), 10240u);
  IndexReport report = CheckIndexFile(path());
  ASSERT_TRUE(report.ok()) << report.Summary();
  EXPECT_EQ(report.records[0].size(), 0u);
  ModifyCounter after;
  after.Load(reinterpret_cast<const uint8_t*>(b.data()) + 5);
  ModifyCounter expected = before;
  expected.Step();
  expected.Step();
  EXPECT_EQ(after, expected) << "one step for the rebuild, one for its transaction";
  EXPECT_EQ(b[750], 'J');
}

TEST_F(IndexTransactionTest, InLocalModeTheCounterIsReadOnlyAfterAnotherWriterAnnouncedAChange) {
  AsyncPeer peer(Helper("idx_peer"));
  ASSERT_EQ(peer.Ask("open " + path()), "OK");
  IdxFile f(&cache_);
  ASSERT_TRUE(f.Open(path()));
  {
    IdxTransaction t(f, true);
    for (int i = 10; i <= 200; i += 10) ASSERT_TRUE(f.Insert(1, NumberKey(i), i));  // one leaf
  }
  auto reads = [&] { return f.Identity()->FCounterReads; };
  {
    IdxTransaction t(f, false);
    ASSERT_EQ(f.FindKey(1, NumberKey(50)), 50);  // the leaf is cached now
  }
  const uint64_t base = reads();
  const uint64_t reloads = f.Identity()->FReloads;
  {
    IdxTransaction t(f, false);
    EXPECT_EQ(f.FindKey(1, NumberKey(60)), 60);
  }
  {
    IdxTransaction t(f, true);
    ASSERT_TRUE(f.Insert(1, NumberKey(65), 65));
  }
  {
    IdxTransaction t(f, false);
    EXPECT_EQ(f.FindKey(1, NumberKey(65)), 65);
  }
  EXPECT_EQ(reads(), base) << "neither an unchanged file nor our own change needs the counter read";
  EXPECT_EQ(f.Identity()->FReloads, reloads);

  // The peer changes the very leaf we have cached, twice, between two of our calls.
  ASSERT_EQ(peer.Ask("insert 1 " + NumberKey(55) + " 55"), "OK");
  ASSERT_EQ(peer.Ask("delete 1 " + NumberKey(60) + " 60"), "OK");
  {
    IdxTransaction t(f, false);
    EXPECT_EQ(f.FindKey(1, NumberKey(55)), 55) << "the peer's insert is seen";
    EXPECT_LT(f.FindKey(1, NumberKey(60)), 0) << "the peer's delete is seen";
    TakeWorkError(kTask);
  }
  EXPECT_EQ(reads(), base + 1);
  EXPECT_EQ(f.Identity()->FReloads, reloads + 1);
  {
    IdxTransaction t(f, true);
    ASSERT_TRUE(f.Insert(1, NumberKey(70 + 1), 71)) << "our write goes on the peer's tree";
  }
  EXPECT_EQ(peer.Ask("find 1 " + NumberKey(71)), "OK 71");
  f.Close();
  EXPECT_EQ(peer.Ask("close"), "OK");
  IndexReport report = CheckIndexFile(path());
  ASSERT_TRUE(report.ok()) << report.Summary();
  EXPECT_EQ(report.records[0].size(), 22u);
}

// The mark's header copy (local mode) is the file's header whenever it is
// valid: a reader whose counter moved takes it in place of a read, and a
// writer that sets the flag again after its header was written (a flush
// inside an exclusive hold) leaves none that says the flag is clear.
TEST_F(IndexTransactionTest, TheMarksHeaderCopyIsTheFilesWheneverItIsValid) {
  cIdxCache other_cache{kTask + 1};
  IdxFile reader(&other_cache);
  IdxFile writer(&cache_);
  ASSERT_TRUE(reader.Open(path()));
  ASSERT_TRUE(writer.Open(path()));
  auto copy_is_the_file = [&](const char* when) {
    uint8_t copy[idx::kHeaderReadSize];
    int32_t size = -1;
    if (!writer.Identity()->FGenMark.HeaderNow(copy, sizeof copy, &size)) return false;
    const std::string file = qeltest::ReadFileBytes(path());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy), sizeof copy), file.substr(idx::kHeaderCopyOffset, sizeof copy))
        << when;
    EXPECT_EQ(size, static_cast<int32_t>(file.size())) << when;
    return true;
  };
  {
    IdxTransaction t(reader, false);
    EXPECT_LT(reader.FindKey(1, NumberKey(1)), 0);
    TakeWorkError(kTask + 1);
  }
  {
    IdxTransaction t(writer, true);
    for (int i = 1; i <= 300; ++i) ASSERT_TRUE(writer.Insert(1, NumberKey(i), i));  // the file grows
  }
  EXPECT_TRUE(copy_is_the_file("after a change"));
  const uint64_t taken = reader.Identity()->FHeaderCopiesTaken;
  const uint64_t looks = reader.Identity()->FCounterReads;
  {
    IdxTransaction t(reader, false);
    EXPECT_EQ(reader.FindKey(1, NumberKey(300)), 300) << "the change is answered";
  }
  EXPECT_EQ(reader.Identity()->FCounterReads, looks + 1);
  EXPECT_EQ(reader.Identity()->FHeaderCopiesTaken, taken + 1) << "the header taken from the mark, not read";

  cTransActionData hold(true, true);
  ASSERT_TRUE(writer.LockExclusive(hold));
  {
    IdxTransaction t(writer, true);
    ASSERT_TRUE(writer.Insert(1, NumberKey(301), 301));
    ASSERT_TRUE(writer.AddDeletedPosition(4000));  // a change of the header itself
  }
  ASSERT_TRUE(writer.Identity()->HeaderDirty());
  ASSERT_TRUE(cache_.Flush());
  EXPECT_TRUE(copy_is_the_file("after a flush inside the hold"));
  {
    IdxTransaction t(writer, true);
    ASSERT_TRUE(writer.Insert(1, NumberKey(302), 302));
  }
  ASSERT_TRUE(cache_.Flush());  // its page goes now, after its journal and the flag
  ASSERT_EQ(qeltest::ReadFileBytes(path())[idx::kModifyFlagOffset], 1) << "the hold's next change set the flag";
  EXPECT_FALSE(copy_is_the_file("with the flag set")) << "no copy while the file's flag is set";
  writer.UnlockExclusive(hold);
  EXPECT_TRUE(copy_is_the_file("after the hold"));
  {
    IdxTransaction t(reader, false);
    EXPECT_EQ(reader.FindKey(1, NumberKey(302)), 302);
  }
  reader.Close();
  writer.Close();
}

TEST_F(IndexTransactionTest, AnAnnouncedChangeIsReadEvenWhenItsWriterDiedBeforeFinishingIt) {
  // Two tasks of one process have identities of their own, so each learns
  // of the other's changes as another process would.
  cIdxCache other_cache{kTask + 1};
  IdxFile reader(&other_cache);
  IdxFile writer(&cache_);
  ASSERT_TRUE(reader.Open(path()));
  ASSERT_TRUE(writer.Open(path()));
  {
    IdxTransaction t(reader, false);
    EXPECT_LT(reader.FindKey(1, NumberKey(1)), 0);
    TakeWorkError(kTask + 1);
  }
  {
    IdxTransaction t(writer, true);
    ASSERT_TRUE(writer.Insert(1, NumberKey(1), 100));
  }
  {
    IdxTransaction t(reader, false);
    EXPECT_EQ(reader.FindKey(1, NumberKey(1)), 100) << "another task's change";
  }
  const uint64_t reads = reader.Identity()->FCounterReads;
  const uint64_t reloads = reader.Identity()->FReloads;
  // A writer announces its header write and dies before it ends: the
  // header's counter on disk changed, nothing else.
  ASSERT_TRUE(StepIndexGeneration(*writer.Identity()));
  std::string bytes = qeltest::ReadFileBytes(path());
  bytes[idx::kCounterOffset] = static_cast<char>(bytes[idx::kCounterOffset] + 1);
  qeltest::WriteFileBytes(path(), bytes);
  {
    IdxTransaction t(reader, false);
    ASSERT_TRUE(t.Ok());
  }
  EXPECT_EQ(reader.Identity()->FCounterReads, reads + 1);
  EXPECT_EQ(reader.Identity()->FReloads, reloads + 1) << "the counter it read differs: the reader reloads";
  reader.Close();
  writer.Close();
}

TEST_F(IndexTransactionTest, AWriterKilledWithItsChangeStillInItsCacheLeavesTheFileAsItWas) {
  AsyncPeer peer(Helper("idx_peer"));
  ASSERT_EQ(peer.Ask("open " + path()), "OK");
  IdxFile f(&cache_);
  ASSERT_TRUE(f.Open(path()));
  InsertOne(f, 1, 100);  // our write leaves the flag clear, and knows it
  const std::string before = qeltest::ReadFileBytes(path());
  // The peer's change stays in its cache (an exclusive hold writes back
  // only when it must): nothing of it reaches the file, not even the flag.
  ASSERT_EQ(peer.Ask("exclusive w"), "OK");
  ASSERT_EQ(peer.Ask("insert 1 " + NumberKey(2) + " 200"), "OK");
  peer.Kill();
  EXPECT_TRUE(qeltest::ReadFileBytes(path()) == before);
  {
    IdxTransaction t(f, false);
    ASSERT_TRUE(t.Ok()) << "the dead writer's slot is free";
    EXPECT_EQ(f.FindKey(1, NumberKey(1)), 100);
    EXPECT_LT(f.FindKey(1, NumberKey(2)), 0) << "nothing of the unfinished change";
    TakeWorkError(kTask);
  }
  InsertOne(f, 3, 300);
  f.Close();
  IndexReport report = CheckIndexFile(path());
  ASSERT_TRUE(report.ok()) << report.Summary();
  EXPECT_EQ(report.records[0].size(), 2u);
}

TEST_F(IndexTransactionTest, ProgramsWhoseTasksNameDifferentLockFilesStillSeeEachOthersChanges) {
  // Each program's lock table belongs to the lock file its first task
  // named; the record file lies in a third folder. What tells a program
  // that the file changed must belong to the file, not to a lock table.
  const std::string top = env_.dir().path();
  for (const char* folder : {"/a", "/b", "/data"}) std::filesystem::create_directory(top + folder);
  const std::string file = top + "/data/ADR.DAT";
  WriteDefinition(file, Definition('I', 16, {{0, 4, kaAlphaNumerisch}}));
  AsyncPeer a(Helper("shared_user_peer"));
  AsyncPeer b(Helper("shared_user_peer"));
  for (AsyncPeer* peer : {&a, &b}) {
    ASSERT_EQ(peer->Ask("silent"), "OK");
    ASSERT_EQ(peer->Ask("scale 0.01"), "OK");
  }
  ASSERT_EQ(a.Ask("register 1 " + top + "/a/LOCK.DAT"), "0");
  ASSERT_EQ(b.Ask("register 2 " + top + "/b/LOCK.DAT"), "0");
  ASSERT_EQ(a.Ask("create 1 " + file), "0");
  const std::string fa = a.Ask("open 1 " + file);
  const std::string fb = b.Ask("open 2 " + file);
  ASSERT_GT(std::stoi(fa), 0) << fa;
  ASSERT_GT(std::stoi(fb), 0) << fb;
  ASSERT_EQ(a.Ask("write 1 " + fa + " 0001"), "0");
  ASSERT_EQ(b.Ask("read 2 " + fb + " 0001"), "0");
  ASSERT_EQ(a.Ask("read 1 " + fa + " 0001"), "0");  // A's cache holds the leaf
  // Changes of each, one after the other, seen by the other at its next call.
  struct Program {
    AsyncPeer& peer;
    std::string task_and_file;
  };
  Program pa{a, "1 " + fa}, pb{b, "2 " + fb};
  for (int i = 2; i <= 5; ++i) {
    Program& writer = i % 2 == 0 ? pb : pa;
    Program& reader = i % 2 == 0 ? pa : pb;
    const std::string key = "000" + std::to_string(i);
    ASSERT_EQ(writer.peer.Ask("write " + writer.task_and_file + " " + key), "0") << key;
    EXPECT_EQ(reader.peer.Ask("read " + reader.task_and_file + " " + key), "0") << key << ": the other's insert";
  }
  EXPECT_EQ(a.Ask("quit 1"), "0");
  EXPECT_EQ(b.Ask("quit 2"), "0");
}

TEST_F(IndexTransactionTest, AWriterThatCannotReachTheGenerationMarkChangesNothingAndTriesAgain) {
  cIdxCache reader_cache{kTask + 1};
  IdxFile reader(&reader_cache);
  IdxFile writer(&cache_);
  ASSERT_TRUE(reader.Open(path()));
  ASSERT_TRUE(writer.Open(path()));
  // Something else lies where the mark must be: nobody can map it.
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "shared memory does not lie in /dev/shm";
  const std::string mark = GenerationMarkPath(path());
  std::filesystem::remove(mark);  // a mark an earlier file of this device and inode left
  ASSERT_TRUE(std::filesystem::create_directory(mark)) << mark;
  const std::string before = qeltest::ReadFileBytes(path());
  {
    IdxTransaction t(writer, true);
    ASSERT_TRUE(t.Ok()) << "a transaction reads the counter instead";
    EXPECT_FALSE(writer.Insert(1, NumberKey(1), 100)) << "a change nobody would be told of";
    EXPECT_EQ(PeekWorkError(kTask), kWeLocked);
  }
  TakeWorkError(kTask);
  EXPECT_TRUE(qeltest::ReadFileBytes(path()) == before) << "nothing written, no modify flag set";
  EXPECT_TRUE(env_.Logged("error", "Generationsmarke nicht verfuegbar"));
  {
    IdxTransaction t(reader, false);
    ASSERT_TRUE(t.Ok());
    EXPECT_LT(reader.FindKey(1, NumberKey(1)), 0);
    TakeWorkError(kTask + 1);
  }
  // The mark can be had again: the reader trusts it from now on (its cache
  // holds the root), so the writer must step it at its next change.
  std::filesystem::remove(mark);
  {
    IdxTransaction t(reader, false);
    EXPECT_LT(reader.FindKey(1, NumberKey(2)), 0);
    TakeWorkError(kTask + 1);
  }
  {
    IdxTransaction t(writer, true);
    ASSERT_TRUE(writer.Insert(1, NumberKey(2), 200)) << TakeWorkError(kTask);
  }
  {
    IdxTransaction t(reader, false);
    EXPECT_EQ(reader.FindKey(1, NumberKey(2)), 200) << "the writer's change after the mark came back";
    EXPECT_LT(reader.FindKey(1, NumberKey(1)), 0) << "the refused change never comes";
    TakeWorkError(kTask + 1);
  }
  reader.Close();
  writer.Close();
}
