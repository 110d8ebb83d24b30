// Tasks: registration and removal, the user slot file "curusers.lok" byte by
// byte, stale slots of dead processes, the counter of active applications,
// the only-one-app lock between processes, counter files, task lock files,
// and record locks of tasks in one process and in two.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "engine/base/OnlyOneApp.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/data/DataFile.h"
#include "engine/io/FileErrors.h"
#include "engine/net/NetworkRecord.h"
#include "engine/tasks/cSemaphors.h"
#include "engine/tasks/cTaskList.h"
#include "engine/tasks/cUserLoginHandler.h"
#include "platform/clock.h"
#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

// Every test gets its own EngineEnv folder. TearDown clears files_ before cTaskList::Free because
// each DataFile holds pointers to its task's cache and record lock file (see OpenFor). It also
// resets the clock scale, since several tests run at 0.01 to shorten lock waits.
class TasksTest : public ::testing::Test {
 protected:
  // The first registration fixes the process-wide network flag and later ones keep it (see the
  // test at 437), so each test starts with it off, that is, with the lock table rather than
  // byte-range locks.
  void SetUp() override { NetworkRecord::Instance().SetInstalled(false); }
  void TearDown() override {
    files_.clear();
    cTaskList::Free();
    platform::SetTimeScale(1);
  }
  std::string lock_path() { return env_.file("LOCK.DAT"); }
  std::string users_path() { return env_.file("curusers.lok"); }
  std::string app_path() { return env_.file("VORNIXS.APP"); }
  AnsiString lock_ansi() { return Utf8ToAnsi(lock_path()); }

  // All calls use LOCK.DAT in the test folder with network off. The default names make repeated
  // calls count as logins of one user, computer and program, which is why tasks 1 and 2 get
  // instances 1 and 2.
  int32_t Register(int32_t task, const char* user = "MEIER", const char* computer = "PC1", const char* program = "PROG") {
    return RegisterProcessTask(task, lock_path().c_str(), false, user, computer, program);
  }
  // When curusers.lok does not exist yet, this returns an empty list, so slots can be counted
  // before any login.
  std::vector<cUserSlot> Slots() {
    if (!std::filesystem::exists(users_path())) return {};
    return cUserLoginHandler::DecodeSlots(qeltest::ReadFileBytes(users_path()));
  }
  // Reads the VORNIXS.APP counter, the number of active applications. A missing or short counter
  // file reads as -1 (see the counter test).
  int32_t App() { return cSemaphors::Read(lock_ansi(), "VORNIXS.APP"); }
  // A record file of the test, opened by a task.
  DataFile& OpenFor(int32_t task) {
    const std::string data = env_.file("ADR.DAT");
    // Only the first call creates ADR.DAT: kind I, 8-byte records, key 1 at bytes 0..4
    // alphanumeric, file number 4711. The maker has no record lock file. Later calls, even from
    // other tasks, open the same file.
    if (!std::filesystem::exists(data)) {
      WriteDefinition(data, Definition('I', 8, {{0, 4, kaAlphaNumerisch}}, 4711));
      DataFile maker(&cTaskList::Instance().GetTask(task).Cache(), nullptr);
      EXPECT_TRUE(maker.CreateFromDef(Utf8ToAnsi(data)));
    }
    cTaskVars& vars = cTaskList::Instance().GetTask(task);
    // The file uses the task's own cache and record lock file, so its record locks belong to that
    // task. files_ owns it until TearDown, or until a test erases it before ending the task.
    auto f = std::make_unique<DataFile>(&vars.Cache(), &vars.RecordLockFile());
    EXPECT_TRUE(f->Open(Utf8ToAnsi(data))) << TakeWorkError(task);
    DataFile& ref = *f;
    files_.push_back(std::move(f));
    return ref;
  }
  // Starts the task_peer helper as a second process; it must answer OK to "silent 0" before it is
  // used.
  std::unique_ptr<AsyncPeer> Peer() {
    auto peer = std::make_unique<AsyncPeer>(Helper("task_peer"));
    EXPECT_EQ(peer->Ask("silent 0"), "OK");
    return peer;
  }

  EngineEnv env_;
  std::vector<std::unique_ptr<DataFile>> files_;
};

}  // namespace

