// Many programs at once on the pages of one index file: record locks of
// many programs and tasks (each lock and unlock a write of the record lock
// file "LOCK.DAT"), and programs that open a record file, change one record
// and close it again. Both shapes take and free index pages all the time (a
// 240-byte key leaves 4 to 8 entries a page). Afterwards the files must be
// whole (every key, every page, the free chain: the index checker) and a
// program alone must find every record usable. Both shapes run in local
// and network mode. In local mode an open reads the index header without a
// lock; a view of it torn by another program's header write (laid in the
// file for the moment of an open, since the real race is rare) must not be
// used by the opening's first transaction.
//
// The race shows at length and on few processors, where the programs are
// often preempted in the middle of a call: the two shapes also run at the
// length of the fault's report, with every program on two processors
// (tests/engine/heavy_tests.cmake keeps them apart from the stress runs).
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/text/codec.h"
#include "include/vornix32.h"
#include "engine/cache/cIdxCache.h"
#include "engine/data/LockFile.h"
#include "engine/exports/cHandleList.h"
#include "engine/io/FileErrors.h"
#include "engine/net/NetworkRecord.h"
#include "engine/tasks/cTaskList.h"
#include "tests/engine/support/chain_shapes.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_checker.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

constexpr int32_t kOwnTask = 61;
// How long a program's run may take on a busy machine (real milliseconds).
constexpr int kRunWait = 120000;
// The same for the runs at length.
constexpr int kLongRunWait = 600000;

// Keeps this process, and so every program it starts meanwhile, on the
// first two processors it may use (all of them when it has fewer).
class OnTwoProcessors {
 public:
  OnTwoProcessors() {
    if (sched_getaffinity(0, sizeof(saved_), &saved_) != 0 || CPU_COUNT(&saved_) <= 2) return;
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &two);
        ++taken;
      }
    narrowed_ = sched_setaffinity(0, sizeof(two), &two) == 0;
  }
  ~OnTwoProcessors() {
    if (narrowed_) sched_setaffinity(0, sizeof(saved_), &saved_);
  }
  OnTwoProcessors(const OnTwoProcessors&) = delete;
  OnTwoProcessors& operator=(const OnTwoProcessors&) = delete;

 private:
  cpu_set_t saved_{};
  bool narrowed_ = false;
};

class FreeChainTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    NetworkRecord::Instance().SetInstalled(Network());
    ASSERT_EQ(InitIdxForProcessExt(kOwnTask, Lock().c_str(), Network() ? 1 : 0, "T", "PC", "TEST"), idxResOk);
    WriteDefinition(Data(), ChainDefinition());
    ASSERT_EQ(IdxCreate(kOwnTask, Data().c_str()), idxResOk);
  }
  void TearDown() override {
    cHandleList::Free();
    cTaskList::Free();
  }

  bool Network() const { return GetParam(); }
  std::string Lock() const { return env_.file("LOCK.DAT"); }
  std::string Data() const { return env_.file("CHAIN.DAT"); }
  std::string Index() const { return env_.file("CHAIN.idx"); }

  std::string RegisterCommand(int32_t task) const {
    return "register " + Lock() + " " + std::to_string(task) + (Network() ? " 1" : " 0");
  }
  std::unique_ptr<qeltest::PeerProcess> Program() {
    auto p = std::make_unique<qeltest::PeerProcess>(Helper("chain_peer"));
    EXPECT_EQ(p->Ask("silent"), "OK");
    EXPECT_EQ(p->Ask(std::string("network ") + (Network() ? "1" : "0")), "OK");
    return p;
  }
  // A program with tasks of its own, each registered with the lock file and
  // with the record file open.
  std::unique_ptr<qeltest::PeerProcess> ProgramWithTasks(const std::vector<int32_t>& tasks) {
    auto p = Program();
    for (int32_t task : tasks) {
      EXPECT_EQ(p->Ask(RegisterCommand(task)), "OK");
      EXPECT_EQ(p->Ask("open " + std::to_string(task) + " " + Data()), "OK");
    }
    return p;
  }

  // Writes the records 0 .. n-1 through this process's task.
  void WriteRecords(int n) {
    const int32_t file = IdxOpen(kOwnTask, Data().c_str());
    ASSERT_GT(file, 0);
    for (int id = 0; id < n; ++id) {
      std::string record = ChainRecord(id);
      ASSERT_EQ(IdxWrite(kOwnTask, file, record.data()), idxResOk) << id;
    }
    ASSERT_EQ(IdxClose(kOwnTask, file), idxResOk);
  }

  // A program alone afterwards: every record 0 .. n-1 (written when missing)
  // is locked, read and unlocked.
  void AFreshProgramUsesEveryRecord(int n) {
    auto fresh = Program();
    EXPECT_EQ(fresh->Ask(RegisterCommand(900)), "OK");
    EXPECT_EQ(fresh->Ask("every 900 " + Data() + " " + std::to_string(n)), "OK 0 -");
  }

  void StartLockingPrograms(int rounds, std::vector<std::unique_ptr<qeltest::PeerProcess>>* programs);
  // The two shapes, each to its end: every program must report no failed
  // call, the file must be whole and a program alone must use every record.
  void RunLockingPrograms(int rounds, int wait);
  void RunChangingPrograms(int rounds, int wait);

  // Waits until the index file's counter has moved on by `writes` (its low
  // part, bytes 9..12), at most kRunWait.
  static void WaitForWrites(const std::string& index, int writes) {
    const auto low = [&] { return I32At(qeltest::ReadFileBytes(index), 9); };
    const int32_t start = low();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunWait);
    while (low() - start < writes && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  static bool MarkedDamaged(const std::string& index) { return qeltest::ReadFileBytes(index).at(2041) != 0; }
  static void ExpectWhole(const std::string& index) {
    IndexReport report = CheckIndexFile(index);
    EXPECT_TRUE(report.ok()) << report.Summary();
  }

  EngineEnv env_;
};

