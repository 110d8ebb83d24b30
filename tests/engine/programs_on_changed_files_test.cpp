// Programs on one record file whose ground changes between their calls: the
// file is made anew while a program holds it closed for the moment
// (IdxCloseTemp), the engine's machine-wide objects (generation marks, the
// lock table) are removed from /dev/shm (systemd-logind's RemoveIPC), a
// program writes a new file number.
// Each program is a process of its own (helpers/record_peer) in local mode;
// nothing committed may be lost and nobody may read a file that is gone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "engine/cache/cIdxCache.h"
#include "engine/index/IdxFile.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/MulDosFile.h"
#include "engine/keys/KeyHelpers.h"
#include "engine/net/NetworkRecord.h"
#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_checker.h"
#include "tests/engine/support/index_fixture.h"

using namespace enginetest;

namespace {

// One program: a process with one task registered on the folder's lock file.
class Program {
 public:
  Program(const std::string& lock_file, int task, bool network = false)
      : peer_(Helper("record_peer")), task_(std::to_string(task)) {
    EXPECT_EQ(peer_.Ask("silent"), "OK");
    EXPECT_EQ(peer_.Ask(network ? "network 1" : "network 0"), "OK");
    EXPECT_EQ(peer_.Ask("register " + task_ + " " + lock_file), "0");
  }
  ~Program() { peer_.Ask("quit " + task_); }
  // Opens the data file; the ident is what later calls name.
  void Open(const std::string& data_file) {
    const std::string answer = peer_.Ask("open " + task_ + " " + data_file);
    ident_ = answer;
    ASSERT_GT(std::stoi(answer), 0) << answer;
  }
  std::string Create(const std::string& data_file) { return peer_.Ask("create " + task_ + " " + data_file); }
  // A command on the open file ("write", "read", "count", "walk", ...).
  std::string On(const std::string& command, const std::string& args = "") {
    return peer_.Ask(command + " " + task_ + " " + ident_ + (args.empty() ? "" : " " + args));
  }
  void Send(const std::string& command, const std::string& args) {
    peer_.Send(command + " " + task_ + " " + ident_ + " " + args);
  }
  std::string Receive(int timeout_ms) { return peer_.Receive(timeout_ms); }
  std::string CloseTemp() { return peer_.Ask("closetemp " + task_); }
  std::string Close() { return On("close"); }

