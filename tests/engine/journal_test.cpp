// A writer killed in the middle of a change: the next program puts the file
// back from the journal beside the index (or finishes a re-creation), in
// both lock modes, whatever moment of the change the kill hit, also while
// the writer is still dying; a modify flag without a journal of its change
// keeps report 107, and a damaged journal, or one planted by a user who may
// write the folder but not the files, is refused whole and leaves the file
// as it is. A change whose put-back fails is never answered from, and
// nothing is written over it.
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/text/codec.h"
#include "engine/base/KillPoints.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/cache/cIdxCache.h"
#include "engine/check/RecordFileCheck.h"
#include "engine/data/DataFile.h"
#include "engine/data/LockFile.h"
#include "engine/index/IdxFormat.h"
#include "engine/io/FileErrors.h"
#include "engine/net/NetworkRecord.h"
#include "platform/codec/checksum.h"
#include "platform/file.h"
#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_checker.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/site_user.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

constexpr int32_t kTask = 93;
constexpr int32_t kPeerTask = 7;

// The test files: kind I, 16 bytes, key 1 at 0 (4 bytes), key 2 at 4 (2);
// kind V, 20 bytes, key 1 at 4, key 2 at 8 (after the prefix).
std::string FixRec(const std::string& data) { return Record(16, {{0, data}}); }
std::string VarRec(const std::string& data) { return VarRecord(20, data); }

struct ModeGuard {
  explicit ModeGuard(bool network) { NetworkRecord::Instance().SetInstalled(network); }
  ~ModeGuard() { NetworkRecord::Instance().SetInstalled(false); }
};

class JournalTest : public ::testing::TestWithParam<bool> {
 protected:
  bool Network() const { return GetParam(); }
  std::string data() { return env_.file("ART.DAT"); }
  std::string index() { return env_.file("ART.idx"); }
  std::string journal() { return env_.file("ART.JNL"); }

  void Make(char kind) {
    const bool variable = kind == 'V';
    WriteDefinition(data(), variable ? Definition('V', 20, {{4, 4, kaAlphaNumerisch}, {8, 2, kaAlphaNumerisch}})
                                     : Definition(kind, 16, {{0, 4, kaAlphaNumerisch}, {4, 2, kaAlphaNumerisch}}));
    DataFile maker(&cache_, nullptr);
    ASSERT_TRUE(maker.CreateFromDef(Utf8ToAnsi(data()))) << TakeWorkError(kTask);
    variable_ = variable;
  }
  std::string Rec(const std::string& d) { return variable_ ? VarRec(d) : FixRec(d); }
  std::unique_ptr<DataFile> Open() {
    auto f = std::make_unique<DataFile>(&cache_, nullptr);
    EXPECT_TRUE(f->Open(Utf8ToAnsi(data()))) << TakeWorkError(kTask);
    return f;
  }
  // Runs the commands in this process (a setup of the file).
  void Apply(const std::vector<std::string>& commands) {
    auto f = Open();
    for (const std::string& c : commands) {
      const std::string op = c.substr(0, c.find(' '));
      if (op == "writemany") {
        int first = 0, n = 0;
        std::sscanf(c.c_str(), "writemany %d %d", &first, &n);
        for (int i = first; i < first + n; ++i) {
          std::string rec = Rec(Numbered(i));
          ASSERT_TRUE(f->Write(rec.data(), nullptr)) << i << ": " << TakeWorkError(kTask);
        }
        continue;
      }
      std::string rec = Rec(c.substr(c.find(' ') + 1));
      bool ok = op == "write" ? f->Write(rec.data(), nullptr)
                : op == "delete" ? f->Delete(rec.data())
                                 : f->ReWrite(rec.data(), false, nullptr);
      ASSERT_TRUE(ok) << c << ": " << TakeWorkError(kTask);
    }
  }
  // A peer program that works on the file.
  std::unique_ptr<AsyncPeer> Peer() {
    auto peer = std::make_unique<AsyncPeer>(Helper("task_peer"));
    EXPECT_EQ(peer->Ask("silent"), "OK");
    EXPECT_EQ(peer->Ask(std::string("network ") + (Network() ? "1" : "0")), "OK");
    EXPECT_EQ(peer->Ask("register " + std::to_string(kPeerTask) + " " + env_.file("LOCK.DAT")), "OK 0");
    EXPECT_EQ(peer->Ask("open " + std::to_string(kPeerTask) + " " + data()), "OK");
    return peer;
  }
  // The peer dies at the n-th time its change reaches the point.
  void KilledAt(AsyncPeer& peer, const std::string& point, int n, const std::string& command) {
    ASSERT_EQ(peer.Ask("dieat " + std::to_string(kPeerTask) + " " + point + " " + std::to_string(n)), "OK");
    EXPECT_EQ(peer.Ask(command), "") << "the peer died at " << point << " " << n;
    peer.Kill();
  }
  // The data of record i of "writemany" (as the peer makes them).
  static std::string Numbered(int i) {
    char d[16];
    std::snprintf(d, sizeof d, "%04d%02d", i, i % 7);
    return d;
  }
  std::string Files() { return qeltest::ReadFileBytes(data()) + "|" + qeltest::ReadFileBytes(index()); }
  // Both files as they were (the first difference named, not dumped).
  ::testing::AssertionResult Unchanged(const std::string& before) {
    const std::string now = Files();
    if (now == before) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < now.size() && at < before.size() && now[at] == before[at]) ++at;
    return ::testing::AssertionFailure() << "the files differ from byte " << at << " on (" << before.size() << " bytes before, "
                                         << now.size() << " now; data and index joined by '|')";
  }
  // Reads the record of the key data: its stored data, "" when missing.
  std::string Stored(DataFile& f, const std::string& d) {
    std::string rec = Rec(d);
    if (!f.Read(rec.data(), nullptr)) {
      EXPECT_EQ(TakeWorkError(kTask), kWeNotFound) << d;
      return "";
    }
    return variable_ ? rec.substr(4, static_cast<size_t>(U16At(rec, 0)) - 4) : rec;
  }
  void ExpectSound() {
    IndexReport report = CheckIndexFile(index());
    EXPECT_TRUE(report.ok()) << report.Summary();
  }

  EngineEnv env_;
  cIdxCache cache_{kTask};
  bool variable_ = false;
};

struct KillCase {
  const char* what;
  char kind;
  std::vector<std::string> setup;  // run in this process first
  std::string command;             // the peer's change (task added)
  const char* point;
  int n;
  // What the file holds after the next program's transaction: "before"
  // (the change absent) or the record data (key and content) that the
  // change made, or "" for a record it deleted.
  std::string after;
  std::string key;  // the record to read (its key data)
};

const std::vector<std::string> kThree = {"write AAAA11", "write BBBB22", "write CCCC33"};
const std::vector<std::string> kFreed = {"write AAAA11", "write BBBB22", "write CCCC33", "delete BBBB22"};
// A full root leaf of key 1: the next insert splits it (two pages appended).
const std::vector<std::string> kFullLeaf = {"writemany 0 126"};
// Split leaves: a change writes pages that are not next to each other.
const std::vector<std::string> kSplitLeaves = {"writemany 0 200"};

