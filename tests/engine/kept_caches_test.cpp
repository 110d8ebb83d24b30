// What a caller keeps cached when another changes the file (local mode): the
// change tells, through the file's generation mark, which bytes it wrote;
// the other caller's next call drops only the index pages and records in
// them, answers the new content from the file and the rest from its cache.
// A change that writes the whole file over (a re-creation) drops all.
// (Network mode keeps its full drop: engine/index/IdxTransaction.cpp.)
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/cache/cIdxCache.h"
#include "engine/data/DataFile.h"
#include "engine/index/IdxFile.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"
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

TEST(KeptCaches, AnotherProgramsChangeCostsAReaderOnlyThePagesItWrote) {
  NetworkRecord::Instance().SetInstalled(false);
  EngineEnv env;
  const std::string path = env.file("KEPT.IDX");
  ASSERT_TRUE(CreateIndex(path, {{0, 10, kaAlphaNumerisch}}));
  AsyncPeer peer(Helper("idx_peer"));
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

// A record of 16 bytes: its key at 0 (4 bytes), the rest its content.
std::string Rec(int key, char content) {
  return Record(16, {{0, NumberKey(key, 4)}, {4, std::string(12, content)}});
}

class KeptRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NetworkRecord::Instance().SetInstalled(false);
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
  std::string path() const { return env_.file("KEPT.DAT"); }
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

TEST_F(KeptRecordsTest, ARewriteByAnotherDropsOnlyTheRecordItWrote) {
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

TEST_F(KeptRecordsTest, ARecreationByAnotherDropsEverything) {
  for (int k = 1; k <= kRecords; ++k) ASSERT_EQ(Read(k), Rec(k, '.')) << k;
  ASSERT_TRUE(writer_.ReCreate()) << TakeWorkError(kTask + 1);
  for (int k = 1; k <= kRecords; ++k) EXPECT_EQ(Read(k), "") << k;
  EXPECT_EQ(KeptRecords(), 0);
  std::string rec = Rec(3, 'r');
  ASSERT_TRUE(writer_.Write(rec.data(), nullptr)) << TakeWorkError(kTask + 1);
  EXPECT_EQ(Read(3), Rec(3, 'r'));
}

}  // namespace
