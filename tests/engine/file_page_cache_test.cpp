// The read cache of 8192-byte file pages, and bulk reading of index pages
// through it.
#include <gtest/gtest.h>

#include <string>

#include "engine/cache/cIdxCache.h"
#include "engine/index/IdxFile.h"
#include "engine/cache/cDtaFileCache.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"
#include "engine/io/MulDosFile.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_fixture.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

// Task number for the openings and index cache in these tests.
constexpr int32_t kTask = 71;

// Each byte depends on its offset and on its page number i / 8192, so a byte read from the wrong
// page is noticed. Offset 5 gives 'j' and offset 8197 gives 'y'.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 8192) % 26);
  return s;
}

}  // namespace

// Reading 4000 bytes at 8000 of a 10000-byte file stops at the end after 2000 bytes and caches
// both pages.
TEST(FilePageCache, AReadAcrossTwoPagesStopsAtTheEndOfTheFile) {
  EngineEnv env;
  std::string content = Pattern(10000);
  qeltest::WriteFileBytes(env.file("D.DAT"), content);
  DosFileVar var;
  ASSERT_TRUE(MulReset(var, kTask, env.file("D.DAT"), false));
  cDtaFileCache cache(&var, nullptr);
  cache.SetPosition(8000);
  std::string buffer(4000, '\0');
  int32_t read = 0;
  cache.Read(buffer.data(), 4000, &read);
  EXPECT_EQ(read, 2000) << "192 bytes of page 0 and 1808 of page 8192";
  EXPECT_EQ(buffer.substr(0, 2000), content.substr(8000));
  EXPECT_EQ(cache.Position(), 10000);
  EXPECT_EQ(cache.PageCount(), 2);
  EXPECT_TRUE(env.boxes().empty()) << "a read that ends at the file's end is not reported";
  // A position past the last page reads 0 bytes.
  cache.SetPosition(12000);  // behind a short last page
  cache.Read(buffer.data(), 10, &read);
  EXPECT_EQ(read, 0);
  MulClose(var);
}

// Pages 0..49 are read in order, then page 0 is touched again. Reading page 50 then leaves 49
// pages: pages 1 and 2, the least recently used, are dropped, and pages 0, 3..49 and 50 stay.
TEST(FilePageCache, AFiftyFirstPageLeavesTheFortyEightMostRecentAndItself) {
  EngineEnv env;
  std::string content = Pattern(8192 * 52);
  qeltest::WriteFileBytes(env.file("D.DAT"), content);
  DosFileVar var;
  ASSERT_TRUE(MulReset(var, kTask, env.file("D.DAT"), false));
  cDtaFileCache cache(&var, nullptr);
  char byte = 0;
  int32_t read = 0;
  for (int page = 0; page < 50; ++page) {
    cache.SetPosition(page * 8192 + 5);
    cache.Read(&byte, 1, &read);
    ASSERT_EQ(byte, content[static_cast<size_t>(page) * 8192 + 5]);
  }
  cache.SetPosition(0);  // page 0 becomes the most recent
  cache.Read(&byte, 1, &read);
  EXPECT_EQ(cache.PageCount(), 50);
  cache.SetPosition(50 * 8192);
  cache.Read(&byte, 1, &read);
  EXPECT_EQ(cache.PageCount(), 49);
  EXPECT_TRUE(cache.HasPage(0));
  EXPECT_FALSE(cache.HasPage(8192));
  EXPECT_FALSE(cache.HasPage(2 * 8192));
  EXPECT_TRUE(cache.HasPage(3 * 8192));
  EXPECT_TRUE(cache.HasPage(50 * 8192));
  MulClose(var);
}

TEST(FilePageCache, IndexPagesAreReadThroughItWhileBulkReadingIsOn) {
  EngineEnv env;
  ASSERT_TRUE(CreateIndex(env.file("B.IDX"), {{0, 10, kaAlphaNumerisch}}));
  cIdxCache cache(kTask);
  IdxFile f(&cache);
  ASSERT_TRUE(f.Open(env.file("B.IDX")));
  {
    IdxTransaction t(f, true);
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(f.Insert(1, NumberKey(i), i));
  }
  // With no pages kept, every index page of the walk comes from the file, through the bulk read
  // when it is on.
  cache.List().SetMaxPages(0);  // nothing cached: every page is read again
  auto walk = [&] {
    IdxTransaction t(f, false);
    EXPECT_TRUE(f.Start(1, NumberKey(0), kStartGreaterEqual));
    int n = 0;
    for (int32_t p = f.Next(); p >= 0; p = f.Next()) EXPECT_EQ(p, n++);
    // The walk ends on an error; taking it here keeps it from staying pending.
    TakeWorkError(kTask);
    return n;
  };
  f.Identity()->SetBulkRead(true);
  EXPECT_TRUE(f.Identity()->BulkRead());
  EXPECT_EQ(walk(), 2000);
  f.Identity()->SetBulkRead(false);
  EXPECT_EQ(walk(), 2000);
  f.Close();
  // The streamed text is built only when the check fails, that is only when a box exists, so
  // front() is not reached on an empty list.
  EXPECT_TRUE(env.boxes().empty()) << env.boxes().front().caption << ": " << env.boxes().front().text;
}
