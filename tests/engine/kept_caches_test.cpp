// What a caller keeps cached when another changes the file, in both modes:
// the change tells, through the file's generation mark, which bytes it
// wrote; the other caller's next call drops only the index pages and
// records in them, answers the new content from the file and the rest from
// its cache. A change that writes the whole file over (a re-creation) drops
// all. In network mode another workstation's change, which notes nothing in
// this machine's mark, drops all, also when a change of this machine came
// after it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/cache/cIdxCache.h"
#include "engine/data/DataFile.h"
#include "engine/index/IdxFile.h"
#include "engine/index/IdxFormat.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"
#include "engine/keys/ModifyCounter.h"
#include "engine/net/NetworkRecord.h"
#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_checker.h"
#include "tests/engine/support/index_fixture.h"

using namespace enginetest;

namespace {

constexpr int32_t kTask = 71;
constexpr int kKeys = 2000;  // keys 10, 20, ... 20000: some twenty leaves

int KeyValue(int i) { return 10 * i; }

std::string ModeName(const ::testing::TestParamInfo<bool>& i) { return i.param ? "Network" : "Local"; }

class KeptCaches : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { NetworkRecord::Instance().SetInstalled(GetParam()); }
  void TearDown() override { NetworkRecord::Instance().SetInstalled(false); }
};

TEST_P(KeptCaches, AnotherProgramsChangeCostsAReaderOnlyThePagesItWrote) {
  EngineEnv env;
  const std::string path = env.file("KEPT.IDX");
  ASSERT_TRUE(CreateIndex(path, {{0, 10, kaAlphaNumerisch}}));
  AsyncPeer peer(Helper("idx_peer"));
  ASSERT_EQ(peer.Ask(GetParam() ? "network 1" : "network 0"), "OK");
  ASSERT_EQ(peer.Ask("open " + path), "OK");
  {
    cIdxCache maker_cache(kTask + 2);
    IdxFile maker(&maker_cache);
    ASSERT_TRUE(maker.Open(path));
    IdxTransaction t(maker, true);
    for (int i = 1; i <= kKeys; ++i) ASSERT_TRUE(maker.Insert(1, NumberKey(KeyValue(i)), KeyValue(i)));
  }
  cIdxCache cache(kTask);
  IdxFile f(&cache);
  ASSERT_TRUE(f.Open(path));
  auto read_all = [&] {
    IdxTransaction t(f, false);
    for (int i = 1; i <= kKeys; ++i) ASSERT_EQ(f.FindKey(1, NumberKey(KeyValue(i))), KeyValue(i)) << i;
  };
  const cIdxIdKey& id = *f.Identity();
  uint64_t reads = id.FPageReads;
  read_all();
  const uint64_t tree_pages = id.FPageReads - reads;
  ASSERT_GE(tree_pages, 10u) << "the tree must span many pages for the count to mean anything";
  reads = id.FPageReads;
  read_all();
  ASSERT_EQ(id.FPageReads, reads) << "every page is cached";

  // The peer inserts into the first leaf and deletes from the last one.
  ASSERT_EQ(peer.Ask("insert 1 " + NumberKey(15) + " 15"), "OK");
  ASSERT_EQ(peer.Ask("delete 1 " + NumberKey(KeyValue(kKeys)) + " " + std::to_string(KeyValue(kKeys))), "OK");
  reads = id.FPageReads;
  {
    IdxTransaction t(f, false);
    EXPECT_EQ(f.FindKey(1, NumberKey(15)), 15) << "the peer's insert is seen";
    EXPECT_LT(f.FindKey(1, NumberKey(KeyValue(kKeys))), 0) << "the peer's delete is seen";
    TakeWorkError(kTask);
    for (int i = 1; i < kKeys; ++i) ASSERT_EQ(f.FindKey(1, NumberKey(KeyValue(i))), KeyValue(i)) << i;
  }
  const uint64_t reread = id.FPageReads - reads;
  EXPECT_GE(reread, 2u) << "the two leaves the peer wrote are read anew";
  EXPECT_LE(reread, 4u) << "of " << tree_pages << " pages only those the peer wrote (two leaves, maybe a parent)";

  f.Close();
  EXPECT_EQ(peer.Ask("close"), "OK");
  IndexReport report = CheckIndexFile(path);
  EXPECT_TRUE(report.ok()) << report.Summary();
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptCaches, ::testing::Values(false, true), ModeName);

