// Record locks: the lock file and its ".ALK" slot file byte by byte, locks
// between two tasks of one process and between processes (unlock, task end
// and SIGKILL of the holder), stale entries, and a lock file that exists but
// cannot be used (never re-created).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "engine/cache/cIdxCache.h"
#include "engine/data/DataFile.h"
#include "engine/data/LockFile.h"
#include "engine/io/FileErrors.h"
#include "engine/net/NetworkRecord.h"
#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_checker.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

// Two task numbers in one process; each Task has its own cache and LockFile, so the tasks lock
// against each other like separate users.
constexpr int32_t kTaskA = 71;
constexpr int32_t kTaskB = 72;

// One task's record lock file.
struct Task {
  // lock is built from &cache, so cache must stay declared before lock: members are initialized in
  // declaration order.
  explicit Task(int32_t number) : cache(number), lock(&cache) {}
  int32_t number() const { return cache.Task(); }
  cIdxCache cache;
  LockFile lock;
};

class LockFileTest : public ::testing::Test {
 protected:
  // The network setting is process-wide; tests that switch it on switch it back off.
  void SetUp() override { NetworkRecord::Instance().SetInstalled(false); }
  std::string lock_path() { return env_.file("LOCK.DAT"); }
  std::string alk_path() { return env_.file("LOCK.ALK"); }
  std::unique_ptr<Task> NewTask(int32_t number) {
    auto t = std::make_unique<Task>(number);
    // Init gets the path in the ANSI code page; on failure the message shows the task's pending
    // work error.
    EXPECT_TRUE(t->lock.Init(Utf8ToAnsi(lock_path()))) << TakeWorkError(number);
    return t;
  }
  // The lock file's entries: (key, slot offset).
  std::vector<std::pair<std::string, int32_t>> Entries() {
    // records[0] holds the lock file's entries as key and slot offset pairs; an index file without
    // any record list gives an empty vector.
    IndexReport report = CheckIndexFile(lock_path());
    EXPECT_TRUE(report.ok()) << report.Summary();
    return report.records.empty() ? std::vector<std::pair<std::string, int32_t>>() : report.records[0];
  }
  // A lock key is the file number as 4 little-endian bytes and then the text, padded with spaces
  // to the 240-byte record length; Key(7, "KEY1") is LE32(7), "KEY1" and 232 spaces.
  static std::string Key(int32_t file_no, const std::string& text) {
    std::string key = LE32(file_no) + text;
    key.resize(240, ' ');
    return key;
  }

  EngineEnv env_;
};

}  // namespace

TEST_F(LockFileTest, AMissingLockFileIsCreatedWithTheseBytes) {
  auto a = NewTask(kTaskA);
  ASSERT_TRUE(a->lock.Usable());
  // The names are kept upper-cased; the file is found under any case.
  EXPECT_EQ(a->lock.Name(), AnsiUpperCase(Utf8ToAnsi(lock_path())));
  EXPECT_EQ(a->lock.AlkName(), AnsiUpperCase(Utf8ToAnsi(alk_path())));
  std::string f = qeltest::ReadFileBytes(lock_path());
  // Two blocks of 2048: the header and then the empty root at offset 2048, as the key description
  // below states.
  ASSERT_EQ(f.size(), 4096u) << "header and the empty root";
  EXPECT_EQ(HexDump(f.substr(0, 5)), "FE FD FC FA F8");
  EXPECT_EQ(I32At(f, 13), 240) << "record length";
  EXPECT_EQ(f[17], 1) << "one key";
  EXPECT_EQ(HexDump(f.substr(18, 12)), "00 00 F0 00 08 00 00 04 00 08 00 01")
      << "offset 0, length 240, root 2048, n 4, 2n 8, kind A";
  EXPECT_EQ(HexDump(f.substr(738, 4)), "FF FF FF 7F");
  EXPECT_EQ(I32At(f, 742), 1);
  EXPECT_EQ(f[750], 'I');
  // The .ALK file is made only by the first LockSatz, not by Init.
  EXPECT_FALSE(std::filesystem::exists(alk_path())) << "the slot file comes with the first lock";
  std::vector<std::string> leftovers;
  for (const auto& e : std::filesystem::directory_iterator(env_.dir().path()))
    leftovers.push_back(e.path().filename().string());
  EXPECT_EQ(leftovers, std::vector<std::string>{"LOCK.DAT"}) << "no temporary file is left";
  // The lock file is shared by every user of the data folder: it gets the
  // permissions of any new file there, not the private ones of a temporary.
  const std::string reference = env_.dir().file("reference.dat");
  qeltest::WriteFileBytes(reference, "");
  // Compared with a file just made in the same folder, so the test holds under any umask.
  EXPECT_EQ(std::filesystem::status(lock_path()).permissions(), std::filesystem::status(reference).permissions());
}

