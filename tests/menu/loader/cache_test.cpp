// The run cache and the cached local source.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/DateUtils.h"
#include "core/text/codec.h"
#include "menu/loader/DataLoaderCache.h"
#include "menu/loader/DataLoaderError.h"
#include "menu/loader/DataLoaderForFile.h"
#include "platform/file.h"
#include "tests/testsupport/peer_process.h"
#include "support/loader_fixture.h"

namespace qeltest {
namespace {

// Shared by every cache test. Cache() returns the process-wide registry and creates it on first
// use. CacheFile builds the full path a flattened local name is expected to get under the program
// folder's SETUPCACHE.
class CacheTest : public LoaderTest {
 protected:
  cDataLoaderCachedFiles& Cache() { return cDataLoaderCachedFiles::getInstance(); }
  String CacheFile(const String& local) { return ProgDir() + u"/SETUPCACHE/" + local; }
  std::string Message(const Exception& e) { return UnicodeToUtf8(e.Message()); }
};

TEST_F(CacheTest, CreatingTheRegistryCreatesTheCacheFolder) {
  EXPECT_FALSE(std::filesystem::exists(ProgFile("SETUPCACHE")));
  // This call stands alone because creating the registry is what makes the folder; the fixture
  // starts without one.
  Cache();
  EXPECT_TRUE(std::filesystem::is_directory(ProgFile("SETUPCACHE")));
}

// The lookup ignores case. The second spelling finds the entry the first one made. It reports
// doesExist true although nothing was written to disk, so doesExist follows the registry, not the
// file.
TEST_F(CacheTest, NamesDifferingInCaseShareOneEntryAndTheFirstSpelling) {
  TDataLoaderCacheResult first, second;
  Cache().getLocalFileName(u"\\SETUP\\SETUP.EXE", first);
  Cache().getLocalFileName(u"\\setup\\setup.exe", second);
  // Each separator becomes "_": "\SETUP\SETUP.EXE" gives "_SETUP_SETUP.EXE".
  EXPECT_EQ(first.localName, CacheFile(u"_SETUP_SETUP.EXE"));
  EXPECT_FALSE(first.doesExist);
  EXPECT_EQ(second.localName, first.localName);
  EXPECT_TRUE(second.doesExist);
  EXPECT_EQ(Cache().count(), 1);
  EXPECT_EQ(Cache().getCachedFile(0)->FName, u"\\SETUP\\SETUP.EXE");
  EXPECT_EQ(Cache().getCachedFile(0)->FLocalName, u"_SETUP_SETUP.EXE");
}

// "\A\B.EXE" and "\A_B.EXE" are different names that both flatten to "_A_B.EXE". The second must
// raise rather than silently share the first one's file.
TEST_F(CacheTest, TwoNamesFlatteningToOneLocalNameRaise) {
  TDataLoaderCacheResult result;
  Cache().getLocalFileName(u"\\A\\B.EXE", result);
  try {
    Cache().getLocalFileName(u"\\A_B.EXE", result);
    FAIL() << "no error";
  } catch (const EDataLoaderError& e) {
    EXPECT_EQ(Message(e), "Localname _A_B.EXE exists already!");
  }
  // On a file system found without regard to case they would be one file too.
  EXPECT_THROW(Cache().getLocalFileName(u"\\a_b.exe", result), EDataLoaderError);
  // "/" is flattened like "\".
  EXPECT_THROW(Cache().getLocalFileName(u"/A/B.EXE", result), EDataLoaderError);
}

TEST_F(CacheTest, NamesThatCouldLeaveTheCacheFolderAreRefused) {
  // The last name is built with an explicit length of 3, so the embedded NUL stays in the string.
  const String refused[] = {u"", u".", u"..", String(u"A\0B", 3)};
  for (const String& name : refused) {
    TDataLoaderCacheResult result;
    EXPECT_THROW(Cache().getLocalFileName(name, result), EDataLoaderError) << UnicodeToUtf8(name);
  }
  // Separators are flattened, so a path through ".." stays one file name.
  TDataLoaderCacheResult result;
  Cache().getLocalFileName(u"/../../etc/passwd", result);
  // "/../../etc/passwd" flattens to "_.._.._etc_passwd". It is one plain file inside the cache
  // folder, and it counts as a single entry.
  EXPECT_EQ(result.localName, CacheFile(u"_.._.._etc_passwd"));
  EXPECT_EQ(Cache().count(), 1);
}

TEST_F(CacheTest, ForgettingANameDeletesItsFileAndFreesTheLocalName) {
  TDataLoaderCacheResult result;
  Cache().getLocalFileName(u"\\A\\B.EXE", result);
  WriteFileBytes(UnicodeToUtf8(result.localName), "partial");
  // Forgetting also ignores case. Besides the entry, it deletes the file on disk and releases
  // "_A_B.EXE" for another name.
  Cache().forgetFile(u"\\a\\b.exe");
  EXPECT_FALSE(std::filesystem::exists(UnicodeToUtf8(result.localName)));
  Cache().getLocalFileName(u"\\A_B.EXE", result);  // the local name is free again
  EXPECT_FALSE(result.doesExist);
}

TEST_F(CacheTest, FreeingTheRegistryErasesThisRunsFilesAndKeepsTheFolder) {
  // This file was written directly and not registered, so freeing the registry must leave it in
  // place.
  WriteProgFile("SETUPCACHE/OTHER.TXT", "not of this run");
  TDataLoaderCacheResult a, b;
  Cache().getLocalFileName(u"\\A.TXT", a);
  Cache().getLocalFileName(u"\\B\\C.TXT", b);
  WriteFileBytes(UnicodeToUtf8(a.localName), "a");
  WriteFileBytes(UnicodeToUtf8(b.localName), "b");
  cDataLoaderCachedFiles::freeInstance();
  EXPECT_FALSE(std::filesystem::exists(UnicodeToUtf8(a.localName)));
  EXPECT_FALSE(std::filesystem::exists(UnicodeToUtf8(b.localName)));
  EXPECT_TRUE(std::filesystem::exists(ProgFile("SETUPCACHE/OTHER.TXT")));
}

class CachedSourceTest : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    // From here on, resolveFileName goes through the local source that copies into the cache.
    cDataLoader::registerDataLoader(new cDataLoaderForFileCached());
  }
  String Resolve(const std::string& relative) {
    return cDataLoader::getDataLoader()->resolveFileName(ProgDir() + u"/" + Utf8ToUnicode(relative));
  }
  // Converts seconds into the day units the write times use: 3 s becomes 3 / 86400 of a day.
  static double Seconds(double s) { return s / 86400.0; }
};