// Six programs with two tasks each: every task locks 1 to 5 of its own
// records, then every task unlocks them, round after round. The programs
// start one after another, while the first already work.
constexpr int kLockPrograms = 6;
constexpr int kIdsPerTask = 8;

void FreeChainTest::StartLockingPrograms(int rounds, std::vector<std::unique_ptr<qeltest::PeerProcess>>* programs) {
  for (int p = 0; p < kLockPrograms; ++p) {
    programs->push_back(ProgramWithTasks({100 + 2 * p, 101 + 2 * p}));
    ASSERT_TRUE(programs->back()->Send("locks " + std::to_string(rounds) + " " + std::to_string(p + 1) + " " +
                                       std::to_string(p * 2 * kIdsPerTask) + " " + std::to_string(kIdsPerTask)));
  }
}

void FreeChainTest::RunLockingPrograms(int rounds, int wait) {
  ASSERT_NO_FATAL_FAILURE(WriteRecords(kLockPrograms * 2 * kIdsPerTask));
  std::vector<std::unique_ptr<qeltest::PeerProcess>> programs;
  ASSERT_NO_FATAL_FAILURE(StartLockingPrograms(rounds, &programs));
  for (int p = 0; p < kLockPrograms; ++p) EXPECT_EQ(programs[p]->Receive(wait), "OK 0 -") << "program " << p;
  programs.clear();
  ExpectWhole(Lock());
  AFreshProgramUsesEveryRecord(kLockPrograms * 2 * kIdsPerTask);
}

TEST_P(FreeChainTest, RecordLocksOfManyProgramsLeaveTheLockFileWhole) { RunLockingPrograms(60, kRunWait); }

// The same with two of the programs killed while they work. A program
// killed inside a change of the lock file leaves its journal, and the next
// program's transaction puts the lock file back: the others go on, the
// file is whole, and the killed programs' locks end with them.
TEST_P(FreeChainTest, RecordLocksOfProgramsKilledMeanwhileEndWithThem) {
  ASSERT_NO_FATAL_FAILURE(WriteRecords(kLockPrograms * 2 * kIdsPerTask));
  std::vector<std::unique_ptr<qeltest::PeerProcess>> programs;
  ASSERT_NO_FATAL_FAILURE(StartLockingPrograms(60, &programs));
  WaitForWrites(Lock(), 300);
  programs[0]->Kill();
  WaitForWrites(Lock(), 300);
  programs[3]->Kill();
  std::vector<std::string> answers;
  for (int p : {1, 2, 4, 5}) answers.push_back(programs[p]->Receive(kRunWait));
  programs.clear();
  for (const std::string& answer : answers) EXPECT_EQ(answer, "OK 0 -");
  {
    // The put-back, when a kill hit a change, is the next transaction's.
    constexpr int32_t kProbeTask = kOwnTask + 7;
    cIdxCache cache(kProbeTask);
    LockFile locks(&cache);
    ASSERT_TRUE(locks.Init(Utf8ToAnsi(Lock())));
    EXPECT_TRUE(locks.LockSatz(1, "probe")) << TakeWorkError(kProbeTask);
    EXPECT_TRUE(locks.UnLockSatz(1, "probe"));
  }
  EXPECT_FALSE(MarkedDamaged(Lock()));
  ExpectWhole(Lock());
  AFreshProgramUsesEveryRecord(kLockPrograms * 2 * kIdsPerTask);
}

// Eight programs open the record file, write or delete one of their own
// records and close it again, round after round.
void FreeChainTest::RunChangingPrograms(int rounds, int wait) {
  constexpr int kPrograms = 8;
  constexpr int kIds = 12;
  std::vector<std::unique_ptr<qeltest::PeerProcess>> programs;
  for (int p = 0; p < kPrograms; ++p) {
    programs.push_back(Program());
    EXPECT_EQ(programs[p]->Ask(RegisterCommand(200 + p)), "OK");
    ASSERT_TRUE(programs[p]->Send("changes " + std::to_string(200 + p) + " " + Data() + " " + std::to_string(rounds) +
                                  " " + std::to_string(p + 1) + " " + std::to_string(p * kIds) + " " +
                                  std::to_string(kIds)));
  }
  for (int p = 0; p < kPrograms; ++p) EXPECT_EQ(programs[p]->Receive(wait), "OK 0 -") << "program " << p;
  programs.clear();
  ExpectWhole(Index());
  AFreshProgramUsesEveryRecord(kPrograms * kIds);
}