TEST_F(LockFileTest, ALockTakesASlotOfTheAlkFileAndAnEntryThatNamesIt) {
  auto a = NewTask(kTaskA);
  ASSERT_TRUE(a->lock.LockSatz(7, "KEY1"));
  ASSERT_TRUE(a->lock.LockSatz(7, "KEY2"));
  ASSERT_TRUE(a->lock.LockSatz(9, "KEY1")) << "another file's record of the same key";
  std::string alk = qeltest::ReadFileBytes(alk_path());
  // Slots are 256 bytes apart and their text starts at byte 1; the third slot is written only up
  // to its text, giving 512 + 1 + 4 = 517 bytes.
  ASSERT_EQ(alk.size(), 512u + 5u);
  EXPECT_EQ(alk.substr(1, 4), "KEY1");
  EXPECT_EQ(alk.substr(257, 4), "KEY2");
  EXPECT_EQ(alk.substr(513, 4), "KEY1");
  // The order of the entries follows the keys, and each names its own slot offset: 0, 256 and 512.
  EXPECT_EQ(Entries(), (std::vector<std::pair<std::string, int32_t>>{
                           {Key(7, "KEY1"), 0}, {Key(7, "KEY2"), 256}, {Key(9, "KEY1"), 512}}));
  ASSERT_TRUE(a->lock.UnLockSatz(7, "KEY2"));
  EXPECT_EQ(Entries().size(), 2u);
  // The second unlock finds no entry, so it fails with kWeNotFound.
  EXPECT_FALSE(a->lock.UnLockSatz(7, "KEY2"));
  EXPECT_EQ(TakeWorkError(kTaskA), kWeNotFound) << "IdxUnlockRec answers -5";
  ASSERT_TRUE(a->lock.LockSatz(7, "KEY3"));
  // KEY3 sorts after KEY1 and takes offset 256, the slot KEY2 freed, instead of a new one at 768.
  EXPECT_EQ(Entries()[1], std::make_pair(Key(7, "KEY3"), 256)) << "the free slot is found again";
  EXPECT_EQ(qeltest::ReadFileBytes(alk_path()).size(), 517u) << "the slot file never grows without need";
}

TEST_F(LockFileTest, TwoTasksOfOneProcessExcludeEachOther) {
  auto a = NewTask(kTaskA);
  auto b = NewTask(kTaskB);
  ASSERT_TRUE(a->lock.LockSatz(7, "REC"));
  EXPECT_FALSE(b->lock.LockSatz(7, "REC"));
  EXPECT_EQ(TakeWorkError(kTaskB), kWeRecordLocked) << "IdxLockRec answers -7";
  // An entry held by another task counts as missing for this task's unlock, so the error is
  // kWeNotFound, not kWeRecordLocked.
  EXPECT_FALSE(b->lock.UnLockSatz(7, "REC")) << "B cannot release A's lock";
  EXPECT_EQ(TakeWorkError(kTaskB), kWeNotFound);
  EXPECT_FALSE(b->lock.LockSatz(7, "REC")) << "A still holds it";
  EXPECT_EQ(TakeWorkError(kTaskB), kWeRecordLocked);
  ASSERT_TRUE(a->lock.UnLockSatz(7, "REC"));
  ASSERT_TRUE(b->lock.LockSatz(7, "REC")) << TakeWorkError(kTaskB);
  EXPECT_FALSE(a->lock.LockSatz(7, "REC"));
  EXPECT_EQ(TakeWorkError(kTaskA), kWeRecordLocked);
  // No UnLockSatz is called: the lock goes away with B's LockFile alone.
  b.reset();  // the task ends: its slot file handle closes
  ASSERT_TRUE(a->lock.LockSatz(7, "REC")) << TakeWorkError(kTaskA);
}