 private:
  AsyncPeer peer_;
  std::string task_;
  std::string ident_;
};

std::string Key(int i) { return NumberKey(i, 4); }

// How T is made anew while program A holds it closed for the moment.
enum class MadeAnew {
  kInPlace,     // IdxCreate over the file: rebuilt in place, same inode
  kNewInode,    // removed and made anew while the old file lives on
  kReusedInode  // both files removed and made anew until the index file gets the old inode
};

struct MadeAnewRoad {
  const char* name;
  MadeAnew how;
  bool network;
  int b_writes;  // the records program B writes to the new file
};

class ProgramsOnChangedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteDefinition(data(), Definition('I', 16, {{0, 4, kaAlphaNumerisch}, {4, 4, kaAlphaNumerisch}}));
  }
  std::string folder() const { return env_.dir().path(); }
  std::string data() const { return env_.file("T.DAT"); }
  std::string index() const { return env_.file("T.idx"); }
  std::string lock() const { return env_.file("LOCK.DAT"); }
  std::unique_ptr<Program> NewProgram(int task, bool network = false) {
    return std::make_unique<Program>(lock(), task, network);
  }

  // Program 1 makes T afresh, opens it and writes keys 1..keys.
  std::unique_ptr<Program> FirstProgramOnNewFile(int keys, bool network) {
    RemoveFileAndItsObjects(index());
    RemoveFileAndItsObjects(data());
    std::unique_ptr<Program> p = NewProgram(1, network);
    EXPECT_EQ(p->Create(data()), "0");
    p->Open(data());
    WriteKeys(*p, 1, keys);
    return p;
  }

  // Writes keys from..to through the program; each must answer 0.
  static void WriteKeys(Program& p, int from, int to) {
    for (int i = from; i <= to; ++i) ASSERT_EQ(p.On("write", Key(i)), "0") << Key(i);
  }

  // A program that never saw the file before finds exactly `count` records,
  // by both keys, from `first` to `last`, and the index is whole.
  void ExpectFileHolds(int count, int first, int last) {
    {
      std::unique_ptr<Program> fresh = NewProgram(90);
      fresh->Open(data());
      EXPECT_EQ(fresh->On("count"), std::to_string(count));
      const std::string walk = std::to_string(count) + " " + Key(first) + ".." + Key(last);
      EXPECT_EQ(fresh->On("walk", "1"), walk);
      EXPECT_EQ(fresh->On("walk", "2"), walk);
      EXPECT_EQ(fresh->Close(), "0");
    }
    IndexReport report = CheckIndexFile(index());
    EXPECT_TRUE(report.ok()) << report.Summary();
  }

  // Each program closes the file (answering 0) and ends; then a fresh
  // program finds what ExpectFileHolds names.
  void EndAndExpectFileHolds(std::initializer_list<std::unique_ptr<Program>*> programs, int count, int first,
                             int last) {
    for (std::unique_ptr<Program>* p : programs) EXPECT_EQ((*p)->Close(), "0");
    for (std::unique_ptr<Program>* p : programs) p->reset();
    ExpectFileHolds(count, first, last);
  }

  // The holder holds the file (an exclusive hold: its slot of the lock
  // table); the writer's write must wait until the hold ends.
  static void ExpectWriteWaitsForHold(Program& holder, Program& writer, int key) {
    ASSERT_EQ(holder.On("hold"), "-1") << "held";
    writer.Send("write", Key(key));
    const std::string early = writer.Receive(1500);
    EXPECT_EQ(early, "") << "a write while the other program holds the file";
    ASSERT_EQ(holder.On("release"), "0");
    if (early.empty()) {
      EXPECT_EQ(writer.Receive(20000), "0") << "the write after the hold";
    }
  }

  bool FollowsTheFileMadeAnew(const MadeAnewRoad& road);

  static ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  EngineEnv env_;
};

// ---- a file made anew while a program holds it closed for the moment ----

// Program A works on T (20 records) and closes it for the moment; T is made
// anew and program B writes records to the new file (or none). A's next
// calls must see the new file, as a first open would, and A's write must
// land in it. False (and nothing checked) when the file system did not
// give the old inode out again.
bool ProgramsOnChangedFilesTest::FollowsTheFileMadeAnew(const MadeAnewRoad& road) {
  SCOPED_TRACE(road.name);
  std::unique_ptr<Program> a = FirstProgramOnNewFile(20, road.network);
  EXPECT_EQ(a->On("count"), "20");
  EXPECT_EQ(a->On("read", Key(7)), "0");  // the leaves are in A's cache
  EXPECT_EQ(a->CloseTemp(), "0");

  const ino_t old_inode = Inode(index());
  const std::string kept = folder() + "/old.idx";
  if (road.how == MadeAnew::kNewInode) {
    // The old file stays alive under another name, so the new one cannot
    // get its inode.
    std::filesystem::create_hard_link(index(), kept);
    std::filesystem::remove(index());
    std::filesystem::remove(data());
  }
  {
    std::unique_ptr<Program> b = NewProgram(2, road.network);
    if (road.how == MadeAnew::kReusedInode) {
      // The file system gives a freed inode out again (ext4: at once, or
      // after a few rounds; tmpfs never).
      for (int round = 0; round < 100 && (round == 0 || Inode(index()) != old_inode); ++round) {
        std::filesystem::remove(index());
        std::filesystem::remove(data());
        EXPECT_EQ(b->Create(data()), "0");
      }
      if (Inode(index()) != old_inode) return false;
    } else {
      EXPECT_EQ(b->Create(data()), "0");
    }
    b->Open(data());
    WriteKeys(*b, 101, 100 + road.b_writes);
    EXPECT_EQ(b->Close(), "0");
  }
  if (road.how == MadeAnew::kNewInode) {
    EXPECT_NE(Inode(index()), old_inode) << "the road this case is about";
  } else {
    EXPECT_EQ(Inode(index()), old_inode) << "the road this case is about";
  }

  EXPECT_EQ(a->On("count"), std::to_string(road.b_writes)) << "the new file's records, not the old file's";
  if (road.b_writes > 0) {
    EXPECT_EQ(a->On("read", Key(101)), "0") << "a record of the new file";
  }
  EXPECT_EQ(a->On("read", Key(7)), "-5") << "a record of the old file";
  EXPECT_EQ(a->On("write", Key(103)), "0");
  const int first = road.b_writes > 0 ? 101 : 103;
  EXPECT_EQ(a->On("walk", "2"), std::to_string(road.b_writes + 1) + " " + Key(first) + ".." + Key(103));
  EndAndExpectFileHolds({&a}, road.b_writes + 1, first, 103);
  std::filesystem::remove(kept);
  return true;
}