// A second registration of the same number in one process is refused. Ending an unknown task still
// returns 0 but logs an error, and GetTask throws for it.
TEST_F(TasksTest, ATaskNumberIsRegisteredOncePerProcess) {
  ASSERT_EQ(Register(7), kTaskOk);
  EXPECT_EQ(Register(7), kTaskExists) << "InitIdxForProcess answers -101";
  EXPECT_EQ(QuitProcessTask(7), 0);
  EXPECT_EQ(Register(7), kTaskOk) << "after its end the number is free again";
  EXPECT_EQ(QuitProcessTask(4711), 0) << "an unknown task is no error for the caller";
  EXPECT_TRUE(env_.Logged("error", "Vornixs->Dont found Glob Vars: 4711"));
  EXPECT_THROW(cTaskList::Instance().GetTask(4711), EVornixsInvalidTaskNo);
}

// The second task names another lock file, but the process keeps the first one: task 2 reports
// LOCK.DAT, its record lock file is named in upper case, and OTHER.DAT is never created.
TEST_F(TasksTest, LaterTasksUseTheFirstTasksLockFile) {
  ASSERT_EQ(Register(1), kTaskOk);
  std::string other = env_.file("OTHER.DAT");
  ASSERT_EQ(RegisterProcessTask(2, other.c_str(), false, "X", "Y", "Z"), kTaskOk);
  cTaskVars& two = cTaskList::Instance().GetTask(2);
  EXPECT_EQ(two.LockFileName(), lock_ansi());
  EXPECT_EQ(two.RecordLockFile().Name(), AnsiUpperCase(lock_ansi()));
  EXPECT_FALSE(std::filesystem::exists(other)) << "the second lock file is never made";
  EXPECT_TRUE(std::filesystem::exists(lock_path()));
}

// Each slot is 308 bytes: 4-byte little-endian instance, 4-byte id, then user, computer and
// program, each 100 bytes padded with blanks. Two slots make 616 bytes.
TEST_F(TasksTest, TwoLoginsOfOneUserGetInstancesOneAndTwoInSlotsOf308Bytes) {
  ASSERT_EQ(Register(1), kTaskOk);
  ASSERT_EQ(Register(2), kTaskOk);
  std::string f = qeltest::ReadFileBytes(users_path());
  ASSERT_EQ(f.size(), 616u);
  EXPECT_EQ(f.substr(0, 8), LE32(1) + LE32(1));
  EXPECT_EQ(f.substr(8, 100), "MEIER" + std::string(95, ' '));
  EXPECT_EQ(f.substr(108, 100), "PC1" + std::string(97, ' '));
  EXPECT_EQ(f.substr(208, 100), "PROG" + std::string(96, ' '));
  EXPECT_EQ(f.substr(308, 8), LE32(2) + LE32(2)) << "instance 2, id 2";
  EXPECT_EQ(f.substr(316, 300), f.substr(8, 300));
  EXPECT_EQ(cTaskList::Instance().GetTask(1).UserId(), 1);
  EXPECT_EQ(cTaskList::Instance().GetTask(2).UserId(), 2);
  EXPECT_EQ(qeltest::ReadFileBytes(app_path()), LE32(2)) << "VORNIXS.APP: the active users";
  ASSERT_EQ(Register(3, "SCHULZ", "PC2", "PROG"), kTaskOk);
  EXPECT_EQ(Slots().back().instance, 1) << "another user counts from 1";
  EXPECT_EQ(Slots().back().id, 3);
  // After task 1 (id 1) ends, the slots of ids 2 and 3 remain and the application count drops from
  // 3 to 2.
  EXPECT_EQ(QuitProcessTask(1), 0);
  ASSERT_EQ(Slots().size(), 2u);
  EXPECT_EQ(Slots()[0].id, 2);
  EXPECT_EQ(App(), 2);
  ASSERT_EQ(Register(1), kTaskOk);
  EXPECT_EQ(Slots().back().instance, 1) << "instance 1 is free again";
  // The new id is the highest kept id plus one: ids 2 and 3 remain, so the new id is 4. Its
  // instance is 1, the lowest free one.
  EXPECT_EQ(Slots().back().id, 4) << "the highest kept id + 1";
  // The user key that keeps a slot active is locked in the record lock file.
  cUserSlot slot = Slots()[0];
  // The user key is the 4-byte instance followed by the names without their padding.
  EXPECT_EQ(slot.UserKey(), LE32(2) + "MEIERPC1PROG");
  // The probe is a separate cache numbered 99 with its own LockFile, so it competes with the
  // slot's holder. Its failure is read back under number 99.
  cIdxCache probe_cache(99);
  LockFile probe(&probe_cache);
  ASSERT_TRUE(probe.Init(lock_ansi()));
  EXPECT_FALSE(probe.LockSatz(kUserKeyFileNo, slot.UserKey()));
  EXPECT_EQ(TakeWorkError(99), kWeRecordLocked);
}