TEST_F(CachedSourceTest, CopiesOncePerRunAndKeepsTheWriteTime) {
  WriteProgFile("SETUP/SETUP.EXE", "version 1");
  const String local = Resolve("SETUP/SETUP.EXE");
  EXPECT_EQ(local, CacheFile(u"_SETUP_SETUP.EXE"));
  EXPECT_EQ(ReadFileBytes(UnicodeToUtf8(local)), "version 1");
  platform::FileAttributes source, copy;
  ASSERT_TRUE(platform::GetFileAttributes(ProgFile("SETUP/SETUP.EXE"), &source));
  ASSERT_TRUE(platform::GetFileAttributes(UnicodeToUtf8(local), &copy));
  // The copy carries the source's write time. A later run compares these times to decide whether
  // to reuse the copy.
  EXPECT_DOUBLE_EQ(copy.last_write_time, source.last_write_time);
  // A change of the source later in the run is not seen.
  WriteProgFile("SETUP/SETUP.EXE", "version 2, longer");
  // A different spelling, after the source has changed, still returns the same cache file and
  // copies nothing.
  EXPECT_EQ(Resolve("setup/setup.exe"), local);
  EXPECT_EQ(ReadFileBytes(UnicodeToUtf8(local)), "version 1");
}

TEST_F(CachedSourceTest, ACopyFromAnEarlierRunIsReusedWhenItsTimeIsAtMostTwoSecondsOff) {
  struct Case {
    double offset;
    bool sameSize;
    bool copied;
  };
  // offset is the cache copy's time minus the source's time, in seconds. "earlier" has the same 7
  // bytes as "source!", while "earlier run" has 11. Offsets up to ±2.9 s with equal size keep the
  // old copy. ±3.0 s, or a different size, copies anew.
  const Case cases[] = {{2.0, true, false}, {-2.0, true, false}, {2.9, true, false},
                        {3.0, true, true},  {-3.0, true, true},  {0.0, false, true}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "F" + std::to_string(++n) + ".TXT";
    WriteProgFile(name, "source!");
    // The cache file of "/F1.TXT" is "_F1.TXT"; writing it directly stands in for a copy left by
    // an earlier run.
    WriteProgFile("SETUPCACHE/_" + name, c.sameSize ? "earlier" : "earlier run");
    // Whole seconds, so that the offsets are exact.
    const double sourceTime = EncodeDateTime(TDateTimeParts{2024, 5, 1, 12, 0, 0, 0});
    ASSERT_TRUE(platform::SetFileLastWriteTime(ProgFile(name), sourceTime));
    ASSERT_TRUE(platform::SetFileLastWriteTime(ProgFile("SETUPCACHE/_" + name), sourceTime + Seconds(c.offset)));
    const String local = Resolve(name);
    EXPECT_EQ(ReadFileBytes(UnicodeToUtf8(local)), c.copied ? "source!" : "earlier")
        << "offset " << c.offset << " same size " << c.sameSize;
  }
}