TEST_F(LockFileTest, LocksHoldBetweenProcessesUntilUnlockTaskEndOrDeath) {
  // The same sequence runs without and with the network setting, in this process and in the peer
  // alike.
  for (bool network : {false, true}) {
    NetworkRecord::Instance().SetInstalled(network);
    auto a = NewTask(kTaskA);
    AsyncPeer peer(Helper("lock_peer"));
    ASSERT_EQ(peer.Ask(std::string("network ") + (network ? "1" : "0")), "OK");
    ASSERT_EQ(peer.Ask("init " + lock_path()), "OK");
    ASSERT_EQ(peer.Ask("lock 7 REC"), "OK");
    EXPECT_FALSE(a->lock.LockSatz(7, "REC"));
    EXPECT_EQ(TakeWorkError(kTaskA), kWeRecordLocked);
    EXPECT_EQ(peer.Ask("unlock 7 REC"), "OK");
    ASSERT_TRUE(a->lock.LockSatz(7, "REC")) << TakeWorkError(kTaskA);
    // The peer reports the same refusal as error 26.
    EXPECT_EQ(peer.Ask("lock 7 REC"), "ERR 26");
    ASSERT_TRUE(a->lock.UnLockSatz(7, "REC"));

    EXPECT_EQ(peer.Ask("lock 7 REC"), "OK");
    EXPECT_EQ(peer.Ask("end"), "OK");
    ASSERT_TRUE(a->lock.LockSatz(7, "REC")) << "the task's end released it";
    ASSERT_TRUE(a->lock.UnLockSatz(7, "REC"));

    // After "end" the peer must call init again before it can lock.
    ASSERT_EQ(peer.Ask("init " + lock_path()), "OK");
    EXPECT_EQ(peer.Ask("lock 7 REC"), "OK");
    EXPECT_FALSE(a->lock.LockSatz(7, "REC"));
    EXPECT_EQ(TakeWorkError(kTaskA), kWeRecordLocked);
    peer.Kill();
    ASSERT_TRUE(a->lock.LockSatz(7, "REC")) << "the dead holder's lock is gone";
    ASSERT_TRUE(a->lock.UnLockSatz(7, "REC"));
    a.reset();
    // Both files are removed so the second pass starts from a missing lock file, like the first.
    std::filesystem::remove(lock_path());
    std::filesystem::remove(alk_path());
  }
  NetworkRecord::Instance().SetInstalled(false);
}

TEST_F(LockFileTest, AStaleEntryIsReplacedByAFreshSlot) {
  // A dead holder leaves the entry of REC1 naming slot 0; another key takes
  // slot 0 then; a lock of REC1 finds its entry stale and takes a new slot.
  auto b = NewTask(kTaskB);
  {
    AsyncPeer peer(Helper("lock_peer"));
    ASSERT_EQ(peer.Ask("init " + lock_path()), "OK");
    ASSERT_EQ(peer.Ask("lock 7 REC1"), "OK");
    peer.Kill();
  }
  // B's REC2 takes slot 0 freed by the dead peer, so two entries now name offset 0.
  ASSERT_TRUE(b->lock.LockSatz(7, "REC2"));
  EXPECT_EQ(Entries(), (std::vector<std::pair<std::string, int32_t>>{{Key(7, "REC1"), 0}, {Key(7, "REC2"), 0}}));
  auto a = NewTask(kTaskA);
  // The REC1 entry names a slot that now holds REC2's text, so A treats it as stale and gives REC1
  // the next slot, 256.
  ASSERT_TRUE(a->lock.LockSatz(7, "REC1")) << TakeWorkError(kTaskA);
  EXPECT_EQ(Entries(), (std::vector<std::pair<std::string, int32_t>>{{Key(7, "REC1"), 256}, {Key(7, "REC2"), 0}}));
  // The refreshed REC1 entry now protects A's lock against B.
  EXPECT_FALSE(b->lock.LockSatz(7, "REC1"));
  EXPECT_EQ(TakeWorkError(kTaskB), kWeRecordLocked);
}