TEST_P(FreeChainTest, ProgramsOpeningChangingAndClosingAFileLeaveItsIndexWhole) { RunChangingPrograms(150, kRunWait); }

// The header bytes 5..2040 of an index file (what an opening reads).
std::string HeaderCopy(const std::string& index) {
  std::ifstream in(index, std::ios::binary);
  std::string bytes(2036, '\0');
  in.seekg(5);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}
void PutHeaderCopy(const std::string& index, const std::string& bytes) {
  std::fstream out(index, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(5);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Local mode: an opening reads the header without the transaction lock
// (only network mode locks the header page around an open). The system
// does not order that read against another process's write of the same
// bytes: it can see the new counter (bytes 5..12) and the old rest. The
// test lays such a view in the file for the moment of the peer's open. The
// peer's first transaction must not take it for the file's header because
// the counter agrees: its writes would take a record position or a free
// page that is in use since.
struct TornCase {
  const char* name;
  std::vector<int> writes_before, deletes_before;  // the header the view's rest comes from
  std::vector<int> writes_after;                   // the header whose counter the view has
  int32_t field;                                   // where the two differ: header offset
  std::vector<int> peer_writes;                    // the peer's after its open
};

const TornCase kTornCases[] = {
    {"a freed record position taken since", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {5}, {100}, 751, {200}},
    {"a free page taken since",
     {0, 1, 2, 3, 4, 5, 6, 7, 8},
     {0},
     {20, 21, 22, 23, 24, 25, 26, 27},
     2037,
     {200, 201, 202, 203, 204, 205, 206, 207, 208, 209}},
};

using FreeChainLocalTest = FreeChainTest;

TEST_P(FreeChainLocalTest, TheFirstTransactionAfterAnOpenReadsTheWholeHeaderAgain) {
  for (const TornCase& c : kTornCases) {
    SCOPED_TRACE(c.name);
    const int32_t file = IdxOpen(kOwnTask, Data().c_str());
    ASSERT_GT(file, 0);
    std::set<int> present;
    auto write = [&](int id) {
      std::string record = ChainRecord(id);
      ASSERT_EQ(IdxWrite(kOwnTask, file, record.data()), idxResOk) << id;
      present.insert(id);
    };
    for (int id : c.writes_before) ASSERT_NO_FATAL_FAILURE(write(id));
    for (int id : c.deletes_before) {
      std::string record = ChainRecord(id);
      ASSERT_EQ(IdxDelete(kOwnTask, file, record.data()), idxResOk) << id;
      present.erase(id);
    }
    const std::string before = HeaderCopy(Index());
    for (int id : c.writes_after) ASSERT_NO_FATAL_FAILURE(write(id));
    const std::string after = HeaderCopy(Index());
    ASSERT_NE(I32At(before, c.field - 5), I32At(after, c.field - 5));

    auto peer = Program();
    ASSERT_EQ(peer->Ask(RegisterCommand(300)), "OK");
    PutHeaderCopy(Index(), after.substr(0, 8) + before.substr(8));  // the torn view
    ASSERT_EQ(peer->Ask("open 300 " + Data()), "OK");
    PutHeaderCopy(Index(), after);
    for (int id : c.peer_writes) {
      EXPECT_EQ(peer->Ask("write 300 " + std::to_string(id)), "0") << id;
      present.insert(id);
    }
    peer.reset();

    for (int id : present) {
      std::string read = ChainRecord(id);
      EXPECT_EQ(IdxRead(kOwnTask, file, read.data()), idxResOk) << id;
      EXPECT_EQ(read, ChainRecord(id)) << "record " << id << " was overwritten";
    }
    EXPECT_EQ(IdxClose(kOwnTask, file), idxResOk);
    ExpectWhole(Index());
    AFreshProgramUsesEveryRecord(*present.rbegin() + 1);
    ASSERT_EQ(IdxCreate(kOwnTask, Data().c_str()), idxResOk);  // empty for the next case
  }
}

// Both shapes at the length of the fault's report (six programs of two
// tasks, 2,000 rounds of locks; eight programs, 3,000 rounds of changes) on
// two processors. Before the first transaction read the header again, the
// lock file lost pages or every later lock failed (-100) in most runs of
// the first, and writes failed (-9) in some runs of the second.
TEST_P(FreeChainLocalTest, RecordLocksAtLengthOnTwoProcessors) {
  OnTwoProcessors two;
  RunLockingPrograms(2000, kLongRunWait);
}

TEST_P(FreeChainLocalTest, ProgramsChangingAFileAtLengthOnTwoProcessors) {
  OnTwoProcessors two;
  RunChangingPrograms(3000, kLongRunWait);
}

INSTANTIATE_TEST_SUITE_P(Local, FreeChainLocalTest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "Local"; });

INSTANTIATE_TEST_SUITE_P(Modes, FreeChainTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Network" : "Local"; });

}  // namespace