// The peer registers task 5 and is killed, so its slot outlives it. Our login at 271 removes that
// slot, so instance 1 and id 1 are handed out again.
TEST_F(TasksTest, ASlotLeftByADeadProcessIsDroppedAtTheNextLogin) {
  {
    auto peer = Peer();
    ASSERT_EQ(peer->Ask("register 5 " + lock_path() + " MEIER PC1 PROG"), "OK 0");
    ASSERT_EQ(Slots().size(), 1u);
    peer->Kill();
  }
  ASSERT_EQ(Slots().size(), 1u) << "the dead process left its slot";
  ASSERT_EQ(Register(1), kTaskOk);
  ASSERT_EQ(Slots().size(), 1u) << "dropped, and ours written";
  EXPECT_EQ(Slots()[0].instance, 1) << "the dead one's instance is free";
  EXPECT_EQ(Slots()[0].id, 1) << "and so is its id";
  EXPECT_EQ(App(), 1);
  // A living process's slot stays, at login and at logout.
  auto peer = Peer();
  ASSERT_EQ(peer->Ask("register 5 " + lock_path() + " MEIER PC1 PROG"), "OK 0");
  EXPECT_EQ(Slots().size(), 2u);
  EXPECT_EQ(Slots()[1].instance, 2) << "a second login of the same user, computer and program";
  EXPECT_EQ(App(), 2);
  EXPECT_EQ(QuitProcessTask(1), 0);
  ASSERT_EQ(Slots().size(), 1u);
  EXPECT_EQ(Slots()[0].id, 2);
  EXPECT_EQ(App(), 1);
}

// Both processes run the clock at 0.01 so the kOnlyOneAppWait waits pass quickly. The lock is
// refused while the count is 2 and granted once it is 1. While held, it refuses a second take by
// the same thread and refuses registrations here (kTaskOnlyOneApp) and in the peer (-103).
// Clearing it leaves one blank in VORNIXS.LOK.
TEST_F(TasksTest, TheOnlyOneAppLockNeedsOneActiveApplicationAndKeepsOthersOut) {
  platform::SetTimeScale(0.01);
  ASSERT_EQ(Register(1), kTaskOk);
  cTaskList& list = cTaskList::Instance();
  auto peer = Peer();
  ASSERT_EQ(peer->Ask("scale 0.01"), "OK");
  ASSERT_EQ(peer->Ask("register 5 " + lock_path() + " SCHULZ PC2 PROG"), "OK 0");
  EXPECT_EQ(App(), 2);
  EXPECT_FALSE(list.SetOnlyOneApp(1, kOnlyOneAppWait)) << "two applications are active";
  ASSERT_EQ(peer->Ask("quit 5"), "OK 0");
  EXPECT_EQ(App(), 1);
  ASSERT_TRUE(list.SetOnlyOneApp(1, kOnlyOneAppWait));
  EXPECT_TRUE(OnlyOneAppHeld()) << "the index layer's mirror";
  EXPECT_FALSE(list.SetOnlyOneApp(1, kOnlyOneAppWait)) << "this thread holds it already";
  EXPECT_EQ(peer->Ask("register 5 " + lock_path() + " SCHULZ PC2 PROG"), "OK -103");
  EXPECT_EQ(Register(2), kTaskOnlyOneApp) << "nor this thread";
  ASSERT_TRUE(list.ClearOnlyOneApp(1));
  EXPECT_FALSE(OnlyOneAppHeld());
  EXPECT_FALSE(list.ClearOnlyOneApp(1)) << "not held any more";
  EXPECT_EQ(qeltest::ReadFileBytes(env_.file("VORNIXS.LOK")), " ") << "the holder left a blank";
  EXPECT_EQ(peer->Ask("register 5 " + lock_path() + " SCHULZ PC2 PROG"), "OK 0");
  // The other process takes it when it is alone; a dead holder frees it.
  EXPECT_EQ(QuitProcessTask(1), 0);
  EXPECT_EQ(peer->Ask("setonly 5"), "OK 1");
  EXPECT_EQ(Register(1), kTaskOnlyOneApp);
  peer->Kill();
  EXPECT_EQ(Register(1), kTaskOk);
}

