// Readers that share a file: the lock table lets readers of one file in
// together while no change runs, keeps a change alone, serves a waiting
// writer before readers that come after it, clears the holds of killed
// programs, and keeps apart from programs of the table's earlier layout;
// through the exports, readers beside a writer never answer a half-done
// change or a record older than one acknowledged before their call.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "engine/locking/cFileMap.h"
#include "engine/locking/TransactionLockKey.h"
#include "engine/locking/cLockArray.h"
#include "platform/clock.h"
#include "platform/ipc/file_identity.h"
#include "platform/ipc/named_object.h"
#include "platform/ui_hooks.h"
#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_checker.h"
#include "tests/engine/support/index_fixture.h"

using namespace enginetest;

namespace {

// How long a test lets a peer show that it waits (real milliseconds).
constexpr int kShowsWaiting = 150;

std::unique_ptr<AsyncPeer> TablePeer() { return std::make_unique<AsyncPeer>(Helper("engine_peer")); }

// Nobody holds or waits for the key's entry: a writer takes it at once, and
// its release frees the entry (a reader's leaves it with its file).
void ExpectNobodyHolds(cMapLockArray& table, int32_t key) {
  const uint64_t start = platform::TickCount64();
  ASSERT_TRUE(TableLock(table, 1, key));
  EXPECT_LT(platform::TickCount64() - start, 1000u);
  TableUnlock(table, 1, key);
  EXPECT_EQ(table.Find(key), -1) << "the entry is free once nobody holds or waits";
}

}  // namespace

TEST(SharedLockTable, ReadersShareTheFileAndAWriterWaitsUntilTheLastHasLeft) {
  EngineEnv env;
  cMapLockArray table;
  ASSERT_TRUE(TableLockShared(table, 1, 7));
  auto reader = TablePeer();
  EXPECT_EQ(reader->Ask("tablelockshared 7", 5000), "OK") << "a second reader comes in at once";
  auto writer = TablePeer();
  writer->Send("tablelock 7");
  EXPECT_EQ(writer->Receive(kShowsWaiting), "") << "the writer waits while readers hold the file";
  TableUnlock(table, 1, 7);
  EXPECT_EQ(writer->Receive(kShowsWaiting), "") << "one reader is still in";
  EXPECT_EQ(reader->Ask("tableunlock 7"), "OK");
  EXPECT_EQ(writer->Receive(5000), "OK");

  // While the change runs, readers wait; another file is not held up.
  reader->Send("tablelockshared 7");
  EXPECT_EQ(reader->Receive(kShowsWaiting), "");
  ASSERT_TRUE(TableLockShared(table, 1, 8));
  TableUnlock(table, 1, 8);
  EXPECT_EQ(writer->Ask("tableunlock 7"), "OK");
  EXPECT_EQ(reader->Receive(5000), "OK");
  EXPECT_EQ(reader->Ask("tableunlock 7"), "OK");
  ExpectNobodyHolds(table, 7);
  EXPECT_TRUE(env.boxes().empty());
}

// Readers of a file whose entry is there take and leave it without the
// table's mutex, which the readers of every processor would pass around;
// writers take it.
TEST(SharedLockTable, ReadersComeAndGoWithoutTheTablesMutex) {
  EngineEnv env;
  cMapLockArray table;
  ASSERT_TRUE(TableLockShared(table, 1, 7));  // the entry is made
  TableUnlock(table, 1, 7);                   // and stays with the file
  auto reader = TablePeer();
  auto writer = TablePeer();
  // Both join the table first (joining takes the mutex).
  for (AsyncPeer* p : {reader.get(), writer.get()}) {
    ASSERT_EQ(p->Ask("tablelockshared 8"), "OK");
    ASSERT_EQ(p->Ask("tableunlock 8"), "OK");
  }
  table.Lock();
  EXPECT_EQ(reader->Ask("tablelockshared 7", 3000), "OK") << "a reader needs no mutex";
  EXPECT_EQ(reader->Ask("tableunlock 7", 3000), "OK");
  writer->Send("tablelock 7");
  EXPECT_EQ(writer->Receive(kShowsWaiting), "") << "a writer does";
  table.Unlock();
  EXPECT_EQ(writer->Receive(5000), "OK");
  EXPECT_EQ(writer->Ask("tableunlock 7"), "OK");
}

