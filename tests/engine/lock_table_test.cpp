// The machine-wide lock table: two processes, time-outs on the scaled clock,
// dead holders, and the named mutex and mapping under it.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/Ticks.h"
#include "engine/locking/cFileMap.h"
#include "engine/locking/cLockArray.h"
#include "engine/locking/cMutex.h"
#include "platform/clock.h"
#include "platform/root.h"
#include "platform/ui_hooks.h"
#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/engine_env.h"
#include "tests/testsupport/time_scale.h"

using enginetest::AsyncPeer;
using enginetest::EngineEnv;
using enginetest::Helper;

namespace {

// How long a test lets a peer show that it waits (real milliseconds).
constexpr int kShowsWaiting = 150;

}  // namespace

TEST(LockTable, SecondProcessWaitsUntilTheFirstUnlocksAndThenHoldsTheSlot) {
  EngineEnv env;
  cMapLockArray table;
  // TableLock takes the number after the 1; Find answers the slot of a held number, and slot 1 is
  // the one this first lock takes.
  ASSERT_TRUE(TableLock(table, 1, 7));
  EXPECT_EQ(table.Find(7), 1);

  // B is a second process sharing the same machine-wide table, so its wait and its slot show
  // through this process's cMapLockArray.
  AsyncPeer b(Helper("engine_peer"));
  b.Send("tablelock 7");
  // Receive with a time-out answers "" when nothing arrives within it, so an empty answer after
  // kShowsWaiting ms shows that B is still blocked.
  EXPECT_EQ(b.Receive(kShowsWaiting), "") << "B must wait while A holds 7";
  TableUnlock(table, 1, 7);
  EXPECT_EQ(b.Receive(), "OK");
  // Slot 1 was freed by the unlock and is the one B takes, so Find(7) gives 1 again.
  EXPECT_EQ(table.Find(7), 1) << "B holds the slot now";

  // Another number is not held up by 7.
  ASSERT_TRUE(TableLock(table, 1, 8));
  // B can release 7 while this process holds 8: only the number 7 blocks a locker of 7.
  EXPECT_EQ(b.Ask("tableunlock 7"), "OK");
  TableUnlock(table, 1, 8);
  EXPECT_EQ(table.Find(7), -1);
  EXPECT_EQ(table.Find(8), -1);
  // No message box may appear during a normal lock, wait and unlock.
  EXPECT_TRUE(env.boxes().empty());
}

TEST(LockTable, TwentyNumbersHeldMakeATwentyFirstFailAfterTheTimeOut) {
  EngineEnv env;
  // TickCount64 reads the scaled clock, so the 60000 checked below are scaled milliseconds while
  // the test waits about 30 real ones.
  qeltest::ScopedTimeScale scale(0.0005);  // 60000 ms pass in 30 ms
  AsyncPeer holder(Helper("engine_peer"));
  // The holder fills all 20 slots (Get and Set accept only 1 to 20), so any further number must
  // wait.
  for (int n = 1; n <= 20; ++n) ASSERT_EQ(holder.Ask("tablelock " + std::to_string(n)), "OK") << n;

  cMapLockArray table;
  uint64_t start = platform::TickCount64();
  // With no free slot the lock gives up only after the table's time-out.
  EXPECT_FALSE(TableLock(table, 1, 21));
  EXPECT_GE(platform::TickCount64() - start, 60000u);
  EXPECT_EQ(table.Find(21), -1);

  // One slot freed: the 21st number gets it.
  EXPECT_EQ(holder.Ask("tableunlock 13"), "OK");
  EXPECT_TRUE(TableLock(table, 1, 21));
  EXPECT_EQ(table.Find(21), 13);
  TableUnlock(table, 1, 21);
}

// The killed holder's slot is taken back without waiting for the time-out; no time scale is set
// here, so 5000 is real milliseconds.
TEST(LockTable, AHolderThatWasKilledDoesNotBlockTheFile) {
  EngineEnv env;
  AsyncPeer a(Helper("engine_peer"));
  ASSERT_EQ(a.Ask("tablelock 7"), "OK");
  cMapLockArray table;
  EXPECT_EQ(table.Find(7), 1);
  a.Kill();

  uint64_t start = platform::TickCount64();
  EXPECT_TRUE(TableLock(table, 1, 7));
  EXPECT_LT(platform::TickCount64() - start, 5000u) << "the dead holder's slot is reclaimed at once";
  TableUnlock(table, 1, 7);
  EXPECT_EQ(table.Find(7), -1);
}

// Numbers 101 to 120 fill every slot for a holder that dies, so the lock of 5 succeeds only if
// dead holders' slots are taken back when the table is full.
TEST(LockTable, SlotsOfAKilledHolderAreReclaimedWhenTheTableIsFull) {
  EngineEnv env;
  AsyncPeer a(Helper("engine_peer"));
  for (int n = 1; n <= 20; ++n) ASSERT_EQ(a.Ask("tablelock " + std::to_string(100 + n)), "OK");
  a.Kill();
  cMapLockArray table;
  EXPECT_TRUE(TableLock(table, 1, 5));
  TableUnlock(table, 1, 5);
}