TEST_F(LockFileTest, KeyTextsBeyond236BytesAreCutInTheLockKeyAndReported) {
  auto a = NewTask(kTaskA);
  std::string text(240, 'x');
  // 4 bytes of file number and 236 bytes of text fill the 240-byte key, so a 240-byte text is cut
  // to 236 bytes and reported.
  ASSERT_TRUE(a->lock.LockSatz(7, text));
  EXPECT_TRUE(env_.Reported("beim Locken > 236.  L"));
  EXPECT_EQ(Entries()[0].first, LE32(7) + std::string(236, 'x'));
  EXPECT_EQ(qeltest::ReadFileBytes(alk_path()).substr(1), text) << "the slot holds the whole text";
  auto b = NewTask(kTaskB);
  // Texts that agree in their first 236 bytes give the same key, so B is refused although its text
  // differs at the end.
  EXPECT_FALSE(b->lock.LockSatz(7, std::string(236, 'x') + "yyyy")) << "the same 236 bytes: the same lock";
  EXPECT_EQ(TakeWorkError(kTaskB), kWeRecordLocked);
  EXPECT_EQ(Entries()[0].second, 0) << "and the holder's entry stays";
}

TEST_F(LockFileTest, ALockFileThatExistsButCannotBeOpenedIsNeverReplaced) {
  const std::string garbage(4096, 'g');
  qeltest::WriteFileBytes(lock_path(), garbage);
  Task a(kTaskA);
  env_.Clear();
  // The 4096 bytes of 'g' are not a lock file; Init fails and leaves the file as it is.
  EXPECT_FALSE(a.lock.Init(Utf8ToAnsi(lock_path())));
  EXPECT_FALSE(a.lock.Usable());
  EXPECT_EQ(qeltest::ReadFileBytes(lock_path()), garbage) << "whatever it holds stays";
  // Discards Init's error so the next check sees only the error from LockSatz.
  TakeWorkError(kTaskA);
  EXPECT_FALSE(a.lock.LockSatz(7, "REC"));
  EXPECT_EQ(TakeWorkError(kTaskA), kWeLockFileUnusable);
  // MakeNewLockFile is refused as well on an unusable file, and the bytes stay unchanged.
  EXPECT_FALSE(a.lock.MakeNewLockFile());
  EXPECT_EQ(qeltest::ReadFileBytes(lock_path()), garbage);
}

TEST_F(LockFileTest, MakeNewLockFileEmptiesTheLockFile) {
  auto a = NewTask(kTaskA);
  ASSERT_TRUE(a->lock.LockSatz(7, "REC"));
  // Emptying the file drops every entry, A's own included.
  ASSERT_TRUE(a->lock.MakeNewLockFile()) << TakeWorkError(kTaskA);
  EXPECT_TRUE(Entries().empty());
  auto b = NewTask(kTaskB);
  ASSERT_TRUE(b->lock.LockSatz(7, "REC")) << "A's own locks went with its slot file";
}

TEST_F(LockFileTest, ARecordFileLocksItsRecordsUnderItsFileNumberAndKey) {
  const std::string data = env_.file("ADR.DAT");
  // Eight-byte records with a 4-byte alphanumeric key at offset 0, under file number 4711.
  WriteDefinition(data, Definition('I', 8, {{0, 4, kaAlphaNumerisch}}, 4711));
  auto a = NewTask(kTaskA);
  auto b = NewTask(kTaskB);
  DataFile fa(&a->cache, &a->lock), fb(&b->cache, &b->lock);
  ASSERT_TRUE(fa.CreateFromDef(Utf8ToAnsi(data)));
  ASSERT_TRUE(fa.Open(Utf8ToAnsi(data)));
  ASSERT_TRUE(fb.Open(Utf8ToAnsi(data)));
  std::string rec = "AAAA....";
  ASSERT_TRUE(fa.LockRecord(rec.data())) << TakeWorkError(kTaskA);
  // The lock key is the file number and then the record's key field, here "AAAA" of "AAAA....".
  EXPECT_EQ(Entries()[0].first, Key(4711, "AAAA"));
  EXPECT_FALSE(fb.LockRecord(rec.data()));
  EXPECT_EQ(TakeWorkError(kTaskB), kWeRecordLocked);
  ASSERT_TRUE(fa.UnlockRecord(rec.data()));
  ASSERT_TRUE(fb.LockRecord(rec.data()));
  // A DataFile without a LockFile opens, but any record lock fails with kWeLockFileUnusable.
  DataFile none(&a->cache, nullptr);
  ASSERT_TRUE(none.Open(Utf8ToAnsi(data)));
  EXPECT_FALSE(none.LockRecord(rec.data()));
  EXPECT_EQ(TakeWorkError(kTaskA), kWeLockFileUnusable);
}