std::vector<KillCase> Cases() {
  return {
      {"append, journal written", 'I', kThree, "write DDDD44", "journal written", 1, "before", "DDDD"},
      {"append, flag set", 'I', kThree, "write DDDD44", "flag set", 1, "before", "DDDD"},
      {"append, record written", 'I', kThree, "write DDDD44", "record written", 1, "before", "DDDD"},
      // Pages next to each other go in one write (all of a small file's).
      {"append, pages written", 'I', kThree, "write DDDD44", "page written", 1, "before", "DDDD"},
      {"append, second page write", 'I', kSplitLeaves, "write 020000", "page written", 2, "before", "0200"},
      {"append, header written", 'I', kThree, "write DDDD44", "header written", 1, "DDDD44", "DDDD"},
      {"freed slot, record written", 'I', kFreed, "write DDDD44", "record written", 1, "before", "DDDD"},
      {"freed slot, pages written", 'I', kFreed, "write DDDD44", "page written", 1, "before", "DDDD"},
      {"rewrite, new key 2, record written", 'I', kThree, "rewrite AAAA77", "record written", 1, "before", "AAAA"},
      {"rewrite, new key 2, page written", 'I', kThree, "rewrite AAAA77", "page written", 1, "before", "AAAA"},
      {"rewrite in place, flag set", 'I', kThree, "rewrite AAAA11xyz", "flag set", 1, "before", "AAAA"},
      {"rewrite in place, record written", 'I', kThree, "rewrite AAAA11xyz", "record written", 1, "before", "AAAA"},
      {"key change, page written", 'I', kThree, "changekey 1 ZZZZ AAAA11", "page written", 1, "before", "AAAA"},
      {"delete, record written", 'I', kThree, "delete CCCC33", "record written", 1, "before", "CCCC"},
      {"delete, pages written", 'I', kThree, "delete CCCC33", "page written", 1, "before", "CCCC"},
      {"delete, second page write", 'I', kSplitLeaves, "delete 010003", "page written", 2, "before", "0100"},
      {"delete, header written", 'I', kThree, "delete CCCC33", "header written", 1, "", "CCCC"},
      {"moved record, appended", 'V', kThree, "rewrite AAAA11longer", "moved record appended", 1, "before", "AAAA"},
      {"moved record, old slot cleared", 'V', kThree, "rewrite AAAA11longer", "record written", 2, "before", "AAAA"},
      {"moved record, page written", 'V', kThree, "rewrite AAAA11longer", "page written", 1, "before", "AAAA"},
      {"split, pages appended", 'I', kFullLeaf, "write 012600", "flag set", 1, "before", "0126"},
      {"split, journal grown", 'I', kFullLeaf, "write 012600", "journal grown", 1, "before", "0126"},
      {"split, page written", 'I', kFullLeaf, "write 012600", "page written", 2, "before", "0126"},
  };
}

class KilledChangeTest : public JournalTest {
 protected:
  // Makes the case's file afresh, keeps its bytes in *before and has a peer
  // killed at the case's point inside its change.
  void KillInsideTheChange(const KillCase& c, std::string* before) {
    std::filesystem::remove(data());
    std::filesystem::remove(index());
    std::filesystem::remove(journal());
    ASSERT_NO_FATAL_FAILURE(Make(c.kind));
    ASSERT_NO_FATAL_FAILURE(Apply(c.setup));
    *before = Files();
    auto peer = Peer();
    KilledAt(*peer, c.point, c.n, c.command.substr(0, c.command.find(' ')) + " " + std::to_string(kPeerTask) +
                                       c.command.substr(c.command.find(' ')));
  }
};

TEST_P(KilledChangeTest, TheNextProgramFindsTheChangeWholeOrAbsentAndGoesOn) {
  ModeGuard mode(Network());
  for (const KillCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    std::string before;
    ASSERT_NO_FATAL_FAILURE(KillInsideTheChange(c, &before));
    // The flag follows the journal; a change that ended wrote it clear.
    const bool flagged = c.after == "before" && std::string(c.point) != "journal written";
    EXPECT_EQ(qeltest::ReadFileBytes(index())[idx::kModifyFlagOffset], flagged ? 1 : 0);
    auto f = Open();
    // A read is the next transaction: it puts the change back first.
    const std::string key = c.key + (c.after.size() > 4 ? c.after.substr(4) : "");
    const std::string got = Stored(*f, key);
    if (c.after == "before") {
      EXPECT_TRUE(Unchanged(before)) << "both files exactly as before the change";
    } else if (c.after.empty()) {
      EXPECT_EQ(got, "") << "the deleted record";
    } else {
      EXPECT_EQ(got.substr(0, c.after.size()), c.after) << "the change whole";
    }
    EXPECT_EQ(qeltest::ReadFileBytes(index())[idx::kModifyFlagOffset], 0);
    ExpectSound();
    // The file takes changes again.
    std::string rec = Rec("EEEE55");
    EXPECT_TRUE(f->Write(rec.data(), nullptr)) << TakeWorkError(kTask);
    EXPECT_EQ(Stored(*f, "EEEE"), variable_ ? "EEEE55" : FixRec("EEEE55"));
    f.reset();
    ExpectSound();
  }
}

// The next program is a fresh one that only reads, through the exports:
// its first read, whatever kind, puts the change back (the flag clear
// before it ever writes). The data file's size is such a read too: it
// answers the size from before the change, not the half-done one.
TEST_P(KilledChangeTest, AFreshProgramsFirstReadPutsTheChangeBack) {
  ModeGuard mode(Network());
  for (const char* read : {"read", "count", "walk", "filesize"}) {
    for (const KillCase& c : Cases()) {
      if (c.after != "before" || std::string(c.point) == "journal written") continue;
      SCOPED_TRACE(std::string(read) + ", " + c.what);
      std::string before;
      ASSERT_NO_FATAL_FAILURE(KillInsideTheChange(c, &before));
      ASSERT_EQ(qeltest::ReadFileBytes(index())[idx::kModifyFlagOffset], 1);
      AsyncPeer fresh(Helper("record_peer"));
      ASSERT_EQ(fresh.Ask("silent"), "OK");
      ASSERT_EQ(fresh.Ask(std::string("network ") + (Network() ? "1" : "0")), "OK");
      ASSERT_EQ(fresh.Ask("register 9 " + env_.file("LOCK.DAT")), "0");
      const std::string file = fresh.Ask("open 9 " + data());
      ASSERT_GT(std::stoi(file), 0) << file;
      const std::string args = std::string(read) == "read" ? " " + c.key : std::string(read) == "walk" ? " 1" : "";
      const std::string answer = fresh.Ask(std::string(read) + " 9 " + file + args);
      EXPECT_EQ(qeltest::ReadFileBytes(index())[idx::kModifyFlagOffset], 0) << "put back by the read";
      if (std::string(read) == "filesize") {
        EXPECT_EQ(answer, std::to_string(before.find('|'))) << "the data file's size before the change";
      }
      EXPECT_TRUE(Unchanged(before));
      fresh.Ask("quit 9");
    }
  }
}

// A program that may only read the files (they lie on a read-only mount for
// it, so the engine opens them for reading only) cannot put a killed change
// back: it writes nothing, answers nothing from the half-done files (-100,
// and one message that says why), and reads again once a program that may
// write them has put the change back.
TEST_P(KilledChangeTest, AProgramThatMayOnlyReadAnswersNothingOfAKilledChange) {
  if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
    GTEST_SKIP() << "needs root and unshare for a read-only mount of the files";
  ModeGuard mode(Network());
  ASSERT_NO_FATAL_FAILURE(Make('I'));
  ASSERT_NO_FATAL_FAILURE(Apply(kThree));
  const std::string before = Files();
  {
    // Killed once the record is rewritten in place, before the index is:
    // the data file holds the half-done record.
    auto peer = Peer();
    KilledAt(*peer, "record written", 1, "rewrite " + std::to_string(kPeerTask) + " AAAA11xyz");
  }
  ASSERT_EQ(qeltest::ReadFileBytes(index())[idx::kModifyFlagOffset], 1);
  const std::string killed = Files();
  auto quoted = [](const std::string& s) { return "'" + s + "'"; };
  const std::string mounts = "mount --bind -o ro " + quoted(data()) + " " + quoted(data()) + " && mount --bind -o ro " +
                             quoted(index()) + " " + quoted(index()) + " && exec " + quoted(Helper("record_peer"));
  qeltest::PeerProcess reader("/usr/bin/unshare", {"--mount", "--propagation", "private", "sh", "-c", mounts});
  ASSERT_EQ(reader.Ask(std::string("network ") + (Network() ? "1" : "0")), "OK");
  ASSERT_EQ(reader.Ask("register 9 " + env_.file("LOCK.DAT")), "0");
  const std::string file = reader.Ask("open 9 " + data());
  ASSERT_GT(std::atoi(file.c_str()), 0) << file;
  EXPECT_EQ(reader.Ask("get 9 " + file + " AAAA"), "-100 -") << "not the half-done record";
  EXPECT_EQ(reader.Ask("count 9 " + file), "-100") << "no count of the half-done files";
  const std::string message = reader.Ask("message");
  EXPECT_NE(message.find("nur lesen"), std::string::npos) << message;
  EXPECT_EQ(message.find(" | "), std::string::npos) << "said once: " << message;
  EXPECT_TRUE(Unchanged(killed)) << "nothing written";
  // Its opening for reading keeps writers out while it lasts.
  ASSERT_EQ(reader.Ask("close 9 " + file), "0");
  {
    // A program that may write the files puts the change back.
    auto f = Open();
    EXPECT_EQ(Stored(*f, "AAAA"), FixRec("AAAA11"));
  }
  EXPECT_TRUE(Unchanged(before));
  const std::string again = reader.Ask("open 9 " + data());
  ASSERT_GT(std::atoi(again.c_str()), 0) << again;
  EXPECT_EQ(reader.Ask("get 9 " + again + " AAAA"), "0 .") << "the record as before the change";
  EXPECT_EQ(reader.Ask("count 9 " + again), "3");
  reader.Ask("quit 9");
}