// A record of 16 bytes: its key at 0 (4 bytes), the rest its content.
std::string Rec(int key, char content) {
  return Record(16, {{0, NumberKey(key, 4)}, {4, std::string(12, content)}});
}

class KeptRecordsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    NetworkRecord::Instance().SetInstalled(GetParam());
    WriteDefinition(path(), Definition('I', 16, {{0, 4, kaAlphaNumerisch}}));
    DataFile maker(&reader_cache_, nullptr);
    ASSERT_TRUE(maker.CreateFromDef(Utf8ToAnsi(path()))) << TakeWorkError(kTask);
    ASSERT_TRUE(reader_.Open(Utf8ToAnsi(path()))) << TakeWorkError(kTask);
    ASSERT_TRUE(writer_.Open(Utf8ToAnsi(path()))) << TakeWorkError(kTask + 1);
    for (int k = 1; k <= kRecords; ++k) {
      std::string rec = Rec(k, '.');
      ASSERT_TRUE(writer_.Write(rec.data(), nullptr)) << TakeWorkError(kTask + 1);
    }
  }
  void TearDown() override { NetworkRecord::Instance().SetInstalled(false); }
  std::string path() const { return env_.file("KEPT.DAT"); }
  std::string index() const { return env_.file("KEPT.idx"); }
  // A change as a program of another workstation makes it, which knows
  // nothing of this machine's mark: the record's content written in place
  // and the header's generation counter stepped (nothing else of the
  // header, the change tag left as it is).
  void ChangeFromAnotherWorkstation(int k, char content) {
    ReplaceBytes(path(), Rec(k, '.'), Rec(k, content));
    std::fstream index_file(index(), std::ios::in | std::ios::out | std::ios::binary);
    ModifyCounter counter;
    uint8_t bytes[8];
    index_file.seekg(idx::kCounterOffset);
    index_file.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    counter.Load(bytes);
    counter.Step();
    counter.Store(bytes);
    index_file.seekp(idx::kCounterOffset);
    index_file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    ASSERT_TRUE(index_file.good());
  }
  static void ReplaceBytes(const std::string& file, const std::string& from, const std::string& to) {
    std::string bytes;
    {
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(at));
    out.write(to.data(), static_cast<std::streamsize>(to.size()));
    ASSERT_TRUE(out.good());
  }
  // The reader's answer for key k ("" when not found).
  std::string Read(int k) {
    std::string rec = Record(16, {{0, NumberKey(k, 4)}});
    if (!reader_.Read(rec.data(), nullptr)) {
      TakeWorkError(kTask);
      return "";
    }
    return rec;
  }
  int32_t KeptRecords() { return reader_cache_.Records().Count(); }

  static constexpr int kRecords = 50;
  EngineEnv env_;
  // Two tasks, each with its own caches, as two programs have.
  cIdxCache reader_cache_{kTask};
  cIdxCache writer_cache_{kTask + 1};
  DataFile reader_{&reader_cache_, nullptr};
  DataFile writer_{&writer_cache_, nullptr};
};

