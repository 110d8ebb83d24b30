// Byte-range transaction locks on an index header page, between processes,
// between two tasks of one process, and against a dead holder.
#include <gtest/gtest.h>

#include <string>

#include "engine/io/FileErrors.h"
#include "engine/io/MulDosFile.h"
#include "engine/locking/cIdxLocking.h"
#include "engine/net/NetworkRecord.h"
#include "platform/clock.h"
#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/engine_env.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/time_scale.h"

using enginetest::AsyncPeer;
using enginetest::EngineEnv;
using enginetest::Helper;

namespace {

// The task this process's own locking runs under; each test reads the lock's outcome with
// TakeWorkError(kTask), and the second task in one test uses kTask + 1.
constexpr int32_t kTask = 21;
// How long Receive waits for a peer that should still be blocked: an empty answer within it shows
// the peer waiting.
constexpr int kShowsWaiting = 150;

class IdxLockingTest : public ::testing::Test {
 protected:
  // The file is 4096 zero bytes, so the peers' reads up to offset 2014 find bytes to read.
  void SetUp() override {
    path_ = env_.file("ADR.IDX");
    qeltest::WriteFileBytes(path_, std::string(4096, '\0'));
    ASSERT_TRUE(MulReset(var_, kTask, path_, false));
  }
  void TearDown() override {
    // Releasing here ends any lock a failed assertion left held, before the file is closed.
    locking_.UnlockAll();
    MulClose(var_);
  }
  // The peer opens the same file in its slot var under its own task, 5 by default, and answers
  // "OK" when opened.
  std::string Open(AsyncPeer& peer, int var = 0, int task = 5) {
    return peer.Ask("reset " + std::to_string(var) + " " + std::to_string(task) + " " + path_);
  }

  EngineEnv env_;
  // The clock's scale, which some tests change, is put back afterwards.
  qeltest::ScopedTimeScale scale_{platform::TimeScale()};
  std::string path_;
  DosFileVar var_;
  // Declared after var_, so it is built after the file variable it points at and destroyed before
  // it.
  cIdxLocking locking_{&var_};
};

}  // namespace

TEST_F(IdxLockingTest, AWritersRangeKeepsAnotherProcessFromReadingInsideItButNotBytesZeroAndOne) {
  locking_.Lock(kIdxLockExclusive);
  ASSERT_EQ(TakeWorkError(kTask), 0);
  EXPECT_TRUE(locking_.Held());
  // Start 2 and length 2002 cover bytes 2 to 2003: 2003 is the last byte refused below, and 2004
  // the first free one.
  EXPECT_EQ(locking_.LockedStart(), 2);
  EXPECT_EQ(locking_.LockedLength(), 2002);

  AsyncPeer b(Helper("engine_peer"));
  ASSERT_EQ(Open(b), "OK");
  EXPECT_EQ(b.Ask("read 0 100 1"), "ERR 16");
  EXPECT_EQ(b.Ask("read 0 2003 1"), "ERR 16");
  EXPECT_EQ(b.Ask("read 0 0 2"), "OK 2");
  EXPECT_EQ(b.Ask("read 0 2004 10"), "OK 10");
  locking_.Unlock();
  EXPECT_EQ(b.Ask("read 0 100 1"), "OK 1");
}

TEST_F(IdxLockingTest, TwoReadersShareAByteAndAWriterWaitsForBoth) {
  AsyncPeer reader(Helper("engine_peer"));
  AsyncPeer writer(Helper("engine_peer"));
  ASSERT_EQ(Open(reader), "OK");
  ASSERT_EQ(Open(writer), "OK");
  EXPECT_EQ(reader.Ask("lock 0 s"), "OK 753");
  locking_.Lock(kIdxLockShared);
  ASSERT_EQ(TakeWorkError(kTask), 0);
  // The second reader takes a byte of its own, known here only to lie between the first reader's
  // 753 and 2000.
  EXPECT_GE(locking_.LockedStart(), 753);
  EXPECT_LE(locking_.LockedStart(), 2000);

  writer.Send("lock 0 x");
  EXPECT_EQ(writer.Receive(kShowsWaiting), "");
  locking_.Unlock();
  EXPECT_EQ(writer.Receive(kShowsWaiting), "") << "one reader still holds its byte";
  EXPECT_EQ(reader.Ask("unlock 0"), "OK");
  EXPECT_EQ(writer.Receive(), "OK 2");
  // Now a reader must wait for the writer.
  const qeltest::ScopedTimeScale timeScale(0.0001);
  locking_.Lock(kIdxLockShared);
  EXPECT_EQ(TakeWorkError(kTask), kWeLocked) << "the reader's wait is bounded";
  locking_.Unlock();
}