// Write adds when its last argument is false (5 then -7 gives -2) and overwrites when it is true.
// The file always holds one 4-byte little-endian number. A short file reads as -1 but counts as 0
// when added to.
TEST_F(TasksTest, CounterFilesHoldOneLittleEndianNumber) {
  platform::SetTimeScale(0.01);
  ASSERT_EQ(Register(1), kTaskOk);
  const AnsiString lock = lock_ansi();
  EXPECT_EQ(cSemaphors::Read(lock, "ZAEHLER.SEM"), -1) << "a missing counter";
  EXPECT_TRUE(cSemaphors::Write(lock, "ZAEHLER.SEM", 5, false)) << "adding creates it";
  EXPECT_EQ(qeltest::ReadFileBytes(env_.file("ZAEHLER.SEM")), LE32(5));
  EXPECT_TRUE(cSemaphors::Write(lock, "ZAEHLER.SEM", -7, false));
  EXPECT_EQ(cSemaphors::Read(lock, "ZAEHLER.SEM"), -2);
  EXPECT_TRUE(cSemaphors::Write(lock, "ZAEHLER.SEM", 42, true));
  EXPECT_EQ(qeltest::ReadFileBytes(env_.file("ZAEHLER.SEM")), LE32(42));
  qeltest::WriteFileBytes(env_.file("KURZ.SEM"), "ab");
  EXPECT_EQ(cSemaphors::Read(lock, "KURZ.SEM"), -1) << "a short file cannot be read";
  EXPECT_TRUE(cSemaphors::Write(lock, "KURZ.SEM", 3, false)) << "but counts as 0 when added to";
  EXPECT_EQ(cSemaphors::Read(lock, "KURZ.SEM"), 3);
  // Names with a parent part, a folder, a drive, ".." or nothing are refused by both Write and
  // Read.
  for (const char* bad : {"..\\X.SEM", "sub/X.SEM", "C:X.SEM", "..", ""}) {
    EXPECT_FALSE(cSemaphors::Write(lock, bad, 1, false)) << bad;
    EXPECT_EQ(cSemaphors::Read(lock, bad), -1) << bad;
  }
}

TEST_F(TasksTest, TaskLockFilesAreHeldByTheirFirstByte) {
  platform::SetTimeScale(0.01);
  ASSERT_EQ(Register(1), kTaskOk);
  ASSERT_EQ(Register(2), kTaskOk);
  cTaskLockFiles& one = cTaskList::Instance().GetTask(1).TaskLockFiles();
  cTaskLockFiles& two = cTaskList::Instance().GetTask(2).TaskLockFiles();
  ASSERT_TRUE(one.Create("BACKUP", kTaskLockFileWait));
  EXPECT_TRUE(one.Create("BACKUP", kTaskLockFileWait)) << "taking it again is no change";
  EXPECT_EQ(qeltest::ReadFileBytes(env_.file("BACKUP.LOK")), "") << "a held file is empty";
  EXPECT_FALSE(two.Create("BACKUP", kTaskLockFileWait)) << "another task waits in vain";
  EXPECT_FALSE(two.Holds("BACKUP"));
  ASSERT_TRUE(one.Free("BACKUP"));
  EXPECT_EQ(qeltest::ReadFileBytes(env_.file("BACKUP.LOK")), " ");
  EXPECT_TRUE(two.Create("BACKUP", kTaskLockFileWait));
  try {
    one.Free("NIE");
    ADD_FAILURE() << "no exception";
  } catch (const EVornixsTaskLockFileNotFound& e) {
    EXPECT_EQ(UnicodeToUtf8(e.Message()), "Tasklockfile " + env_.file("NIE.LOK") + " not found!");
  }
  EXPECT_FALSE(one.Create("..\\BACKUP", kTaskLockFileWait));
  EXPECT_EQ(QuitProcessTask(2), 0);
  EXPECT_TRUE(one.Create("BACKUP", kTaskLockFileWait)) << "the task's end released it";
}