// A re-creation empties the data file: it cannot be undone, so the next
// program finishes it.
TEST_P(KilledChangeTest, AReCreationKilledHalfWayIsFinished) {
  ModeGuard mode(Network());
  for (const char* point : {"journal written", "data file emptied", "file re-created"}) {
    SCOPED_TRACE(point);
    std::filesystem::remove(data());
    std::filesystem::remove(index());
    ASSERT_NO_FATAL_FAILURE(Make('I'));
    ASSERT_NO_FATAL_FAILURE(Apply(kFullLeaf));
    const std::string before = Files();
    {
      auto peer = Peer();
      KilledAt(*peer, point, 1, "recreate " + std::to_string(kPeerTask));
    }
    auto f = Open();
    const int32_t count = f->GetRecCount();
    if (std::string(point) == "journal written") {
      EXPECT_TRUE(Unchanged(before)) << "nothing of it had begun";
    } else {
      EXPECT_EQ(count, 0) << "the file made anew";
      EXPECT_EQ(qeltest::ReadFileBytes(data()), "");
    }
    ExpectSound();
    std::string rec = Rec("EEEE55");
    EXPECT_TRUE(f->Write(rec.data(), nullptr)) << TakeWorkError(kTask);
    f.reset();
    ExpectSound();
  }
}

// Inside an exclusive hold the cache writes changed pages back early; a
// kill loses the changes since the hold began (or last gave others a turn)
// as a group, never a part of them.
TEST_P(KilledChangeTest, AHoldKilledAfterItsPagesWentEarlyLosesItsGroupWhole) {
  ModeGuard mode(Network());
  ASSERT_NO_FATAL_FAILURE(Make('I'));
  ASSERT_NO_FATAL_FAILURE(Apply({"writemany 0 40"}));
  {
    auto peer = Peer();
    // A slow clock: the hold never gives others a turn meanwhile.
    ASSERT_EQ(peer->Ask("scale 1000"), "OK");
    const std::string task = std::to_string(kPeerTask);
    ASSERT_EQ(peer->Ask("hold " + task + " 1"), "OK");
    ASSERT_EQ(peer->Ask("writemany " + task + " 40 60"), "OK");
    ASSERT_EQ(peer->Ask("hold " + task + " 0"), "OK") << "this group is committed";
    ASSERT_EQ(peer->Ask("hold " + task + " 1"), "OK");
    KilledAt(*peer, "page written", 3, "writemany " + task + " 100 3000");
  }
  auto f = Open();
  EXPECT_EQ(f->GetRecCount(), 100);
  EXPECT_EQ(Stored(*f, Numbered(99)), FixRec(Numbered(99)));
  EXPECT_EQ(Stored(*f, Numbered(100)), "");
  ExpectSound();
  EXPECT_EQ(qeltest::ReadFileBytes(data()).size(), 100u * 16) << "the data file cut back";
}

// The same kill, seen by a program that knew the file before the hold: its
// next call learns the file again from what the hold left (the flag the
// killed group set), not from what it last knew, and puts the group back.
TEST_P(KilledChangeTest, AProgramThatKnewTheFileFindsTheKilledGroupPutBack) {
  ModeGuard mode(Network());
  ASSERT_NO_FATAL_FAILURE(Make('I'));
  ASSERT_NO_FATAL_FAILURE(Apply({"writemany 0 40"}));
  auto known = Open();
  EXPECT_EQ(Stored(*known, Numbered(39)), FixRec(Numbered(39)));
  {
    auto peer = Peer();
    ASSERT_EQ(peer->Ask("scale 1000"), "OK");
    const std::string task = std::to_string(kPeerTask);
    ASSERT_EQ(peer->Ask("hold " + task + " 1"), "OK");
    ASSERT_EQ(peer->Ask("writemany " + task + " 40 60"), "OK");
    ASSERT_EQ(peer->Ask("hold " + task + " 0"), "OK");
    ASSERT_EQ(peer->Ask("hold " + task + " 1"), "OK");
    KilledAt(*peer, "page written", 3, "writemany " + task + " 100 3000");
  }
  EXPECT_EQ(known->GetRecCount(), 100);
  EXPECT_EQ(Stored(*known, Numbered(99)), FixRec(Numbered(99)));
  EXPECT_EQ(Stored(*known, Numbered(100)), "");
  known.reset();
  ExpectSound();
  EXPECT_EQ(qeltest::ReadFileBytes(data()).size(), 100u * 16) << "the data file cut back";
}