// A writer whose wait fails (here the host's message handler raises) leaves
// no writer word behind: other programs read the file at once.
TEST(SharedLockTable, AWriterWhoseWaitFailedHoldsNobodyOff) {
  EngineEnv env;
  cMapLockArray table;
  auto reader = TablePeer(), late = TablePeer();
  ASSERT_EQ(reader->Ask("tablelockshared 7"), "OK");
  ASSERT_EQ(late->Ask("tablelockshared 8"), "OK");  // joins the table
  int pumped = 0;
  platform::SetMessagePump([&] {
    if (++pumped == 20) throw cLockMutexExcept(u"the host gave up");
  });
  EXPECT_THROW(TableLock(table, 1, 7), cLockMutexExcept);
  platform::SetMessagePump(nullptr);
  EXPECT_EQ(late->Ask("tablelockshared 7", 2000), "OK") << "no writer word left behind";
  EXPECT_EQ(late->Ask("tableunlock 7"), "OK");
  EXPECT_EQ(reader->Ask("tableunlock 7"), "OK");
  ExpectNobodyHolds(table, 7);
}

// A program killed while it freed an entry (its key set aside) in which a
// reader had just come: the next program puts the key back, so a writer
// still waits for that reader.
TEST(SharedLockTable, AnEntryLeftHalfFreedByAKilledProgramIsMended) {
  EngineEnv env;
  cMapLockArray table;
  ASSERT_TRUE(TableLockShared(table, 1, 7));
  const int k = table.Find(7);
  ASSERT_GT(k, 0);
  cFileMap raw(-1, cMapLockArray::kTableBytes, "QELVornixsLock", platform::DefaultObjectScope(), true);
  int32_t* entry = static_cast<int32_t*>(raw.View()) + (cMapLockArray::kEntriesOffset / 4) +
                   (k - 1) * static_cast<int>(cMapLockArray::kEntryWords);
  entry[2] = 7;                         // the key set aside
  entry[0] = cMapLockArray::kFreeing;   // and the program killed here
  auto writer = TablePeer();
  writer->Send("tablelock 7");
  EXPECT_EQ(writer->Receive(kShowsWaiting), "") << "the writer waits for the reader in the entry";
  TableUnlock(table, 1, 7);
  EXPECT_EQ(writer->Receive(5000), "OK");
  EXPECT_EQ(writer->Ask("tableunlock 7"), "OK");
  EXPECT_FALSE(env.Reported("UnlockHandle not found"));
}

TEST(SharedLockTable, AWaitingWriterHoldsOffReadersThatComeAfterIt) {
  EngineEnv env;
  cMapLockArray table;
  ASSERT_TRUE(TableLockShared(table, 1, 7));
  auto writer = TablePeer();
  writer->Send("tablelock 7");
  EXPECT_EQ(writer->Receive(kShowsWaiting), "");
  auto late = TablePeer();
  late->Send("tablelockshared 7");
  EXPECT_EQ(late->Receive(kShowsWaiting), "") << "a reader after a waiting writer waits behind it";
  TableUnlock(table, 1, 7);
  EXPECT_EQ(writer->Receive(5000), "OK") << "the writer first";
  EXPECT_EQ(late->Receive(kShowsWaiting), "");
  EXPECT_EQ(writer->Ask("tableunlock 7"), "OK");
  EXPECT_EQ(late->Receive(5000), "OK");
  EXPECT_EQ(late->Ask("tableunlock 7"), "OK");
}

TEST(SharedLockTable, AWriterIsServedWithinABoundWhileReadersKeepTheFileBusy) {
  EngineEnv env;
  // Two readers in turn, each holding about a millisecond, overlap so that
  // the file never has no reader: without the writer's preference it would
  // wait until they stop.
  auto a = TablePeer(), b = TablePeer(), writer = TablePeer();
  a->Send("sharedloop 7 4000");
  b->Send("sharedloop 7 4000");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(writer->Ask("tablelock 7", 3000), "OK");
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
  EXPECT_LT(waited, 1500) << "the writer waited " << waited << " ms";
  EXPECT_EQ(writer->Ask("tableunlock 7"), "OK");
  const std::string ra = a->Receive(10000), rb = b->Receive(10000);
  ASSERT_EQ(ra.substr(0, 3), "OK ") << ra;
  ASSERT_EQ(rb.substr(0, 3), "OK ") << rb;
  EXPECT_GT(std::stoi(ra.substr(3)), 100) << "the readers went on after the writer";
}

// A program killed inside a hold, or while it waited as a writer: the next
// program goes on at once.
struct KilledHold {
  const char* name;
  const char* killed;  // what the killed peer did
  bool next_writes;    // the next program writes (else it reads)
};

class KilledHoldTest : public ::testing::TestWithParam<KilledHold> {};

