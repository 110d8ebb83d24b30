// The repair of files that a writer killed in the middle of a change left
// marked damaged (modify flag, byte 2041): changes are refused with report
// 107, but the rebuild that replaces the whole file (the reorganisation of
// an index, making the record lock file anew) must still run, or such a file
// could never be repaired.
#include <gtest/gtest.h>

#include "core/text/codec.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/cache/cIdxCache.h"
#include "engine/data/LockFile.h"
#include "engine/index/IdxFile.h"
#include "engine/io/FileErrors.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_checker.h"
#include "tests/engine/support/index_fixture.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

constexpr int32_t kTask = 64;

void MarkDamaged(const std::string& path) {
  std::string bytes = qeltest::ReadFileBytes(path);
  bytes[2041] = 1;
  qeltest::WriteFileBytes(path, bytes);
}

class StressRepairTest : public ::testing::Test {
 protected:
  EngineEnv env_;
  cIdxCache cache_{kTask};
};

TEST_F(StressRepairTest, AnIndexMarkedDamagedRefusesChangesButIsRebuilt) {
  const std::string path = env_.file("DAMAGED.IDX");
  ASSERT_TRUE(CreateIndex(path, {{0, 10, kaAlphaNumerisch}, {10, 2, kaAlphaNumerisch}}, 20));
  {
    IdxFile f(&cache_);
    ASSERT_TRUE(f.Open(path));
    IdxTransaction t(f, true);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(f.Insert(1, NumberKey(i), i * 20) && f.Insert(2, "AB", i * 20));
  }
  MarkDamaged(path);
  IdxFile f(&cache_);
  ASSERT_TRUE(f.Open(path));
  {
    bool refused = false;
    try {
      IdxTransaction t(f, true);
      refused = !f.Insert(1, NumberKey(999), 999 * 20);
    } catch (const EVornixs&) {
      refused = true;
    }
    EXPECT_TRUE(refused);
    TakeWorkError(kTask);
    EXPECT_TRUE(env_.Reported("Bitte reorganisieren"));
  }
  {
    IdxTransaction t(f, true);
    ASSERT_TRUE(t.Ok());
    EXPECT_TRUE(f.RebuildHeader(Keys({{0, 10, kaAlphaNumerisch}, {10, 2, kaAlphaNumerisch}}), 20, 2, 7, 1, 'I'));
  }
  EXPECT_EQ(TakeWorkError(kTask), 0);
  {
    IdxTransaction t(f, true);
    EXPECT_TRUE(f.Insert(1, NumberKey(5), 100));
  }
  f.Close();
  IndexReport report = CheckIndexFile(path);
  EXPECT_TRUE(report.ok()) << report.Summary();
  ASSERT_EQ(report.records.size(), 2u);
  EXPECT_EQ(report.records[0].size(), 1u);
}

TEST_F(StressRepairTest, ARecordLockFileMarkedDamagedIsMadeAnew) {
  const std::string path = env_.file("LOCK.DAT");
  {
    LockFile locks(&cache_);
    ASSERT_TRUE(locks.Init(Utf8ToAnsi(path)));
    ASSERT_TRUE(locks.LockSatz(7, "0001"));
  }
  MarkDamaged(path);
  LockFile locks(&cache_);
  ASSERT_TRUE(locks.Init(Utf8ToAnsi(path)));
  bool locked = false;
  try {
    locked = locks.LockSatz(7, "0002");
  } catch (const EVornixs&) {
  }
  EXPECT_FALSE(locked);
  TakeWorkError(kTask);
  EXPECT_TRUE(locks.MakeNewLockFile()) << TakeWorkError(kTask);
  EXPECT_TRUE(locks.LockSatz(7, "0002")) << TakeWorkError(kTask);
  EXPECT_TRUE(locks.UnLockSatz(7, "0002"));
  EXPECT_TRUE(CheckIndexFile(path).ok());
}

}  // namespace