INSTANTIATE_TEST_SUITE_P(Modes, KilledChangeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Network" : "Local"; });

// ---- a writer still dying while the next one starts ----

// Whether the process is stopped (its state in /proc), awaited up to 2 s.
bool Stopped(pid_t pid) {
  for (int i = 0; i < 2000; ++i) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = stat.rfind(')');
    if (end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T') return true;
    ::usleep(1000);
  }
  return false;
}

class DyingWriterTest : public JournalTest {};

// A writer stops itself inside its change (holding its lock, its flag set or
// not yet), the next program starts and waits for the file, and the writer
// is killed while it waits (the test does not wait for it to be gone). The
// next program's write answers 0 on top of the killed change put back: the
// flag is clear afterwards, the killed change absent, the new record there,
// and every key agrees with the records. Each point of a change, fifty
// rounds in each lock mode.
TEST_P(DyingWriterTest, TheNextWriteAnsweredZeroLeavesTheFlagClearAndTheKilledChangePutBack) {
  ModeGuard mode(Network());
  struct Stop {
    const char* point;
    const char* change;  // the dying writer's (task 7)
    const char* key;     // the record it changes
    const char* after;   // that record's data afterwards ("": absent)
  };
  const Stop stops[] = {
      {"journal written", "write 7 DDDD44", "DDDD", ""},     {"flag set", "write 7 DDDD44", "DDDD", ""},
      {"record written", "write 7 DDDD44", "DDDD", ""},      {"page written", "delete 7 BBBB22", "BBBB", "BBBB22"},
      {"record written", "rewrite 7 CCCC99", "CCCC", "CCCC33"}, {"header written", "write 7 DDDD44", "DDDD", "DDDD44"},
  };
  constexpr int kRounds = 50;
  int whole = 0;
  for (int round = 0; round < kRounds; ++round) {
    const Stop& stop = stops[static_cast<size_t>(round) % std::size(stops)];
    // Every other round the next program had the file open before.
    const bool opened_before = round % 2 == 1;
    SCOPED_TRACE(std::string(stop.point) + ", " + stop.change + ", round " + std::to_string(round));
    for (const std::string& f : {data(), index(), journal()}) std::filesystem::remove(f);
    ASSERT_NO_FATAL_FAILURE(Make('I'));
    ASSERT_NO_FATAL_FAILURE(Apply(kThree));
    auto next = std::make_unique<AsyncPeer>(Helper("task_peer"));
    ASSERT_EQ(next->Ask("silent"), "OK");
    ASSERT_EQ(next->Ask(std::string("network ") + (Network() ? "1" : "0")), "OK");
    ASSERT_EQ(next->Ask("register 8 " + env_.file("LOCK.DAT")), "OK 0");
    if (opened_before) {
      ASSERT_EQ(next->Ask("open 8 " + data()), "OK");
    }
    auto dying = Peer();
    ASSERT_EQ(dying->Ask(std::string("stopat 7 ") + stop.point + " 1"), "OK");
    dying->Send(stop.change);
    ASSERT_TRUE(Stopped(dying->pid()));
    if (!opened_before) next->Send("open 8 " + data());
    next->Send("write 8 EEEE55");
    ::kill(dying->pid(), SIGKILL);
    if (!opened_before) {
      EXPECT_EQ(next->Receive(), "OK") << "opened";
    }
    EXPECT_EQ(next->Receive(), "OK") << "the next program's write";
    EXPECT_EQ(qeltest::ReadFileBytes(index())[idx::kModifyFlagOffset], 0) << "the flag clear after it";
    dying->Kill();
    next.reset();
    auto f = Open();
    EXPECT_EQ(Stored(*f, stop.key), *stop.after == '\0' ? "" : FixRec(stop.after)) << "the killed change whole or absent";
    EXPECT_EQ(Stored(*f, "EEEE"), FixRec("EEEE55"));
    f.reset();
    const idxcheck::RecordFileReport check = idxcheck::CheckRecordFile(data(), index());
    EXPECT_TRUE(check.Whole()) << "keys and records agree";
    if (::testing::Test::HasFailure()) break;
    ++whole;
  }
  EXPECT_EQ(whole, kRounds);
}

// The same, but the next program cannot put the killed change back when it
// comes (its journal is away for the moment): its call fails, and it writes
// nothing over the change, not even the header that ends its own
// transaction (a header written with the flag cleared would make the change
// look finished and its journal no longer the file's). Once the journal is
// back, the next program puts the change back.
TEST_P(DyingWriterTest, ACallThatCannotPutTheKilledChangeBackWritesNothingOverIt) {
  ModeGuard mode(Network());
  struct Stop {
    const char* point;
    const char* change;  // the dying writer's (task 7)
    const char* key;     // the record it changes
    const char* after;   // that record's data once put back ("": absent)
  };
  const Stop stops[] = {
      {"flag set", "write 7 DDDD44", "DDDD", ""},
      {"record written", "rewrite 7 CCCC99", "CCCC", "CCCC33"},
      {"page written", "delete 7 BBBB22", "BBBB", "BBBB22"},
  };
  const std::string away = journal() + ".away";
  for (const Stop& stop : stops) {
    SCOPED_TRACE(std::string(stop.point) + ", " + stop.change);
    for (const std::string& f : {data(), index(), journal(), away}) std::filesystem::remove(f);
    ASSERT_NO_FATAL_FAILURE(Make('I'));
    ASSERT_NO_FATAL_FAILURE(Apply(kThree));
    const std::string before = Files();
    auto next = std::make_unique<AsyncPeer>(Helper("task_peer"));
    ASSERT_EQ(next->Ask("silent"), "OK");
    ASSERT_EQ(next->Ask(std::string("network ") + (Network() ? "1" : "0")), "OK");
    ASSERT_EQ(next->Ask("register 8 " + env_.file("LOCK.DAT")), "OK 0");
    ASSERT_EQ(next->Ask("open 8 " + data()), "OK");
    auto dying = Peer();
    ASSERT_EQ(dying->Ask(std::string("stopat 7 ") + stop.point + " 1"), "OK");
    dying->Send(stop.change);
    ASSERT_TRUE(Stopped(dying->pid()));
    const std::string stopped = Files();
    std::filesystem::rename(journal(), away);
    // A call that fails before it changes anything: its transaction's end
    // still steps the counter and would write the header.
    next->Send("delete 8 ZZZZ99");
    ::kill(dying->pid(), SIGKILL);
    EXPECT_NE(next->Receive(), "OK") << "no such record";
    EXPECT_EQ(qeltest::ReadFileBytes(index())[idx::kModifyFlagOffset], 1) << "the killed change's flag stays";
    EXPECT_TRUE(Unchanged(stopped)) << "nothing written over the killed change";
    dying->Kill();
    next.reset();
    std::filesystem::rename(away, journal());
    auto f = Open();
    EXPECT_EQ(Stored(*f, stop.key), *stop.after == '\0' ? "" : FixRec(stop.after)) << "put back";
    f.reset();
    EXPECT_TRUE(Unchanged(before)) << "the files as before the killed change";
    const idxcheck::RecordFileReport check = idxcheck::CheckRecordFile(data(), index());
    EXPECT_TRUE(check.Whole()) << "keys and records agree";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, DyingWriterTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Network" : "Local"; });

// ---- the writes of a change ----

// Counts the points a change passes (each a write to a file) while it lives.
class CountedPoints {
 public:
  CountedPoints() {
    Counts().clear();
    engine_kill_points::SetHook(&Count);
  }
  ~CountedPoints() { engine_kill_points::SetHook(nullptr); }
  int operator[](const std::string& point) const { return Counts()[point]; }

 private:
  static std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
  }
  static void Count(const char* point) { ++Counts()[point]; }
};

class WritesOfAChangeTest : public JournalTest {};

// An insert into a small file changes the root pages of both keys, which
// lie next to each other: one write for both, between the flag and the
// header (pages that lie apart: the kill cases on split leaves above).
TEST_P(WritesOfAChangeTest, PagesNextToEachOtherGoInOneWrite) {
  ModeGuard mode(Network());
  ASSERT_NO_FATAL_FAILURE(Make('I'));
  ASSERT_NO_FATAL_FAILURE(Apply(kThree));
  auto f = Open();
  {
    CountedPoints points;
    std::string rec = Rec("DDDD44");
    ASSERT_TRUE(f->Write(rec.data(), nullptr)) << TakeWorkError(kTask);
    EXPECT_EQ(points["journal written"], 1);
    EXPECT_EQ(points["flag set"], 1);
    EXPECT_EQ(points["record written"], 1);
    EXPECT_EQ(points["page written"], 1) << "the two roots in one write";
    EXPECT_EQ(points["header written"], 1);
  }
  EXPECT_EQ(Stored(*f, "DDDD"), FixRec("DDDD44"));
  f.reset();
  ExpectSound();
}

INSTANTIATE_TEST_SUITE_P(Modes, WritesOfAChangeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Network" : "Local"; });

// ---- a change that could not be put back ----

// Another handle's shared lock on the index file from byte 2004 on (beside
// the header lock of network mode), or from its first page on: every write
// of the engine into the rest of the header and into the pages, or into the
// pages only, fails while it is held (the probe for other handles' locks is
// made for the engine's handles too meanwhile).
class IndexWritesFail {
 public:
  void Start(const std::string& index, uint64_t from = 2004) {
    platform::ForceMandatoryLockCheckForTests(true);
    handle_ = platform::CreateFile(index, platform::kGenericRead | platform::kGenericWrite,
                                   platform::kFileShareRead | platform::kFileShareWrite, platform::kOpenExisting,
                                   platform::kFileAttributeNormal);
    EXPECT_NE(handle_, platform::kInvalidFileHandle);
    EXPECT_TRUE(platform::LockFile(handle_, from, uint64_t{1} << 40, false));
  }
  void Stop() {
    if (handle_ != platform::kInvalidFileHandle) platform::CloseHandle(handle_);
    handle_ = platform::kInvalidFileHandle;
    platform::ForceMandatoryLockCheckForTests(false);
  }
  ~IndexWritesFail() { Stop(); }

 private:
  platform::FileHandle handle_ = platform::kInvalidFileHandle;
};

class FailedPutBackTest : public JournalTest {
 protected:
  // The index's writes fail from the change's first page write on (its
  // header, then the put-back of its own journal).
  static void FailFromPageWrite(const char* point) {
    if (std::string(point) == "page written" && !failing_->empty()) {
      writes_fail_->Start(*failing_, from_);
      failing_->clear();
    }
  }
  static void FailPagesFromRecordWrite(const char* point) {
    if (std::string(point) == "record written" && !failing_->empty()) {
      writes_fail_->Start(*failing_, idx::kPageSize);
      failing_->clear();
    }
  }
  static inline uint64_t from_ = 2004;
  static std::string* failing_;
  static IndexWritesFail* writes_fail_;
};
std::string* FailedPutBackTest::failing_ = nullptr;
IndexWritesFail* FailedPutBackTest::writes_fail_ = nullptr;

// An append whose header write fails, and whose put-back fails too, is
// answered as failed; then writes work again. The program that was told so
// answers nothing from the pages of that change: the next call puts the
// change back (or is refused with report 107 while it cannot), and the file
// counts what it held before.
TEST_P(FailedPutBackTest, TheProgramNeverAnswersFromAChangeItReportedAsFailed) {
  ModeGuard mode(Network());
  ASSERT_NO_FATAL_FAILURE(Make('I'));
  ASSERT_NO_FATAL_FAILURE(Apply({"writemany 0 50"}));
  const std::string before = Files();
  auto f = Open();
  ASSERT_EQ(f->GetRecCount(), 50);
  std::string target = index();
  IndexWritesFail writes_fail;
  failing_ = &target;
  writes_fail_ = &writes_fail;
  engine_kill_points::SetHook(&FailFromPageWrite);
  std::string rec = Rec(Numbered(50));
  EXPECT_FALSE(f->Write(rec.data(), nullptr)) << "the append failed";
  TakeWorkError(kTask);
  engine_kill_points::SetHook(nullptr);
  EXPECT_EQ(qeltest::ReadFileBytes(index())[idx::kModifyFlagOffset], 1) << "left in the file, flag set";
  // While the writes still fail, nothing is answered from that change.
  env_.Clear();
  std::string probe = Rec(Numbered(50).substr(0, 4));
  EXPECT_FALSE(f->Read(probe.data(), nullptr)) << "the record of the failed append";
  TakeWorkError(kTask);
  EXPECT_NE(f->GetRecCount(), 51);
  EXPECT_TRUE(env_.Reported("Bitte reorganisieren")) << "report 107";
  // Writes work again: the next call puts the change back.
  writes_fail.Stop();
  EXPECT_EQ(f->GetRecCount(), 50);
  EXPECT_EQ(Stored(*f, Numbered(50).substr(0, 4)), "");
  EXPECT_TRUE(Unchanged(before)) << "the file as before the append";
  rec = Rec(Numbered(51));
  EXPECT_TRUE(f->Write(rec.data(), nullptr)) << TakeWorkError(kTask);
  EXPECT_EQ(f->GetRecCount(), 51);
  f.reset();
  ExpectSound();
  failing_ = nullptr;
  writes_fail_ = nullptr;
}

// An append whose pages cannot be written is put back at its end (the
// data file cut back); the next append goes where the data file now ends,
// not where the failed one had made it end.
TEST_P(FailedPutBackTest, AnAppendPutBackAtItsEndLeavesNoGapForTheNext) {
  ModeGuard mode(Network());
  ASSERT_NO_FATAL_FAILURE(Make('I'));
  ASSERT_NO_FATAL_FAILURE(Apply({"writemany 0 50"}));
  auto f = Open();
  ASSERT_EQ(f->GetRecCount(), 50);
  std::string target = index();
  IndexWritesFail writes_fail;
  failing_ = &target;
  writes_fail_ = &writes_fail;
  engine_kill_points::SetHook(&FailPagesFromRecordWrite);
  std::string rec = Rec(Numbered(50));
  EXPECT_FALSE(f->Write(rec.data(), nullptr)) << "the append failed";
  TakeWorkError(kTask);
  engine_kill_points::SetHook(nullptr);
  writes_fail.Stop();
  EXPECT_EQ(qeltest::ReadFileBytes(index())[idx::kModifyFlagOffset], 0) << "put back at once";
  EXPECT_EQ(qeltest::ReadFileBytes(data()).size(), 50u * 16);
  rec = Rec(Numbered(51));
  int32_t position = -1;
  EXPECT_TRUE(f->Write(rec.data(), &position)) << TakeWorkError(kTask);
  EXPECT_EQ(position, 50 * 16);
  EXPECT_EQ(qeltest::ReadFileBytes(data()).size(), 51u * 16) << "no gap in the data file";
  f.reset();
  ExpectSound();
  failing_ = nullptr;
  writes_fail_ = nullptr;
}

// A writer killed in its change leaves the flag set; the next program cannot
// put the change back for the moment (its writes into the pages fail). Its
// own calls then fail, and none of them writes the header over that change
// (a header written over it would no longer be the journal's, and the change
// could never be put back): once writes work again, the next program puts
// it back.
TEST_P(FailedPutBackTest, NothingIsWrittenOverAChangeNotPutBack) {
  ModeGuard mode(Network());
  ASSERT_NO_FATAL_FAILURE(Make('I'));
  ASSERT_NO_FATAL_FAILURE(Apply(kThree));
  const std::string before = Files();
  {
    auto peer = Peer();
    KilledAt(*peer, "page written", 1, "write " + std::to_string(kPeerTask) + " DDDD44");
  }
  const std::string killed = Files();
  ASSERT_EQ(qeltest::ReadFileBytes(index())[idx::kModifyFlagOffset], 1);
  {
    IndexWritesFail writes_fail;
    writes_fail.Start(index(), idx::kPageSize);
    auto f = Open();
    // Calls that fail before they change anything, and one that would.
    for (const char* op : {"delete", "rewrite", "write"}) {
      SCOPED_TRACE(op);
      std::string rec = Rec(std::string(op) == "write" ? "EEEE55" : "ZZZZ99");
      const bool ok = std::string(op) == "delete"    ? f->Delete(rec.data())
                      : std::string(op) == "rewrite" ? f->ReWrite(rec.data(), false, nullptr)
                                                     : f->Write(rec.data(), nullptr);
      EXPECT_FALSE(ok);
      TakeWorkError(kTask);
      EXPECT_TRUE(Unchanged(killed)) << "nothing written over the change";
    }
    f.reset();
  }
  auto f = Open();
  EXPECT_EQ(Stored(*f, "DDDD"), "") << "put back once writes work again";
  EXPECT_TRUE(Unchanged(before));
  std::string rec = Rec("EEEE55");
  EXPECT_TRUE(f->Write(rec.data(), nullptr)) << TakeWorkError(kTask);
  f.reset();
  ExpectSound();
}

INSTANTIATE_TEST_SUITE_P(Modes, FailedPutBackTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Network" : "Local"; });

// ---- journals that are refused ----

class RefusedJournalTest : public JournalTest {
 protected:
  // A change of the peer killed right after it set the flag: a sound
  // journal of it lies beside the file.
  void KilledAfterFlag() {
    ASSERT_NO_FATAL_FAILURE(Make('I'));
    ASSERT_NO_FATAL_FAILURE(Apply(kThree));
    auto peer = Peer();
    KilledAt(*peer, "record written", 1, "write " + std::to_string(kPeerTask) + " DDDD44");
  }
  void SetFlag(const std::string& path) {
    std::string bytes = qeltest::ReadFileBytes(path);
    bytes[idx::kModifyFlagOffset] = 1;
    qeltest::WriteFileBytes(path, bytes);
  }
  // A change (of another task, which knows nothing of the file yet) is
  // refused with report 107 and leaves both files as they are.
  void ExpectRefused() {
    const std::string before = Files();
    env_.Clear();
    cIdxCache cache(kTask + 1);
    DataFile f(&cache, nullptr);
    ASSERT_TRUE(f.Open(Utf8ToAnsi(data()))) << TakeWorkError(kTask + 1);
    std::string rec = Rec("EEEE55");
    EXPECT_FALSE(f.Write(rec.data(), nullptr));
    TakeWorkError(kTask + 1);
    EXPECT_TRUE(env_.Reported("Bitte reorganisieren")) << "report 107";
    f.Close();
    EXPECT_TRUE(Unchanged(before));
  }
};

TEST_P(RefusedJournalTest, AFlagWithoutAJournalOfItsChangeKeepsReportOneHundredSeven) {
  ModeGuard mode(Network());
  ASSERT_NO_FATAL_FAILURE(Make('I'));
  ASSERT_NO_FATAL_FAILURE(Apply(kThree));
  EXPECT_FALSE(std::filesystem::exists(journal())) << "a file nobody has open keeps no journal";
  // The flag set as a peer engine that keeps no journal leaves it.
  SetFlag(index());
  ExpectRefused();
  // The same beside the stale journal of the last change (a program that
  // still has the file open keeps it).
  std::string bytes = qeltest::ReadFileBytes(index());
  bytes[idx::kModifyFlagOffset] = 0;
  qeltest::WriteFileBytes(index(), bytes);
  auto f = Open();
  std::string rec = Rec("DDDD44");
  ASSERT_TRUE(f->Write(rec.data(), nullptr));
  ASSERT_TRUE(std::filesystem::exists(journal()));
  SetFlag(index());
  ExpectRefused();
  f.reset();
  EXPECT_TRUE(std::filesystem::exists(journal())) << "not removed while the flag is set";
}

// The journal lives while a program that wrote through it has the file
// open, or while a change is left to put back; the last one to close the
// file removes it, and a program never removes one another keeps open.
TEST_P(RefusedJournalTest, AFileNotInUseKeepsNoJournal) {
  ModeGuard mode(Network());
  ASSERT_NO_FATAL_FAILURE(Make('I'));
  ASSERT_NO_FATAL_FAILURE(Apply(kThree));
  EXPECT_FALSE(std::filesystem::exists(journal()));
  auto peer = Peer();
  ASSERT_EQ(peer->Ask("write " + std::to_string(kPeerTask) + " DDDD44"), "OK");
  ASSERT_TRUE(std::filesystem::exists(journal())) << "the peer keeps the file open";
  ASSERT_NO_FATAL_FAILURE(Apply({"write EEEE55"}));
  EXPECT_TRUE(std::filesystem::exists(journal())) << "not removed from under the peer";
  peer.reset();  // ends: its file closes
  EXPECT_FALSE(std::filesystem::exists(journal())) << "the last program to close removed it";
  auto f = Open();
  EXPECT_EQ(Stored(*f, "DDDD"), FixRec("DDDD44"));
  EXPECT_EQ(Stored(*f, "EEEE"), FixRec("EEEE55"));
  f.reset();
  ExpectSound();
}

TEST_P(RefusedJournalTest, ADamagedJournalIsRefusedWholeAndTheFileLeftAsItIs) {
  ModeGuard mode(Network());
  struct Damage {
    const char* what;
    void (*apply)(std::string& bytes);
  };
  const Damage damages[] = {
      {"a byte of the body", [](std::string& b) { b[b.size() - 100] ^= 0x20; }},
      {"a byte of the head", [](std::string& b) { b[9] ^= 0x01; }},
      {"cut short", [](std::string& b) { b.resize(b.size() - 1); }},
      {"only the head", [](std::string& b) { b.resize(64); }},
      {"empty", [](std::string& b) { b.clear(); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::filesystem::remove(data());
    std::filesystem::remove(index());
    ASSERT_NO_FATAL_FAILURE(KilledAfterFlag());
    std::string bytes = qeltest::ReadFileBytes(journal());
    d.apply(bytes);
    qeltest::WriteFileBytes(journal(), bytes);
    ExpectRefused();
  }
}

// The head's hash guards every field of the head: a field changed to a
// value the other checks would take (a data file cut shorter, an index cut
// to other pages) with the hash left as it was is refused as any other
// damage, and so is the hash itself changed.
TEST_P(RefusedJournalTest, AHeadWithAFieldChangedButItsHashLeftIsRefused) {
  ModeGuard mode(Network());
  struct Row {
    const char* field;
    size_t at;
    size_t size;
    // The new value from the old one (little-endian, `size` bytes).
    uint64_t (*change)(uint64_t old);
    bool split;  // the change killed in a split, after pages were appended
  };
  const Row rows[] = {
      {"magic", 0, 8, [](uint64_t v) { return v ^ 0x0100; }, false},
      {"body length", 8, 4, [](uint64_t v) { return v + 1; }, false},
      {"number of entries", 12, 4, [](uint64_t v) { return v + 1; }, false},
      {"body hash", 16, 8, [](uint64_t v) { return v ^ 1; }, false},
      {"index size, other pages cut", 24, 4, [](uint64_t v) { return v + 2048; }, true},
      {"data size, the data file cut shorter", 28, 4, [](uint64_t v) { return v - 32; }, false},
      {"generation counter", 32, 8, [](uint64_t v) { return v ^ 1; }, false},
      {"header hash", 40, 8, [](uint64_t v) { return v ^ 1; }, false},
      {"zero field", 48, 8, [](uint64_t v) { return v | 1; }, false},
      {"the head's hash itself", 56, 8, [](uint64_t v) { return v ^ 1; }, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.field);
    std::filesystem::remove(data());
    std::filesystem::remove(index());
    if (r.split) {
      ASSERT_NO_FATAL_FAILURE(Make('I'));
      ASSERT_NO_FATAL_FAILURE(Apply(kFullLeaf));
      auto peer = Peer();
      KilledAt(*peer, "page written", 2, "write " + std::to_string(kPeerTask) + " 012600");
    } else {
      ASSERT_NO_FATAL_FAILURE(KilledAfterFlag());
    }
    std::string bytes = qeltest::ReadFileBytes(journal());
    ASSERT_GE(bytes.size(), 64u);
    uint64_t old = 0;
    for (size_t i = 0; i < r.size; ++i) old |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[r.at + i])) << (8 * i);
    const uint64_t now = r.change(old);
    for (size_t i = 0; i < r.size; ++i) bytes[r.at + i] = static_cast<char>(now >> (8 * i));
    qeltest::WriteFileBytes(journal(), bytes);
    ExpectRefused();
  }
}

TEST_P(RefusedJournalTest, AJournalOfAnotherFileOrBehindALinkIsRefused) {
  ModeGuard mode(Network());
  ASSERT_NO_FATAL_FAILURE(KilledAfterFlag());
  const std::string sound = qeltest::ReadFileBytes(journal());
  // Another state of the same file: the header no longer the journal's.
  {
    const std::string kept = Files();
    std::string index_bytes = qeltest::ReadFileBytes(index());
    index_bytes[idx::kFileVersOffset] ^= 1;
    qeltest::WriteFileBytes(index(), index_bytes);
    ExpectRefused();
    qeltest::WriteFileBytes(index(), kept.substr(kept.find('|') + 1));
  }
  // The sound journal reached through a link.
  const std::string elsewhere = env_.file("elsewhere.bin");
  qeltest::WriteFileBytes(elsewhere, sound);
  std::filesystem::remove(journal());
  std::filesystem::create_symlink(elsewhere, journal());
  ExpectRefused();
  EXPECT_EQ(qeltest::ReadFileBytes(elsewhere), sound);
  // As a plain file again, it puts the change back.
  std::filesystem::remove(journal());
  qeltest::WriteFileBytes(journal(), sound);
  auto f = Open();
  EXPECT_EQ(Stored(*f, "DDDD"), "");
  std::string rec = Rec("EEEE55");
  EXPECT_TRUE(f->Write(rec.data(), nullptr)) << TakeWorkError(kTask);
}

// The writer never writes through what someone planted under the journal's
// name: a link, or a file with a second name, is replaced by a file of its own.
TEST_P(RefusedJournalTest, AWriterReplacesWhatWasPlantedUnderTheJournalsName) {
  ModeGuard mode(Network());
  ASSERT_NO_FATAL_FAILURE(Make('I'));
  const std::string victim = env_.file("victim.txt");
  for (bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "a second name" : "a link");
    qeltest::WriteFileBytes(victim, "keep me");
    std::filesystem::remove(journal());
    if (hard) std::filesystem::create_hard_link(victim, journal());
    else std::filesystem::create_symlink(victim, journal());
    auto f = Open();
    std::string rec = Rec(hard ? "BBBB22" : "AAAA11");
    ASSERT_TRUE(f->Write(rec.data(), nullptr)) << TakeWorkError(kTask);
    EXPECT_EQ(qeltest::ReadFileBytes(victim), "keep me");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(journal())));
    EXPECT_EQ(std::filesystem::hard_link_count(journal()), 1u);
    EXPECT_EQ(std::filesystem::hard_link_count(victim), 1u);
    f.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, RefusedJournalTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Network" : "Local"; });

// ---- journals planted by a user who may write the folder, not the files ----

constexpr uid_t kPlanter = 41561;
constexpr gid_t kFolderGroup = 41570;
// The installation's user: root's programs take its rights in the folder.
constexpr uid_t kSiteOwner = 41562;

// A journal as engine/index/IdxJournal.h describes it, for the index header
// as the file holds it now: what anyone who may read the files can make
// (the hashes are no secret). Entries: (kind, position, bytes).
std::string JournalFor(const std::string& index_bytes, int32_t data_size,
                       const std::vector<std::tuple<uint8_t, int32_t, std::string>>& entries) {
  auto put64 = [](std::string& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  std::string body;
  for (const auto& [kind, position, bytes] : entries)
    body += std::string(1, static_cast<char>(kind)) + std::string(3, '\0') + LE32(position) +
            LE32(static_cast<int32_t>(bytes.size())) + bytes;
  std::string head(64, '\0');
  head.replace(0, 8, "QELIDXJ1");
  head.replace(8, 4, LE32(static_cast<int32_t>(body.size())));
  head.replace(12, 4, LE32(static_cast<int32_t>(entries.size())));
  put64(head, 16, platform::Hash64(body.data(), body.size()));
  head.replace(24, 4, LE32(static_cast<int32_t>(index_bytes.size())));
  head.replace(28, 4, LE32(data_size));
  head.replace(32, 8, index_bytes.substr(idx::kCounterOffset, 8));
  put64(head, 40, platform::Hash64(index_bytes.data() + idx::kHeaderCopyOffset, idx::kHeaderCopySize));
  put64(head, 56, platform::Hash64(head.data(), 56));
  return head + body;
}

// The data folder as the installation makes it (docs/ADMIN.md): the group's, setgid,
// writable by the group (2775); the files the owner's, 0644 (made by root's
// programs, so the installation user's: root's steps in the folder take
// its rights).
// A member of the group may write the folder, so he may remove and make
// files in it, but he may not write the files.
class PlantedJournalTest : public RefusedJournalTest {
 protected:
  void SetUp() override {
    if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and setpriv to plant files as a test user";
    ASSERT_EQ(scratch_.Unreachable(), "");
    const std::string folder = env_.dir().path();
    ASSERT_EQ(::chown(folder.c_str(), 0, kFolderGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    site_ = std::make_unique<qeltest::ScopedSiteUser>(kSiteOwner);
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    if (old_umask_ != static_cast<mode_t>(-1)) ::umask(old_umask_);
  }
  // Runs the script as the planter in the data folder; the file "planted"
  // there holds `journal` for him to use.
  qeltest::ShellOutcome Plant(const std::string& journal, const std::string& script) {
    const std::string planted = scratch_.file("planted");
    qeltest::WriteFileBytes(planted, journal);
    ::chmod(planted.c_str(), 0644);
    return qeltest::RunScriptAs({kPlanter, kPlanter, {kFolderGroup}},
                                "PLANTED='" + planted + "'\n" + script, env_.dir().path());
  }
  // Gives a named user (not the planter) write through an access control
  // list; the group's bits become its mask (rw). False where the file
  // system keeps no lists.
  static bool GiveNamedUserWrite(const std::string& path) {
    acl_t acl = ::acl_from_text("u::rw-,u:41563:rw-,g::r--,m::rw-,o::r--");
    const bool set = acl != nullptr && ::acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl) == 0;
    if (acl != nullptr) ::acl_free(acl);
    return set;
  }
  // Owner and mode of the file under the name.
  static std::pair<uid_t, mode_t> OwnerAndMode(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {static_cast<uid_t>(-1), 0};
    return {st.st_uid, st.st_mode & 07777};
  }

  qeltest::ScratchFolder scratch_;
  std::unique_ptr<qeltest::ScopedSiteUser> site_;
  mode_t old_umask_ = static_cast<mode_t>(-1);
};

// The owner's writer was killed in a change (flag set, its journal beside);
// the planter puts a journal of his own in its place. The next program, one
// that only reads too, puts nothing of it back: the files stay as they are,
// and a change is refused with report 107.
TEST_P(PlantedJournalTest, AJournalOfSomeoneWhoMayNotWriteTheFilesIsRefused) {
  ModeGuard mode(Network());
  struct Case {
    const char* what;
    // The planted entries, from the index file as it is.
    std::vector<std::tuple<uint8_t, int32_t, std::string>> (*entries)(const std::string& index_bytes);
    const char* script;
    // The files' rights given by an access control list: a named user may
    // write them, so the group's bits show the list's mask (write), while
    // the group itself (the planter's) may only read.
    bool acl = false;
  };
  const Case cases[] = {
      {"a data entry: record BBBB made to read PLANTED",
       [](const std::string&) {
         return std::vector<std::tuple<uint8_t, int32_t, std::string>>{{3, 16, "BBBB22PLANTED-X!"}};
       },
       "rm -f ART.JNL && cp \"$PLANTED\" ART.JNL"},
      {"a page entry: key 1's root made empty",
       [](const std::string& b) {
         return std::vector<std::tuple<uint8_t, int32_t, std::string>>{
             {2, I32At(b, idx::kKeyTableOffset + 3), std::string(idx::kPageSize, '\0')}};
       },
       "rm -f ART.JNL && cp \"$PLANTED\" ART.JNL"},
      {"a journal with a second name",
       [](const std::string&) {
         return std::vector<std::tuple<uint8_t, int32_t, std::string>>{{3, 16, "BBBB22PLANTED-X!"}};
       },
       "rm -f ART.JNL && cp \"$PLANTED\" MINE.JNL && ln MINE.JNL ART.JNL"},
      {"files whose access control list lets a named user write them",
       [](const std::string&) {
         return std::vector<std::tuple<uint8_t, int32_t, std::string>>{{3, 16, "BBBB22PLANTED-X!"}};
       },
       "rm -f ART.JNL && cp \"$PLANTED\" ART.JNL", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"ART.DAT", "ART.idx", "ART.JNL", "MINE.JNL"}) std::filesystem::remove(env_.file(name));
    ASSERT_NO_FATAL_FAILURE(KilledAfterFlag());
    ASSERT_EQ(OwnerAndMode(index()), std::make_pair(kSiteOwner, mode_t{0644}));
    if (c.acl && !(GiveNamedUserWrite(index()) && GiveNamedUserWrite(data()))) {
      std::printf("[ SKIPPED  ] the file system keeps no access control lists\n");
      continue;
    }
    const std::string index_bytes = qeltest::ReadFileBytes(index());
    const qeltest::ShellOutcome planted = Plant(JournalFor(index_bytes, -1, c.entries(index_bytes)), c.script);
    ASSERT_EQ(planted.exit_code, 0) << planted.output;
    ASSERT_EQ(OwnerAndMode(journal()).first, kPlanter);
    const std::string before = Files();
    {
      // A program that only reads.
      env_.Clear();
      cIdxCache cache(kTask + 2);
      DataFile f(&cache, nullptr);
      ASSERT_TRUE(f.Open(Utf8ToAnsi(data()))) << TakeWorkError(kTask + 2);
      std::string rec = FixRec("BBBB");
      EXPECT_TRUE(f.Read(rec.data(), nullptr)) << TakeWorkError(kTask + 2);
      EXPECT_EQ(rec, FixRec("BBBB22"));
      EXPECT_TRUE(env_.Logged("warn", "nicht zurueckzunehmen")) << "the refusal is logged";
      f.Close();
      EXPECT_TRUE(Unchanged(before));
    }
    ExpectRefused();
  }
}

// A file planted under the journal's name before the owner's writer comes
// (empty, writable by everybody) is not written into: the writer makes its
// own, which grants nobody more than the index; so the planter cannot
// change what it holds afterwards, and the next program puts the killed
// change back from the owner's journal.
TEST_P(PlantedJournalTest, AFilePlantedUnderTheJournalsNameIsNotWrittenInto) {
  ModeGuard mode(Network());
  ASSERT_NO_FATAL_FAILURE(Make('I'));
  ASSERT_NO_FATAL_FAILURE(Apply(kThree));
  const qeltest::ShellOutcome planted = Plant("", ": > ART.JNL && chmod 0666 ART.JNL");
  ASSERT_EQ(planted.exit_code, 0) << planted.output;
  ASSERT_EQ(OwnerAndMode(journal()), std::make_pair(kPlanter, mode_t{0666}));
  const std::string before = Files();
  {
    auto peer = Peer();
    KilledAt(*peer, "record written", 1, "write " + std::to_string(kPeerTask) + " DDDD44");
  }
  EXPECT_EQ(OwnerAndMode(journal()), std::make_pair(kSiteOwner, mode_t{0644})) << "the owner's own journal";
  // The planter writes his journal into the file under the name, in place.
  const std::string index_bytes = qeltest::ReadFileBytes(index());
  Plant(JournalFor(index_bytes, -1, {{3, 16, "BBBB22PLANTED-X!"}}), "cat \"$PLANTED\" > ART.JNL");
  auto f = Open();
  EXPECT_EQ(Stored(*f, "BBBB"), FixRec("BBBB22"));
  EXPECT_EQ(Stored(*f, "DDDD"), "") << "the killed change put back";
  EXPECT_TRUE(Unchanged(before));
  std::string rec = Rec("EEEE55");
  EXPECT_TRUE(f->Write(rec.data(), nullptr)) << TakeWorkError(kTask);
}

// The same for the record lock file's journal ("LOCK.JNL"), kept open across
// the lock file's openings: a file planted under its name is not written
// into, and a journal planted for a lock change that was killed is refused.
TEST_P(PlantedJournalTest, TheRecordLockFilesJournalAlike) {
  ModeGuard mode(Network());
  ASSERT_NO_FATAL_FAILURE(Make('I'));
  ASSERT_NO_FATAL_FAILURE(Apply(kThree));
  const std::string lock = env_.file("LOCK.DAT"), lock_journal = env_.file("LOCK.JNL");
  const qeltest::ShellOutcome planted = Plant("", ": > LOCK.JNL && chmod 0666 LOCK.JNL");
  ASSERT_EQ(planted.exit_code, 0) << planted.output;
  {
    auto peer = Peer();
    ASSERT_EQ(peer->Ask("lockrec " + std::to_string(kPeerTask) + " AAAA"), "OK");
    EXPECT_EQ(OwnerAndMode(lock_journal).first, kSiteOwner) << "the lock file's own journal";
    EXPECT_EQ(OwnerAndMode(lock_journal).second & 0022, mode_t{0});
    KilledAt(*peer, "page written", 1, "lockrec " + std::to_string(kPeerTask) + " BBBB");
  }
  const std::string lock_bytes = qeltest::ReadFileBytes(lock);
  ASSERT_EQ(lock_bytes[idx::kModifyFlagOffset], 1) << "killed inside its change";
  const qeltest::ShellOutcome again = Plant(
      JournalFor(lock_bytes, -1, {{2, I32At(lock_bytes, idx::kKeyTableOffset + 3), std::string(idx::kPageSize, '\0')}}),
      "rm -f LOCK.JNL && cp \"$PLANTED\" LOCK.JNL");
  ASSERT_EQ(again.exit_code, 0) << again.output;
  env_.Clear();
  cIdxCache cache(kTask + 3);
  LockFile locks(&cache);
  ASSERT_TRUE(locks.Init(Utf8ToAnsi(lock))) << TakeWorkError(kTask + 3);
  EXPECT_FALSE(locks.LockSatz(5, "CCCC"));
  TakeWorkError(kTask + 3);
  EXPECT_TRUE(env_.Reported("Bitte reorganisieren")) << "report 107";
  EXPECT_EQ(qeltest::ReadFileBytes(lock), lock_bytes) << "the lock file as it was";
}

INSTANTIATE_TEST_SUITE_P(Modes, PlantedJournalTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Network" : "Local"; });

// ---- where the journal lies ----

class JournalPlaceTest : public JournalTest {};

// The journal lies beside the file its index name names now: a name whose
// drive is mapped to another folder in the same process (the earlier folder
// removed, its file's inode free for the new file, or the earlier folder
// kept with its file) journals beside the new file, never beside the
// earlier one or in a folder that is gone.
TEST_P(JournalPlaceTest, TheJournalLiesBesideTheFileItsNameNamesNow) {
  ModeGuard mode(Network());
  const char* root = std::getenv("QEL_PLATFORM_ROOT");
  ASSERT_NE(root, nullptr);
  const std::string drives = std::string(root) + "/drives";
  for (const bool earlierKept : {true, false}) {
    SCOPED_TRACE(earlierKept ? "the earlier folder kept" : "the earlier folder removed");
    const std::string earlier = env_.file(earlierKept ? "kept" : "earlier");
    const std::string later = env_.file(earlierKept ? "later-beside-kept" : "later");
    const std::string base = earlierKept ? "KEPT" : "GONE";
    const AnsiString name = Utf8ToAnsi("C:\\" + base + ".DAT");
    for (const std::string& folder : {earlier, later}) {
      std::filesystem::create_directories(folder);
      WriteDefinition(folder + "/" + base + ".DAT", Definition('I', 16, {{0, 4, kaAlphaNumerisch}, {4, 2, kaAlphaNumerisch}}));
    }
    // The folder names differ in length: the drive table is seen to change.
    for (const std::string& folder : {earlier, later}) {
      qeltest::WriteFileBytes(drives, "C=" + folder + "\n");
      if (folder == later && !earlierKept) std::filesystem::remove_all(earlier);
      DataFile maker(&cache_, nullptr);
      ASSERT_TRUE(maker.CreateFromDef(name)) << TakeWorkError(kTask);
      DataFile f(&cache_, nullptr);
      ASSERT_TRUE(f.Open(name)) << TakeWorkError(kTask);
      std::string rec = FixRec("AAAA11");
      EXPECT_TRUE(f.Write(rec.data(), nullptr)) << TakeWorkError(kTask);
      EXPECT_TRUE(std::filesystem::exists(folder + "/" + base + ".JNL")) << "beside the file while it is open";
      if (folder == later && earlierKept) {
        EXPECT_FALSE(std::filesystem::exists(earlier + "/" + base + ".JNL"));
      }
      f.Close();
      EXPECT_FALSE(std::filesystem::exists(folder + "/" + base + ".JNL")) << "removed by the last closer";
      ASSERT_TRUE(f.Open(name)) << TakeWorkError(kTask);
      rec = FixRec("AAAA");
      EXPECT_TRUE(f.Read(rec.data(), nullptr)) << TakeWorkError(kTask);
      f.Close();
    }
    std::filesystem::remove(drives);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, JournalPlaceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Network" : "Local"; });

}  // namespace