TEST_P(KilledHoldTest, TheNextProgramGoesOn) {
  const KilledHold c = GetParam();
  EngineEnv env;
  cMapLockArray table;
  auto victim = TablePeer();
  std::unique_ptr<AsyncPeer> reader;
  if (std::string(c.killed) == "waitingwriter") {
    // The victim waits as a writer behind a reader of another program.
    reader = TablePeer();
    ASSERT_EQ(reader->Ask("tablelockshared 9"), "OK");
    victim->Send("tablelock 9");
    EXPECT_EQ(victim->Receive(kShowsWaiting), "");
  } else {
    ASSERT_EQ(victim->Ask(std::string(c.killed) + " 9"), "OK");
  }
  victim->Kill();
  const uint64_t start = platform::TickCount64();
  EXPECT_TRUE(c.next_writes ? TableLock(table, 1, 9) : TableLockShared(table, 1, 9));
  EXPECT_LT(platform::TickCount64() - start, 5000u) << "the dead program's hold is cleared at once";
  TableUnlock(table, 1, 9);
  if (reader) {
    EXPECT_EQ(reader->Ask("tableunlock 9"), "OK");
  }
  ExpectNobodyHolds(table, 9);
}

INSTANTIATE_TEST_SUITE_P(Holds, KilledHoldTest,
                         ::testing::Values(KilledHold{"SharedHoldThenAWriter", "tablelockshared", true},
                                           KilledHold{"ExclusiveHoldThenAReader", "tablelock", false},
                                           KilledHold{"WaitingWriterThenAReader", "waitingwriter", false}),
                         [](const ::testing::TestParamInfo<KilledHold>& i) { return std::string(i.param.name); });

// The table of the earlier layout (one slot per file, the owners after the
// slots, the marks on the same file) as a program of that layout uses it.
class EarlierLayoutProgram {
 public:
  EarlierLayoutProgram() : map_(-1, 320, "QELVornixsLock", platform::DefaultObjectScope(), true) {
    EXPECT_TRUE(marks_.OpenOn(map_.Memory()));
  }
  int32_t* Word(int index) { return static_cast<int32_t*>(map_.View()) + index; }
  // Holds a slot for `key` as such a program does: its mark, then owner and slot.
  void Hold(int slot, int32_t key) {
    const int64_t mark = marks_.TakeAny(cMapLockArray::kProcessMarkBase, cMapLockArray::kProcessMarks);
    ASSERT_GE(mark, 0);
    *Word(40 + slot - 1) = static_cast<int32_t>(mark - cMapLockArray::kProcessMarkBase + 1);
    *Word(slot - 1) = key;
  }
  // Whether such a program could take a slot now: one free, or one whose
  // holder it finds dead (owner 0: the slot's own mark byte).
  bool CouldTakeASlot() {
    for (int k = 1; k <= 20; ++k) {
      if (*Word(k - 1) == 0) return true;
      if (*Word(40 + k - 1) == 0 && !marks_.HeldElsewhere(static_cast<uint32_t>(k))) return true;
    }
    return false;
  }

 private:
  cFileMap map_;
  platform::LivenessMarks marks_;
};

TEST(SharedLockTable, ProgramsOfTheEarlierLayoutAndOfThisOneNeverMix) {
  EngineEnv env;
  {
    // An earlier program holds a file: a program of this layout refuses the table.
    EarlierLayoutProgram earlier;
    earlier.Hold(1, 77);
    try {
      cMapLockArray table;
      FAIL() << "the table of the earlier layout was taken";
    } catch (const cLockLayoutExcept& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("anderen Version"), std::string::npos) << message;
      EXPECT_NE(message.find("Aufbau 1"), std::string::npos) << message;
    }
  }
  // Once the earlier program has gone, the table is made over; an earlier
  // program that starts now finds no slot it could take.
  cMapLockArray table;
  ASSERT_TRUE(TableLock(table, 1, 77));
  EarlierLayoutProgram late;
  EXPECT_FALSE(late.CouldTakeASlot());
  TableUnlock(table, 1, 77);
  EXPECT_FALSE(late.CouldTakeASlot()) << "not even while nobody holds a file";
  // A second program of this layout joins the table.
  cMapLockArray second;
  EXPECT_TRUE(TableLockShared(second, 1, 5));
  EXPECT_TRUE(TableLockShared(table, 1, 5));
  TableUnlock(second, 1, 5);
  TableUnlock(table, 1, 5);
  // Programs of version 2 (readers under the mutex) use the table: refused.
  int32_t& version = *late.Word(cMapLockArray::kVersionOffset / 4);
  version = 2;
  try {
    cMapLockArray third;
    ADD_FAILURE() << "the table of version 2 was taken";
  } catch (const cLockLayoutExcept& e) {
    EXPECT_NE(std::string(e.what()).find("Aufbau 2"), std::string::npos) << e.what();
  }
  version = static_cast<int32_t>(cMapLockArray::kLayoutVersion);
}

// ---- through the exports ----

class ReadersBesideAWriterTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    WriteDefinition(data(), Definition('I', 64, {{0, 4, kaAlphaNumerisch}, {4, 4, kaAlphaNumerisch}}));
    std::ofstream(mark()) << "00000000";
  }
  std::string data() const { return env_.file("T.DAT"); }
  std::string index() const { return env_.file("T.idx"); }
  std::string lock() const { return env_.file("LOCK.DAT"); }
  std::string mark() const { return env_.file("MARK"); }

  // A program of the test's mode with the file open (made first when
  // `create`).
  std::unique_ptr<AsyncPeer> Program(std::string* ident, bool create = false) {
    auto p = std::make_unique<AsyncPeer>(Helper("record_peer"));
    EXPECT_EQ(p->Ask("silent"), "OK");
    EXPECT_EQ(p->Ask(GetParam() ? "network 1" : "network 0"), "OK");
    EXPECT_EQ(p->Ask("register 1 " + lock()), "0");
    if (create) {
      EXPECT_EQ(p->Ask("create 1 " + data()), "0");
    }
    *ident = p->Ask("open 1 " + data());
    EXPECT_GT(std::stoi(*ident), 0) << *ident;
    return p;
  }

  EngineEnv env_;
};

TEST_P(ReadersBesideAWriterTest, NoReaderAnswersAHalfDoneChangeOrARecordOlderThanAnAcknowledgedOne) {
  // The writer rewrites record "AAAA" over and over, each time with a new
  // key 2 (the change moves an entry in the key 2 tree); three other
  // records stay. Two readers read it and count key 2 all the while.
  std::string w;
  auto writer = Program(&w, true);
  ASSERT_GT(std::stoi(w), 0) << w;
  for (const char* key : {"AAAA", "BBBB", "CCCC", "DDDD"}) ASSERT_EQ(writer->Ask("put 1 " + w + " " + key + " x"), "0");
  ASSERT_EQ(writer->Ask("rewriteloop 1 " + w + " AAAA 1 " + mark()), "0");

  std::string r1, r2;
  auto reader1 = Program(&r1);
  auto reader2 = Program(&r2);
  reader1->Send("readloop 1 " + r1 + " AAAA 2500 " + mark() + " 4");
  reader2->Send("readloop 1 " + r2 + " AAAA 2500 " + mark() + " 4");
  const std::string written = writer->Ask("rewriteloop 1 " + w + " AAAA 400 " + mark(), 60000);
  EXPECT_EQ(written, "0");
  for (AsyncPeer* reader : {reader1.get(), reader2.get()}) {
    const std::string answer = reader->Receive(30000);
    SCOPED_TRACE(answer);
    const size_t space = answer.find(' ');
    ASSERT_NE(space, std::string::npos);
    EXPECT_GT(std::stoi(answer.substr(0, space)), 50) << "the reader got its turns";
    EXPECT_EQ(answer.substr(space + 1, 2), "0 ") << "faults";
  }
  for (auto* p : {writer.get(), reader1.get(), reader2.get()}) EXPECT_EQ(p->Ask("quit 1"), "0");
  IndexReport report = CheckIndexFile(index());
  EXPECT_TRUE(report.ok()) << report.Summary();
}

TEST_P(ReadersBesideAWriterTest, ProgramsOfOneMachineMeetInTheLockTableInBothModes) {
  // This process holds the file's entry in the machine's lock table as a
  // program's transaction would. In network mode too, another program's
  // change waits for it (the byte-range locks alone would let it in), and
  // its read waits while the entry is held alone.
  std::string w;
  auto writer = Program(&w, true);
  ASSERT_GT(std::stoi(w), 0) << w;
  ASSERT_EQ(writer->Ask("put 1 " + w + " AAAA x"), "0");
  platform::MachineObjectScope scope;
  ASSERT_TRUE(platform::SharedFileObjectScope(lock(), &scope));
  platform::FileIdentity file;
  ASSERT_TRUE(platform::GetFileIdentity(index(), &file));
  const int32_t key = TransactionLockKey(file);
  cMapLockArray table("QELVornixsLock", scope);

  ASSERT_TRUE(TableLockShared(table, 1, key));
  writer->Send("put 1 " + w + " BBBB x");
  EXPECT_EQ(writer->Receive(kShowsWaiting), "") << "a change waits for the reader of this machine";
  TableUnlock(table, 1, key);
  EXPECT_EQ(writer->Receive(5000), "0");

  ASSERT_TRUE(TableLock(table, 1, key));
  writer->Send("get 1 " + w + " BBBB");
  EXPECT_EQ(writer->Receive(kShowsWaiting), "") << "a read waits while a change holds the file";
  TableUnlock(table, 1, key);
  EXPECT_EQ(writer->Receive(5000), "0 x");
  EXPECT_EQ(writer->Ask("quit 1"), "0");
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadersBesideAWriterTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Network" : "Local"; });