TEST_F(CachedSourceTest, AMissingSourceRaisesTheCopyErrorAndIsTriedAgainLater) {
  try {
    Resolve("MISSING.EXE");
    FAIL() << "no error";
  } catch (const EDataLoaderError& e) {
    // The copy error names both the source and the target path.
    EXPECT_EQ(e.Message(), u"CopyFile-Error " + ProgDir() + u"/MISSING.EXE to " + CacheFile(u"_MISSING.EXE"));
  }
  WriteProgFile("MISSING.EXE", "now here");
  // The failed name was not kept as fetched, so once the file exists the next resolve copies it.
  EXPECT_EQ(ReadFileBytes(UnicodeToUtf8(Resolve("MISSING.EXE"))), "now here");
}

TEST_F(CachedSourceTest, AtTheEndOfTheProcessTheCacheFolderStaysEmpty) {
  WriteProgFile("MENUDATA/QELFOLIO.TXT", "menu");
  WriteProgFile("SETUP/SETUP.EXE", "setup");
  {
    // A second process runs the same cached source for this program folder and answers each fetch
    // with the local file it made.
    PeerProcess peer(QEL_TEST_HELPER_DIR "/loader_cache_peer", {dir_.file("prog")});
    EXPECT_EQ(peer.Ask("fetch MENUDATA/QELFOLIO.TXT"), "ok " + dir_.file("prog/SETUPCACHE/_MENUDATA_QELFOLIO.TXT"));
    EXPECT_EQ(peer.Ask("fetch SETUP/SETUP.EXE"), "ok " + dir_.file("prog/SETUPCACHE/_SETUP_SETUP.EXE"));
    // While the peer lives, its fetched copies are on disk.
    EXPECT_TRUE(std::filesystem::exists(ProgFile("SETUPCACHE/_SETUP_SETUP.EXE")));
  }  // "exit": the helper returns from main
  EXPECT_TRUE(std::filesystem::is_directory(ProgFile("SETUPCACHE")));
  // After the peer ends normally, its copies are gone but the folder stays.
  EXPECT_TRUE(std::filesystem::is_empty(ProgFile("SETUPCACHE")));
}

}  // namespace
}  // namespace qeltest