TEST_F(ProgramsOnChangedFilesTest, AProgramThatClosedItsFileForTheMomentSeesTheFileMadeAnewInItsPlace) {
  for (const MadeAnewRoad& road : {MadeAnewRoad{"made anew in place (same inode)", MadeAnew::kInPlace, false, 2},
                                   MadeAnewRoad{"made anew as another inode", MadeAnew::kNewInode, false, 2},
                                   MadeAnewRoad{"network mode, made anew in place", MadeAnew::kInPlace, true, 2},
                                   MadeAnewRoad{"network mode, made anew as another inode", MadeAnew::kNewInode,
                                                true, 2}})
    EXPECT_TRUE(FollowsTheFileMadeAnew(road));
}

// The same file removed and made anew on its old inode, and nothing written
// to it: neither the name's inode nor a counter step tells A; the header
// does (its counter went back).
TEST_F(ProgramsOnChangedFilesTest, AProgramThatClosedItsFileForTheMomentSeesItMadeAnewOnItsOldInodeUnwritten) {
  for (const MadeAnewRoad& road :
       {MadeAnewRoad{"removed and made anew on the same inode, nothing written", MadeAnew::kReusedInode, false, 0},
        MadeAnewRoad{"network mode, the same", MadeAnew::kReusedInode, true, 0}}) {
    if (!FollowsTheFileMadeAnew(road)) GTEST_SKIP() << "the test folder's file system gives no inode out again";
  }
}

// Programs A and B set their own file number (500); A locks a record and
// stands in the order of key 1; it closes T for the moment and program B writes a record
// (an ordinary change, which moves the file's times). A keeps its number,
// its lock and its place, and sees B's record.
TEST_F(ProgramsOnChangedFilesTest, AProgramThatClosedItsFileForTheMomentKeepsItsNumberLockAndPlaceAfterAnothersWrite) {
  for (const bool network : {false, true}) {
    SCOPED_TRACE(network ? "network mode" : "local mode");
    std::unique_ptr<Program> a = FirstProgramOnNewFile(3, network);
    std::unique_ptr<Program> b = NewProgram(2, network);
    b->Open(data());
    // Record locks name the file by its number: both use the same.
    ASSERT_EQ(b->On("setfileno", "500"), "0");
    ASSERT_EQ(a->On("setfileno", "500"), "0");
    ASSERT_EQ(a->On("lock", Key(1)), "0");
    ASSERT_EQ(a->On("start", "1 " + Key(1)), "0");
    ASSERT_EQ(a->On("next"), "0 " + Key(1));
    ASSERT_EQ(a->CloseTemp(), "0");

    ASSERT_EQ(b->On("write", Key(5)), "0");
    EXPECT_EQ(b->On("lock", Key(1)), "-7") << "A's lock";

    EXPECT_EQ(a->On("fileno"), "500") << "the number A set";
    EXPECT_EQ(a->On("next"), "0 " + Key(2)) << "A's place in the order of key 1";
    EXPECT_EQ(a->On("read", Key(5)), "0") << "B's record";
    EXPECT_EQ(a->On("unlock", Key(1)), "0") << "the lock A holds";
    EXPECT_EQ(b->On("lock", Key(1)), "0") << "A's lock is gone";
    EXPECT_EQ(b->On("unlock", Key(1)), "0");
    EndAndExpectFileHolds({&a, &b}, 4, 1, 5);
  }
}