TEST_F(TasksTest, RecordLocksHoldBetweenTasksAndProcessesUntilUnlockOrTaskEnd) {
  ASSERT_EQ(Register(1), kTaskOk);
  ASSERT_EQ(Register(2), kTaskOk);
  DataFile& a = OpenFor(1);
  DataFile& b = OpenFor(2);
  std::string rec = "AAAA....";
  ASSERT_TRUE(a.LockRecord(rec.data()));
  EXPECT_FALSE(b.LockRecord(rec.data()));
  EXPECT_EQ(TakeWorkError(2), kWeRecordLocked) << "IdxLockRec answers -7";
  ASSERT_TRUE(a.UnlockRecord(rec.data()));
  ASSERT_TRUE(b.LockRecord(rec.data()));
  files_.erase(files_.begin() + 1);
  EXPECT_EQ(QuitProcessTask(2), 0);
  ASSERT_TRUE(a.LockRecord(rec.data())) << "the task's end released its lock";

  auto peer = Peer();
  ASSERT_EQ(peer->Ask("register 5 " + lock_path() + " SCHULZ PC2 PROG"), "OK 0");
  ASSERT_EQ(peer->Ask("open 5 " + env_.file("ADR.DAT")), "OK");
  EXPECT_EQ(peer->Ask("lockrec 5 AAAA"), "ERR 26");
  EXPECT_EQ(peer->Ask("lockrec 5 BBBB"), "OK");
  rec = "BBBB....";
  EXPECT_FALSE(a.LockRecord(rec.data()));
  EXPECT_EQ(TakeWorkError(1), kWeRecordLocked);
  EXPECT_EQ(peer->Ask("unlockrec 5 BBBB"), "OK");
  ASSERT_TRUE(a.LockRecord(rec.data()));
  ASSERT_TRUE(a.UnlockRecord(rec.data()));
  EXPECT_EQ(peer->Ask("lockrec 5 BBBB"), "OK");
  EXPECT_EQ(peer->Ask("quit 5"), "OK 0");
  ASSERT_TRUE(a.LockRecord(rec.data())) << "the other process's task ended";
  ASSERT_TRUE(a.UnlockRecord(rec.data()));
  EXPECT_EQ(peer->Ask("register 5 " + lock_path() + " SCHULZ PC2 PROG"), "OK 0");
  ASSERT_EQ(peer->Ask("open 5 " + env_.file("ADR.DAT")), "OK");
  EXPECT_EQ(peer->Ask("lockrec 5 BBBB"), "OK");
  peer->Kill();
  ASSERT_TRUE(a.LockRecord(rec.data())) << "the killed holder's lock is gone";
}

// A lock file of 4096 'x' bytes is refused with -104 and a report. The file is left as it was and
// no task remains. An empty path with no names is refused the same way.
TEST_F(TasksTest, AnUnusableLockFileRefusesTheTask) {
  qeltest::WriteFileBytes(lock_path(), std::string(4096, 'x'));
  EXPECT_EQ(Register(1), kTaskBadLockFile) << "InitIdxForProcess answers -104";
  EXPECT_TRUE(env_.Reported("Ung\xC3\xBCltiges Lockfile"));
  EXPECT_EQ(qeltest::ReadFileBytes(lock_path()), std::string(4096, 'x'));
  EXPECT_EQ(cTaskList::Instance().FindTask(1), nullptr);
  EXPECT_EQ(RegisterProcessTask(1, "", false, nullptr, nullptr, nullptr), kTaskBadLockFile);
}