TEST_P(KeptRecordsTest, ARewriteByAnotherDropsOnlyTheRecordItWrote) {
  for (int k = 1; k <= kRecords; ++k) ASSERT_EQ(Read(k), Rec(k, '.')) << k;
  ASSERT_EQ(KeptRecords(), kRecords);
  const uint64_t pages = reader_.Identity()->FPageReads;

  std::string changed = Rec(7, 'x');
  ASSERT_TRUE(writer_.ReWrite(changed.data(), false, nullptr)) << TakeWorkError(kTask + 1);
  EXPECT_EQ(Read(7), Rec(7, 'x')) << "the other's rewrite is answered";
  EXPECT_EQ(KeptRecords(), kRecords) << "the rewritten record read anew, the others kept";
  for (int k = 1; k <= kRecords; ++k) EXPECT_EQ(Read(k), k == 7 ? Rec(7, 'x') : Rec(k, '.')) << k;
  EXPECT_EQ(reader_.Identity()->FPageReads, pages) << "a rewrite of the content leaves the index as it was";

  // A delete and an insert that takes the freed slot: the slot's new record.
  std::string gone = Rec(9, '.');
  ASSERT_TRUE(writer_.Delete(gone.data())) << TakeWorkError(kTask + 1);
  EXPECT_EQ(Read(9), "");
  std::string added = Rec(900, 'n');
  ASSERT_TRUE(writer_.Write(added.data(), nullptr)) << TakeWorkError(kTask + 1);
  EXPECT_EQ(Read(900), Rec(900, 'n'));
  EXPECT_EQ(Read(9), "");
  for (int k = 1; k <= kRecords; ++k) {
    if (k == 9) continue;
    EXPECT_EQ(Read(k), k == 7 ? Rec(7, 'x') : Rec(k, '.')) << k;
  }
  EXPECT_GE(KeptRecords(), kRecords - 2) << "records the changes did not write stay kept";
}

TEST_P(KeptRecordsTest, ARecreationByAnotherDropsEverything) {
  for (int k = 1; k <= kRecords; ++k) ASSERT_EQ(Read(k), Rec(k, '.')) << k;
  ASSERT_TRUE(writer_.ReCreate()) << TakeWorkError(kTask + 1);
  for (int k = 1; k <= kRecords; ++k) EXPECT_EQ(Read(k), "") << k;
  EXPECT_EQ(KeptRecords(), 0);
  std::string rec = Rec(3, 'r');
  ASSERT_TRUE(writer_.Write(rec.data(), nullptr)) << TakeWorkError(kTask + 1);
  EXPECT_EQ(Read(3), Rec(3, 'r'));
}

// Network mode alone has other workstations.
using OtherWorkstationsTest = KeptRecordsTest;

TEST_P(OtherWorkstationsTest, AChangeOfAnotherIsAnsweredAlsoBehindAChangeOfThisMachine) {
  for (int k = 1; k <= kRecords; ++k) ASSERT_EQ(Read(k), Rec(k, '.')) << k;
  ChangeFromAnotherWorkstation(8, 'y');
  EXPECT_EQ(Read(8), Rec(8, 'y')) << "the other workstation's change is answered";

  for (int k = 1; k <= kRecords; ++k) ASSERT_EQ(Read(k), k == 8 ? Rec(8, 'y') : Rec(k, '.')) << k;
  ASSERT_EQ(KeptRecords(), kRecords);
  // Another workstation's change, then one of this machine: the notes name
  // only the latter, and the header is the stamp again.
  ChangeFromAnotherWorkstation(10, 'y');
  std::string mine = Rec(11, 'x');
  ASSERT_TRUE(writer_.ReWrite(mine.data(), false, nullptr)) << TakeWorkError(kTask + 1);
  EXPECT_EQ(Read(10), Rec(10, 'y')) << "the change before this machine's is answered too";
  EXPECT_EQ(Read(11), Rec(11, 'x'));

  // Changes of this machine alone: again only what they wrote is read.
  for (int k = 1; k <= kRecords; ++k) Read(k);
  ASSERT_EQ(KeptRecords(), kRecords);
  std::string again = Rec(12, 'x');
  ASSERT_TRUE(writer_.ReWrite(again.data(), false, nullptr)) << TakeWorkError(kTask + 1);
  EXPECT_EQ(Read(12), Rec(12, 'x'));
  EXPECT_EQ(KeptRecords(), kRecords) << "the chain holds again after the break";
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptRecordsTest, ::testing::Values(false, true), ModeName);
INSTANTIATE_TEST_SUITE_P(Modes, OtherWorkstationsTest, ::testing::Values(true), ModeName);

}  // namespace