// Program A opens T of 100-byte records and closes it for the moment; T is
// replaced by a T of 300-byte records (renamed over it, as the patcher
// does, or made anew in place by IdxCreate). A's calls on that opening must
// not write past its 100-byte buffer nor take bytes from behind it: they
// are refused until A opens the file again.
TEST_F(ProgramsOnChangedFilesTest, AProgramWhoseFileWasReplacedByOneOfAnotherRecordLengthIsRefusedUntilItOpensItAgain) {
  struct Road {
    const char* name;
    bool renamed;
    bool network;
  };
  const auto layout = [](int32_t rec_len) {
    return Definition('I', rec_len, {{0, 4, kaAlphaNumerisch}, {4, 4, kaAlphaNumerisch}});
  };
  for (const Road road : {Road{"renamed over it", true, false}, Road{"made anew in place", false, false},
                          Road{"network mode, renamed over it", true, true},
                          Road{"network mode, made anew in place", false, true}}) {
    SCOPED_TRACE(road.name);
    std::filesystem::remove(index());
    std::filesystem::remove(data());
    WriteDefinition(data(), layout(100));
    std::unique_ptr<Program> a = NewProgram(1, road.network);
    ASSERT_EQ(a->Create(data()), "0");
    a->Open(data());
    ASSERT_EQ(a->On("guarded", "write " + Key(1) + " 100"), "0 kept");
    ASSERT_EQ(a->On("guarded", "read " + Key(1) + " 100"), "0 kept");
    ASSERT_EQ(a->CloseTemp(), "0");

    {
      std::unique_ptr<Program> b = NewProgram(2, road.network);
      const std::string side = folder() + "/new";
      std::filesystem::create_directories(side);
      const std::string made = road.renamed ? side + "/T.DAT" : data();
      WriteDefinition(made, layout(300));
      ASSERT_EQ(b->Create(made), "0");
      b->Open(made);
      ASSERT_EQ(b->On("guarded", "write " + Key(1) + " 300"), "0 kept");
      ASSERT_EQ(b->On("guarded", "write " + Key(2) + " 300"), "0 kept");
      ASSERT_EQ(b->Close(), "0");
      if (road.renamed) {
        std::filesystem::rename(side + "/T.idx", index());
        std::filesystem::rename(side + "/T.DAT", data());
      }
      WriteDefinition(data(), layout(300));
    }
    const auto size_before = std::filesystem::file_size(data());
    EXPECT_EQ(a->On("guarded", "read " + Key(1) + " 100"), "-3 kept") << "refused, nothing written past the buffer";
    EXPECT_EQ(a->On("guarded", "write " + Key(3) + " 100"), "-3 kept") << "refused";
    EXPECT_EQ(a->On("count"), "-3");
    EXPECT_EQ(std::filesystem::file_size(data()), size_before) << "nothing written";
    EXPECT_EQ(a->Close(), "0");
    a->Open(data());
    EXPECT_EQ(a->On("reclen"), "300");
    EXPECT_EQ(a->On("guarded", "read " + Key(1) + " 300"), "0 kept") << "opened again";
    EXPECT_EQ(a->On("guarded", "write " + Key(3) + " 300"), "0 kept");
    EndAndExpectFileHolds({&a}, 3, 1, 3);
  }
}

// ---- a file renamed over while a program has it open ----