// With a record lock held, a new lock file is refused unless the only-one-app lock is held.
// Afterwards the task is logged in again with id 1, and the old record lock is gone, so task 2 can
// lock AAAA.
TEST_F(TasksTest, ANewLockFileIsMadeOnlyUnderTheOnlyOneAppLock) {
  platform::SetTimeScale(0.01);
  ASSERT_EQ(Register(1), kTaskOk);
  cTaskList& list = cTaskList::Instance();
  DataFile& f = OpenFor(1);
  std::string rec = "AAAA....";
  ASSERT_TRUE(f.LockRecord(rec.data()));
  EXPECT_FALSE(list.CreateNewLockFile(1)) << "others could lose their locks";
  ASSERT_TRUE(list.SetOnlyOneApp(1, kOnlyOneAppWait));
  ASSERT_TRUE(list.CreateNewLockFile(1));
  ASSERT_TRUE(list.ClearOnlyOneApp(1));
  EXPECT_EQ(Slots().size(), 1u) << "logged in again";
  EXPECT_EQ(cTaskList::Instance().GetTask(1).UserId(), 1);
  ASSERT_EQ(Register(2), kTaskOk);
  DataFile& g = OpenFor(2);
  EXPECT_TRUE(g.LockRecord(rec.data())) << "the record lock went with the old lock file";
}

// With null names, the program comes from the running test binary and the user and computer come
// from the system. The default user name is at most 15 characters.
TEST_F(TasksTest, DefaultNamesComeFromTheSystem) {
  ASSERT_EQ(RegisterProcessTask(1, lock_path().c_str(), false, nullptr, nullptr, nullptr), kTaskOk);
  ASSERT_EQ(Slots().size(), 1u);
  EXPECT_EQ(Slots()[0].program, "engine_tests");
  EXPECT_EQ(Slots()[0].user, DefaultUserName());
  EXPECT_EQ(Slots()[0].computer, DefaultComputerName());
  EXPECT_LE(DefaultUserName().size(), 15u);
  EXPECT_TRUE(env_.Logged("info", "InitIdxForProcess for User: "));
}

// The close hook runs on each task's end, in the order the tasks quit. The test turns the
// process-wide flag off again because the first registration switched it on.
TEST_F(TasksTest, TheFirstRegistrationFixesTheNetworkFlagAndTheEndClosesTheTasksFiles) {
  ASSERT_EQ(RegisterProcessTask(1, lock_path().c_str(), true, "A", "B", "C"), kTaskOk);
  EXPECT_TRUE(NetworkIsInstalled());
  ASSERT_EQ(RegisterProcessTask(2, lock_path().c_str(), false, "A", "B", "C"), kTaskOk);
  EXPECT_TRUE(NetworkIsInstalled()) << "a later task keeps the first one's flag";
  std::vector<int32_t> closed;
  cTaskList::Instance().SetCloseTaskFilesHook([&](int32_t task) { closed.push_back(task); });
  EXPECT_EQ(QuitProcessTask(2), 0);
  EXPECT_EQ(QuitProcessTask(1), 0);
  EXPECT_EQ(closed, (std::vector<int32_t>{2, 1}));
  NetworkRecord::Instance().SetInstalled(false);
}

// Each name is cut to 100 bytes in the slot. The user key is cut to 255 bytes: 4 + 100 + 100 + 51
// letters of the program. Its instance prefix still tells logins apart.
TEST_F(TasksTest, LongNamesAreCutInTheSlotAndInTheUserKey) {
  const std::string user(120, 'u'), computer(120, 'c'), program(120, 'p');
  ASSERT_EQ(Register(1, user.c_str(), computer.c_str(), program.c_str()), kTaskOk);
  std::string f = qeltest::ReadFileBytes(users_path());
  ASSERT_EQ(f.size(), 308u);
  EXPECT_EQ(f.substr(8, 100), std::string(100, 'u'));
  EXPECT_EQ(f.substr(108, 100), std::string(100, 'c'));
  EXPECT_EQ(f.substr(208, 100), std::string(100, 'p'));
  cUserSlot slot = Slots()[0];
  EXPECT_EQ(slot.UserKey(), LE32(1) + std::string(100, 'u') + std::string(100, 'c') + std::string(51, 'p'));
  ASSERT_EQ(Register(2, user.c_str(), computer.c_str(), program.c_str()), kTaskOk);
  EXPECT_EQ(Slots()[1].instance, 2) << "the cut key still tells the two logins apart";
}