TEST_F(IdxLockingTest, TwoTasksOfOneProcessExcludeEachOther) {
  DosFileVar other;
  // A second file variable on the same path under another task, so exclusion between tasks of this
  // one process is tested.
  ASSERT_TRUE(MulReset(other, kTask + 1, path_, false));
  cIdxLocking second(&other);
  locking_.Lock(kIdxLockExclusive);
  ASSERT_EQ(TakeWorkError(kTask), 0);
  const qeltest::ScopedTimeScale timeScale(0.0001);
  second.Lock(kIdxLockShared);
  EXPECT_EQ(TakeWorkError(kTask + 1), kWeLocked);
  second.Unlock();
  second.Lock(kIdxLockExclusive);
  EXPECT_EQ(TakeWorkError(kTask + 1), kWeLocked);
  second.Unlock();
  locking_.Unlock();
  second.Lock(kIdxLockExclusive);
  EXPECT_EQ(TakeWorkError(kTask + 1), 0);
  second.Unlock();
  MulClose(other);
}

TEST_F(IdxLockingTest, AHolderKilledWhileLockingFreesTheRangeAtOnce) {
  AsyncPeer a(Helper("engine_peer"));
  ASSERT_EQ(Open(a), "OK");
  ASSERT_EQ(a.Ask("lock 0 x"), "OK 2");
  a.Kill();
  uint64_t start = platform::TickCount64();
  locking_.Lock(kIdxLockExclusive);
  EXPECT_EQ(TakeWorkError(kTask), 0);
  // Under 1000 ms means the dead peer's range was free without a single wait round.
  EXPECT_LT(platform::TickCount64() - start, 1000u);
}

TEST_F(IdxLockingTest, AWriterGivesUpAfterSixRoundsWithFatalWriteDeadLock) {
  AsyncPeer reader(Helper("engine_peer"));
  ASSERT_EQ(Open(reader), "OK");
  ASSERT_EQ(reader.Ask("lock 0 s"), "OK 753");
  const qeltest::ScopedTimeScale timeScale(0.00002);  // six rounds of 60001 ms in about 7 ms
  uint64_t start = platform::TickCount64();
  locking_.Lock(kIdxLockExclusive);
  // TickCount64 counts scaled time: six rounds read as at least 360006 ms though only milliseconds
  // pass.
  EXPECT_GE(platform::TickCount64() - start, 6u * 60001u);
  EXPECT_EQ(TakeWorkError(kTask), kWeLocked);
  EXPECT_FALSE(locking_.Held());
  EXPECT_EQ(locking_.Count(), 1) << "the count rises also after a failure";
  int dead_lock_reports = 0;
  for (const auto& box : env_.boxes())
    if (box.caption == "DeadLock") ++dead_lock_reports;
  // One "DeadLock" box per round, then the final box below.
  EXPECT_EQ(dead_lock_reports, 6);
  ASSERT_FALSE(env_.boxes().empty());
  EXPECT_EQ(env_.boxes().back().text, "Fatal-Write-DeadLock");
  EXPECT_EQ(env_.boxes().back().caption, "Locking");
  locking_.Unlock();
  EXPECT_EQ(TakeWorkError(kTask), 0) << "releasing a lock that was never had sets nothing";
}

TEST_F(IdxLockingTest, NestingKindsAndCounts) {
  locking_.Lock(kIdxLockExclusive);
  // A shared lock inside an exclusive one is refused by throwing; only a nested lock of the same
  // kind is counted.
  EXPECT_THROW(locking_.Lock(kIdxLockShared), EIdxLockInvalid);
  locking_.Lock(kIdxLockExclusive);
  EXPECT_EQ(locking_.Count(), 2);
  EXPECT_TRUE(env_.Reported("Lockcounter <> 0"));
  locking_.Unlock();
  EXPECT_TRUE(locking_.Held()) << "count 2: only lowered";
  locking_.Unlock();
  EXPECT_FALSE(locking_.Held());
  EXPECT_EQ(locking_.Kind(), kIdxLockNone);
  // A third unlock at count 0 leaves the count at 0 rather than going below it.
  locking_.Unlock();
  EXPECT_EQ(locking_.Count(), 0);
}

TEST_F(IdxLockingTest, NetworkReadLockLocksByteTwoOnlyInNetworkMode) {
  NetworkRecord::Instance().SetInstalled(false);
  EXPECT_TRUE(locking_.NetworkReadLock(true));
  EXPECT_EQ(locking_.Count(), 0);
  EXPECT_FALSE(locking_.Held());

  NetworkRecord::Instance().SetInstalled(true);
  EXPECT_TRUE(locking_.NetworkReadLock(true));
  EXPECT_EQ(locking_.Kind(), kIdxLockNetworkRead);
  EXPECT_EQ(locking_.LockedStart(), 2);
  AsyncPeer b(Helper("engine_peer"));
  ASSERT_EQ(Open(b), "OK");
  EXPECT_EQ(b.Ask("mullock 0 2 1 s"), "ERR 16");
  // Byte 3 is free, so the network read lock covers byte 2 alone.
  EXPECT_EQ(b.Ask("mullock 0 3 1 s"), "OK");
  locking_.Unlock();
  // NetworkRecord is one instance for the whole process, so the mode is put back for later tests.
  NetworkRecord::Instance().SetInstalled(false);
}