// A restore by rename while program A has the file open: A's handles stay
// on the old files, which no longer have a name. A's next write is refused
// (-3, nothing written into the unnamed file, where nobody would find it);
// opened again, A writes into the restored file. Also when the old files
// were removed instead.
TEST_F(ProgramsOnChangedFilesTest, AWriteIntoAFileRenamedOverIsRefusedUntilTheProgramOpensItAgain) {
  struct Road {
    const char* name;
    bool network;
    bool restored;  // false: the files removed (and made anew empty by B)
  };
  for (const Road road : {Road{"local mode, restored", false, true}, Road{"network mode, restored", true, true},
                          Road{"local mode, removed", false, false}, Road{"network mode, removed", true, false}}) {
    SCOPED_TRACE(road.name);
    std::unique_ptr<Program> a = FirstProgramOnNewFile(5, road.network);
    const std::string backup = folder() + "/backup";
    std::filesystem::create_directories(backup);
    std::filesystem::copy_file(data(), backup + "/T.DAT", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(index(), backup + "/T.idx", std::filesystem::copy_options::overwrite_existing);
    WriteKeys(*a, 6, 8);
    int expected = 5;
    if (road.restored) {
      std::filesystem::rename(backup + "/T.idx", index());
      std::filesystem::rename(backup + "/T.DAT", data());
    } else {
      std::filesystem::remove(index());
      std::filesystem::remove(data());
      std::unique_ptr<Program> b = NewProgram(2, road.network);
      ASSERT_EQ(b->Create(data()), "0");
      expected = 0;
    }
    EXPECT_EQ(a->On("write", Key(9)), "-3") << "refused: the file A has open lost its name";
    EXPECT_EQ(a->On("delete", Key(2)), "-3");
    EXPECT_EQ(a->Close(), "0");
    a->Open(data());
    EXPECT_EQ(a->On("count"), std::to_string(expected)) << "opened again: the file of the name";
    EXPECT_EQ(a->On("write", Key(9)), "0");
    if (road.restored) {
      EndAndExpectFileHolds({&a}, 6, 1, 9);
    } else {
      EndAndExpectFileHolds({&a}, 1, 9, 9);
    }
  }
}

// A handle closed for the moment and opened again on the file as it was
// costs no more than the open: the task keeps its cache and its mark.
TEST(ReopenedIndexFileTest, AHandleOpenedAgainOnTheUnchangedFileKeepsWhatTheTaskKnew) {
  constexpr int32_t kTask = 61;
  EngineEnv env;
  NetworkRecord::Instance().SetInstalled(false);
  const std::string path = env.file("KEEP.IDX");
  ASSERT_TRUE(CreateIndex(path, {{0, 10, kaAlphaNumerisch}}));
  cIdxCache cache{kTask};
  IdxFile f(&cache);
  ASSERT_TRUE(f.Open(path));
  {
    IdxTransaction t(f, true);
    ASSERT_TRUE(f.Insert(1, NumberKey(1), 100));
  }
  const uint64_t reads = f.Identity()->FCounterReads;
  const uint64_t reloads = f.Identity()->FReloads;
  ASSERT_GT(MulCloseIdleHandles(kTask), 0);
  ASSERT_FALSE(MulHandleIsOpen(f.FileVar()));
  {
    IdxTransaction t(f, false);
    ASSERT_TRUE(t.Ok());
    EXPECT_EQ(f.FindKey(1, NumberKey(1)), 100);
  }
  EXPECT_TRUE(MulHandleIsOpen(f.FileVar()));
  EXPECT_EQ(f.Identity()->FCounterReads, reads) << "the counter is not read";
  EXPECT_EQ(f.Identity()->FReloads, reloads) << "nothing is dropped";
  f.Close();
}

// ---- the machine-wide objects removed while programs run ----

// Program A works on T and keeps the objects it mapped; they are removed;
// program C writes three records on new objects; A must see them and lose
// none with its own write.
TEST_F(ProgramsOnChangedFilesTest, ObjectsRemovedFromSharedMemoryBetweenCallsLoseNothing) {
  env_.UseFallBackFolder();
  struct Removal {
    const char* name;
    bool everything;
  };
  for (const Removal removal :
       {Removal{"the index file's generation mark", false}, Removal{"every object of both files", true}}) {
    SCOPED_TRACE(removal.name);
    std::unique_ptr<Program> a = FirstProgramOnNewFile(2, false);
    ASSERT_EQ(a->On("read", Key(1)), "0");  // A's generation is current, its cache holds the file

    const std::string mark = GenerationMarkPath(index());
    ASSERT_TRUE(std::filesystem::exists(mark)) << mark;
    if (removal.everything) RemoveMachineObjectsOfFiles(folder());
    else std::filesystem::remove(mark);
    ASSERT_FALSE(std::filesystem::exists(mark));

    std::unique_ptr<Program> c = NewProgram(2);
    c->Open(data());
    WriteKeys(*c, 3, 5);
    for (int i = 3; i <= 5; ++i) EXPECT_EQ(a->On("read", Key(i)), "0") << Key(i) << " written by C";
    EXPECT_EQ(a->On("write", Key(6)), "0");
    EXPECT_EQ(c->On("read", Key(6)), "0") << "written by A";
    EndAndExpectFileHolds({&a, &c}, 6, 1, 6);
  }
}

// Programs A and C work on T, A's cache holds it; C writes, so A's mark
// moves after A's last look. Every object of the folder is removed; program
// B starts on new ones. A's write, which reads the counter anyway since its
// mark moved, must step the mark every program meets now, not the removed
// one: B's write after it must see it, and a fresh program all six records.
TEST_F(ProgramsOnChangedFilesTest, AWriteAfterTheObjectsWereRemovedStepsTheMarkOfItsName) {
  env_.UseFallBackFolder();
  std::unique_ptr<Program> a = FirstProgramOnNewFile(3, false);
  std::unique_ptr<Program> c = NewProgram(3);
  c->Open(data());
  ASSERT_EQ(a->On("read", Key(1)), "0");
  ASSERT_EQ(c->On("write", Key(4)), "0");

  RemoveMachineObjectsOfFiles(folder());
  ASSERT_FALSE(std::filesystem::exists(GenerationMarkPath(index())));
  std::unique_ptr<Program> b = NewProgram(2);
  b->Open(data());
  ASSERT_EQ(b->On("count"), "4");  // B's cache holds T, B's generation is current
  EXPECT_EQ(a->On("write", Key(5)), "0");
  EXPECT_EQ(b->On("write", Key(6)), "0");
  EXPECT_EQ(b->On("read", Key(5)), "0") << "written by A before";
  EXPECT_EQ(a->On("count"), "6");
  EndAndExpectFileHolds({&a, &b, &c}, 6, 1, 6);
}

// Programs A and B work on T, A inside an exclusive hold (a slot of the lock
// table); every object of the folder is removed from /dev/shm. A finishes
// its hold on the old table; program C starts and makes a new table. Every
// transaction of an old program and one of C must exclude each other again:
// each one's write waits while the other holds the file.
TEST_F(ProgramsOnChangedFilesTest, OldAndNewProgramsExcludeEachOtherAfterTheLockTableWasRemoved) {
  env_.UseFallBackFolder();
  std::unique_ptr<Program> a = FirstProgramOnNewFile(2, false);
  std::unique_ptr<Program> b = NewProgram(2);
  b->Open(data());
  ASSERT_EQ(b->On("read", Key(1)), "0");
  ASSERT_EQ(a->On("hold"), "-1");

  const std::string table = LockTablePath(lock());
  ASSERT_TRUE(std::filesystem::exists(table)) << table;
  RemoveMachineObjectsOfFiles(folder());
  ASSERT_FALSE(std::filesystem::exists(table));
  EXPECT_EQ(a->On("write", Key(3)), "0") << "inside the hold, on the old table";
  ASSERT_EQ(a->On("release"), "0");

  std::unique_ptr<Program> c = NewProgram(3);
  c->Open(data());
  EXPECT_EQ(c->On("read", Key(3)), "0");
  ASSERT_TRUE(std::filesystem::exists(table)) << "made anew by C";

  ExpectWriteWaitsForHold(*c, *a, 4);
  ExpectWriteWaitsForHold(*a, *c, 5);
  ExpectWriteWaitsForHold(*b, *c, 6);
  EndAndExpectFileHolds({&a, &b, &c}, 6, 1, 6);
}

// ---- a new file number ----

TEST_F(ProgramsOnChangedFilesTest, TransactionsStillExcludeEachOtherAfterAProgramWroteANewFileNumber) {
  std::unique_ptr<Program> p = NewProgram(1);
  std::unique_ptr<Program> q = NewProgram(2);
  ASSERT_EQ(p->Create(data()), "0");
  p->Open(data());
  q->Open(data());
  ASSERT_EQ(p->On("newfileno", "9"), "0");
  ASSERT_EQ(p->On("fileno"), "9");
  ExpectWriteWaitsForHold(*p, *q, 1);
  ExpectWriteWaitsForHold(*q, *p, 2);
  EndAndExpectFileHolds({&p, &q}, 2, 1, 2);
}

}  // namespace