// B is already waiting when A dies, and must be served within 5000 ms rather than after the 60000
// ms time-out.
TEST(LockTable, AWaiterIsServedAtOnceWhenTheHolderDies) {
  EngineEnv env;
  AsyncPeer a(Helper("engine_peer"));
  AsyncPeer b(Helper("engine_peer"));
  ASSERT_EQ(a.Ask("tablelock 9"), "OK");
  b.Send("tablelock 9");
  EXPECT_EQ(b.Receive(kShowsWaiting), "");
  a.Kill();
  EXPECT_EQ(b.Receive(5000), "OK");
}

TEST(LockTable, TheWaitPumpsTheHostsMessages) {
  EngineEnv env;
  AsyncPeer a(Helper("engine_peer"));
  ASSERT_EQ(a.Ask("tablelock 7"), "OK");
  cMapLockArray table;
  int pumped = 0;
  // The pump is called while TableLock waits; on its fifth call it has A free 7, so the lock can
  // only succeed if the wait keeps pumping.
  platform::SetMessagePump([&] {
    if (++pumped == 5) {
      EXPECT_EQ(a.Ask("tableunlock 7"), "OK");
    }
  });
  EXPECT_TRUE(TableLock(table, 1, 7));
  // Cleared before the lambda's captured locals go out of scope, so later waits never call it.
  platform::SetMessagePump(nullptr);
  EXPECT_GE(pumped, 5);
  TableUnlock(table, 1, 7);
}

TEST(LockTable, UnlockingANumberThatIsNotHeldIsReportedAndChangesNothing) {
  EngineEnv env;
  cMapLockArray table;
  ASSERT_TRUE(TableLock(table, 1, 4));
  // 99 is not held: the call reports "UnlockHandle not found" in a box captioned "UnlockFile" and
  // leaves 4 in slot 1.
  TableUnlock(table, 1, 99);
  EXPECT_TRUE(env.Reported("UnlockHandle not found"));
  ASSERT_FALSE(env.boxes().empty());
  EXPECT_EQ(env.boxes().back().caption, "UnlockFile");
  EXPECT_EQ(table.Find(4), 1);
  TableUnlock(table, 1, 4);
}

TEST(LockTable, RenumberMovesTheSlotToTheNewNumber) {
  EngineEnv env;
  cMapLockArray table;
  ASSERT_TRUE(TableLock(table, 1, 4));
  // The slot keeps its index 1 and now answers to 40; unlocking must then use the new number.
  TableRenumber(table, 4, 40);
  EXPECT_EQ(table.Find(4), -1);
  EXPECT_EQ(table.Find(40), 1);
  TableUnlock(table, 1, 40);
  EXPECT_EQ(table.Find(40), -1);
  EXPECT_TRUE(env.boxes().empty());
}

TEST(LockTable, SlotIndexesOutsideOneToTwentyRaise) {
  EngineEnv env;
  cMapLockArray table;
  EXPECT_THROW(table.Get(0), EListError);
  EXPECT_THROW(table.Set(21, 1), EListError);
  // Index 20 is still in range; an unused slot reads 0.
  EXPECT_EQ(table.Get(20), 0);
}

TEST(NamedObjects, NamesReplaceColonAndBackslashAndStayInTheTestsNamespace) {
  EngineEnv env;
  // A handle of -1 gives a memory mapping with no file behind it; a real handle (5, below) raises
  // EFileMap. In the name, ':' and each '\' become '_', so "C:\A\B" gives "QELMap_C__A_B".
  cFileMap map(-1, 80, "C:\\A\\B");
  EXPECT_EQ(map.MappingName(), "QELMap_C__A_B");
  EXPECT_TRUE(map.Created());
  EXPECT_TRUE(std::filesystem::exists(platform::MachineObjectFolder() + "/" + platform::MachineNamespace() +
                                      "_QELMap_C__A_B"));
  // A second mapping of the name shares the memory.
  cFileMap again(-1, 80, "C:\\A\\B");
  // The second map of the same name opens the existing memory instead of creating it, so the int32
  // at index 3 (bytes 12 to 15) written through one view is read through the other.
  EXPECT_FALSE(again.Created());
  static_cast<int32_t*>(map.View())[3] = 1234;
  EXPECT_EQ(static_cast<int32_t*>(again.View())[3], 1234);
  EXPECT_THROW(cFileMap(5, 80, "file backed"), EFileMap);
}

TEST(NamedObjects, MutexExcludesOthersTimesOutAndIsFreedByItsHoldersDeath) {
  EngineEnv env;
  // At 0.01 a Wait of 1000 scaled ms takes about 10 real ms.
  qeltest::ScopedTimeScale scale(0.01);
  cMutex first("M1");
  cMutex second("M1");
  ASSERT_TRUE(first.Wait(100));
  // Two cMutex objects of one name in one process exclude each other: the second waits in vain
  // while the first holds it.
  EXPECT_FALSE(second.Wait(1000));
  first.Release();
  EXPECT_TRUE(second.Wait(1000));
  second.Release();

  AsyncPeer holder(Helper("engine_peer"));
  ASSERT_EQ(holder.Ask("mutexwait M2 1000"), "OK");
  cMutex mine("M2");
  EXPECT_FALSE(mine.Wait(500));
  holder.Kill();
  // The same wait that timed out while the holder lived succeeds once the holder is killed.
  EXPECT_TRUE(mine.Wait(500)) << "a holder that died releases the mutex";
}
