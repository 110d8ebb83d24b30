// The loader registry, the current loader, the mapping of names under the
// program folder and loading into a stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/streams/TStream.h"
#include "core/text/codec.h"
#include "menu/loader/DataLoaderError.h"
#include "menu/loader/DataLoaderForFile.h"
#include "menu/loader/DataLoaderRegistration.h"
#include "platform/path.h"
#include "support/loader_fixture.h"

namespace qeltest {
namespace {

// A loader that records the relative names it is asked for and answers
// "local:" + the name; it can run a hook inside its fetch (the message pump
// of a transfer) and tells when it is cancelled and freed.
class FakeLoader : public cDataLoader {
 public:
  // A loader and its clones share one Log through a pointer, so the counts cover the registered
  // loaders and the current copy together.
  struct Log {
    std::vector<String> asked;
    int clones = 0;
    int cancels = 0;
    int freed = 0;
    std::function<void()> duringFetch;
  };
  FakeLoader(TDataLoaderTypes type, Log* log) : cDataLoader(type), log_(log) {}
  // Counting destruction lets tests check which loaders were freed and when.
  ~FakeLoader() override { ++log_->freed; }

 protected:
  String doGetLocalFile(const String& relativeName) override {
    log_->asked.push_back(relativeName);
    // The hook runs inside the fetch, before the answer is returned, so a test can act in the
    // middle of a transfer.
    if (log_->duringFetch) log_->duringFetch();
    return u"local:" + relativeName;
  }
  cDataLoader* doClone() const override {
    ++log_->clones;
    // The clone shares the same Log, so what the current copy is asked and its freeing are
    // recorded too.
    return new FakeLoader(FType, log_);
  }
  void doCancel() override { ++log_->cancels; }

 private:
  Log* log_;
};

class RegistryTest : public LoaderTest {
 protected:
  // What the fake loaders record: a member, so that it outlives the loaders
  // still registered when the test ends (TearDown frees them).
  FakeLoader::Log log_;
};

// For each fileSystem value, four loaders are registered and the current one must be of the
// configured kind; values that are not recognized, and none, end at HTTPS.
TEST_F(RegistryTest, RegistrationMakesTheConfiguredKindCurrent) {
  struct Case {
    const char16_t* fileSystem;
    TDataLoaderTypes current;
  };
  const Case cases[] = {{u"local", dltFileDirekt}, {u"ftp", dltFTP},     {u"https", dltHTTPS},
                        {u"sftp", dltHTTPS},       {u"FTP", dltHTTPS},    {nullptr, dltHTTPS}};
  for (const Case& c : cases) {
    // Clearing first makes each case start with no loaders, so the count is exactly four.
    cDataLoader::freeDataLoaders();
    String value = c.fileSystem != nullptr ? c.fileSystem : u"";
    UseOptions(ProgDir(), c.fileSystem != nullptr ? &value : nullptr);
    // The start-up order of the menu: cached, direct, HTTPS, (checks), FTP.
    for (TDataLoaderTypes type : {dltFileCached, dltFileDirekt, dltHTTPS, dltFTP}) {
      cDataLoader::registerDataLoader(new FakeLoader(type, &log_));
    }
    ASSERT_NE(cDataLoader::getDataLoader(), nullptr);
    EXPECT_EQ(cDataLoader::getDataLoader()->FType, c.current);
    EXPECT_EQ(cDataLoader::registeredLoaders().Count(), 4);
    // The current loader is a copy, not one of the registered ones.
    for (int32_t i = 0; i < cDataLoader::registeredLoaders().Count(); ++i) {
      // getDataLoader answers a clone, so releasing the current loader cannot free a registered
      // one.
      EXPECT_NE(cDataLoader::registeredLoaders().GetItem(i), cDataLoader::getDataLoader());
    }
  }
}

// registerStandardDataLoaders registers four loaders with the same fileSystem mapping;
// freeDataLoaders then empties both the registry and the current loader.
TEST_F(RegistryTest, TheMenusLoadersFollowFileSystem) {
  const std::pair<const char16_t*, TDataLoaderTypes> cases[] = {
      {u"local", dltFileDirekt}, {u"ftp", dltFTP}, {u"https", dltHTTPS},
      {u"sftp", dltHTTPS},       {u"FTP", dltHTTPS}, {nullptr, dltHTTPS}};
  for (const auto& [fileSystem, current] : cases) {
    cDataLoader::freeDataLoaders();
    String value = fileSystem != nullptr ? fileSystem : u"";
    UseOptions(ProgDir(), fileSystem != nullptr ? &value : nullptr);
    registerStandardDataLoaders();
    EXPECT_EQ(cDataLoader::getDataLoader()->FType, current);
    EXPECT_EQ(cDataLoader::registeredLoaders().Count(), 4);
  }
  cDataLoader::freeDataLoaders();
  EXPECT_EQ(cDataLoader::getDataLoader(), nullptr);
  EXPECT_EQ(cDataLoader::registeredLoaders().Count(), 0);
}

TEST_F(RegistryTest, WithoutALoaderOfTheConfiguredKindTheFirstStaysCurrent) {
  // Registering null leaves no current loader.
  cDataLoader::registerDataLoader(nullptr);
  EXPECT_EQ(cDataLoader::getDataLoader(), nullptr);
  cDataLoader::registerDataLoader(new FakeLoader(dltFileCached, &log_));
  cDataLoader::registerDataLoader(new FakeLoader(dltFileDirekt, &log_));
  // The first loader becomes current as a clone. The direct loader registered later replaces it
  // only if it matches the configured kind, and here one clone was made in all.
  EXPECT_EQ(cDataLoader::getDataLoader()->FType, dltFileCached);
  EXPECT_EQ(log_.clones, 1);
}

// releaseDataLoader frees only the current copy, so freed is 1 and one loader stays registered;
// freeDataLoaders frees that one, bringing freed to 2.
TEST_F(RegistryTest, ReleaseFreesTheCurrentLoaderOnly) {
  cDataLoader::registerDataLoader(new FakeLoader(dltHTTPS, &log_));
  cDataLoader::releaseDataLoader();
  EXPECT_EQ(cDataLoader::getDataLoader(), nullptr);
  EXPECT_EQ(log_.freed, 1);
  EXPECT_EQ(cDataLoader::registeredLoaders().Count(), 1);
  cDataLoader::freeDataLoaders();
  EXPECT_EQ(log_.freed, 2);
}

// resolveFileName hands names inside the program folder, matched without regard to case, to the
// loader as relative backslash names. Any other name comes back unchanged without a fetch.
TEST_F(RegistryTest, MappingOfNamesUnderTheProgramFolder) {
  ASSERT_TRUE(platform::SetDriveMapping("C", dir_.file("prog")));
  UseOptions(u"C:\\MENU");
  cDataLoader::registerDataLoader(new FakeLoader(dltHTTPS, &log_));
  cDataLoader* loader = cDataLoader::getDataLoader();
  EXPECT_EQ(loader->FRoot, u"C:\\MENU");
  struct Case {
    String name, local;
  };
  const Case cases[] = {
      {u"c:\\menu\\MENUDATA\\QELFOLIO.TXT", u"local:\\MENUDATA\\QELFOLIO.TXT"},
      {u"C:\\MENU\\Kelmor/FileList.txt", u"local:\\Kelmor\\FileList.txt"},
      // The program folder's prefix alone is no match.
      {u"C:\\MENU2\\X.TXT", u"C:\\MENU2\\X.TXT"},
      {u"D:\\OTHER\\X.TXT", u"D:\\OTHER\\X.TXT"},
      {u"MENUDATA\\QELFOLIO.TXT", u"MENUDATA\\QELFOLIO.TXT"},
      {u"C:\\MEN", u"C:\\MEN"},
  };
  for (const Case& c : cases) EXPECT_EQ(loader->resolveFileName(c.name), c.local) << UnicodeToUtf8(c.name);
  // Only the first two cases lie inside C:\MENU, so the loader was asked exactly twice.
  ASSERT_EQ(log_.asked.size(), 2u);
}

TEST_F(RegistryTest, MappingUnderANativeProgramFolder) {
  cDataLoader::registerDataLoader(new FakeLoader(dltHTTPS, &log_));
  cDataLoader* loader = cDataLoader::getDataLoader();
  // Under a native folder, the relative part is still given with backslashes; ProgDir() + "2"
  // shares only a prefix and is not mapped.
  EXPECT_EQ(loader->resolveFileName(ProgDir() + u"/MENUDATA/QELFOLIO.TXT"), u"local:\\MENUDATA\\QELFOLIO.TXT");
  EXPECT_EQ(loader->resolveFileName(ProgDir() + u"2/X.TXT"), ProgDir() + u"2/X.TXT");
}

TEST_F(RegistryTest, DirectSourceReadsTheProgramFolderInPlace) {
  WriteProgFile("MENUDATA/QELFOLIO.TXT", "menu");
  String local = u"local";
  UseOptions(ProgDir(), &local);
  // Both file loaders are registered, so "local" must select the direct one over the cached one
  // registered first.
  cDataLoader::registerDataLoader(new cDataLoaderForFileCached());
  cDataLoader::registerDataLoader(new cDataLoaderForFileDirekt());
  cDataLoader* loader = cDataLoader::getDataLoader();
  ASSERT_EQ(loader->FType, dltFileDirekt);
  const String name = ProgDir() + u"/MENUDATA\\QELFOLIO.TXT";
  // The direct loader answers the full name as given, reading the file where it lies.
  EXPECT_EQ(loader->resolveFileName(name), ProgDir() + u"/MENUDATA\\QELFOLIO.TXT");
  TMemoryStream stream;
  loader->loadFile(0, name, stream);
  EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), "menu");
  // Nothing was copied into a cache.
  EXPECT_FALSE(std::filesystem::exists(ProgFile("SETUPCACHE")));
}

TEST_F(RegistryTest, LoadFileAppendsAtTheStreamsPositionInBlocks) {
  // 3 MiB plus 17 bytes spans several blocks with a partial last one. The pattern built from the
  // index shows any block that is misplaced or repeated.
  std::string big(3 * 1048576 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 1000);
  WriteProgFile("Kelmor/UPD.ZIP", big);
  String local = u"local";
  UseOptions(ProgDir(), &local);
  cDataLoader::registerDataLoader(new cDataLoaderForFileDirekt());
  TMemoryStream stream;
  stream.WriteBuffer("head", 4);
  // The four bytes already written put the position at 4, and the file's content must follow them.
  cDataLoader::getDataLoader()->loadFile(4, ProgDir() + u"/Kelmor/UPD.ZIP", stream);
  ASSERT_EQ(stream.Size(), static_cast<int64_t>(big.size() + 4));
  EXPECT_EQ(std::string(stream.Bytes().begin() + 4, stream.Bytes().end()), big);
}

TEST_F(RegistryTest, ALocalFileOverItsSizeLimitIsNotRead) {
  // A description of 20 MB (sparse) in the program folder, read in place:
  // over the default limit of lists (16 MB), within that of packages.
  WriteProgFile("MENUDATA/QELFOLIO.TXT", "");
  // resize_file makes the file 20 << 20 = 20971520 bytes long without writing data.
  std::filesystem::resize_file(ProgFile("MENUDATA/QELFOLIO.TXT"), 20 << 20);
  String local = u"local";
  UseOptions(ProgDir(), &local);
  cDataLoader::registerDataLoader(new cDataLoaderForFileDirekt());
  TMemoryStream stream;
  try {
    cDataLoader::getDataLoader()->loadFile(0, ProgDir() + u"/MENUDATA/QELFOLIO.TXT", stream);
    FAIL() << "no error";
  } catch (const EDataLoaderError& e) {
    // The message must name the limit 16777216, which is 16 << 20.
    EXPECT_NE(e.Message().find(u"größer als die Grenze von 16777216 Bytes"), String::npos) << e.what();
  }
  // The refused load writes nothing into the stream.
  EXPECT_EQ(stream.Size(), 0);
  // Loaded with a first argument of 4, the same file is within its limit and fills the stream with
  // all 20971520 bytes.
  cDataLoader::getDataLoader()->loadFile(4, ProgDir() + u"/MENUDATA/QELFOLIO.TXT", stream);
  EXPECT_EQ(stream.Size(), 20 << 20);
}

TEST_F(RegistryTest, LoadingAMissingFileRaises) {
  String local = u"local";
  UseOptions(ProgDir(), &local);
  cDataLoader::registerDataLoader(new cDataLoaderForFileDirekt());
  TMemoryStream stream;
  // Both a missing file inside the program folder and a relative name that is not mapped raise an
  // Exception.
  EXPECT_THROW(cDataLoader::getDataLoader()->loadFile(0, ProgDir() + u"/MENUDATA/NONE.TXT", stream), Exception);
  EXPECT_THROW(cDataLoader::getDataLoader()->loadFile(0, u"NONE-RELATIVE.TXT", stream), Exception);
}

// Releasing during the fetch must cancel the loader at once but free it only after its fetch
// returns, and the fetch's answer is still delivered.
TEST_F(RegistryTest, ReleaseDuringAFetchCancelsAndFreesTheLoaderAfterwards) {
  cDataLoader::registerDataLoader(new FakeLoader(dltHTTPS, &log_));
  cDataLoader* loader = cDataLoader::getDataLoader();
  // The window closes in the message pump of the transfer.
  log_.duringFetch = [&] {
    cDataLoader::releaseDataLoader();
    EXPECT_EQ(log_.cancels, 1);
    EXPECT_EQ(log_.freed, 0) << "freed while its fetch still runs";
  };
  EXPECT_EQ(loader->resolveFileName(ProgDir() + u"/A.TXT"), u"local:\\A.TXT");
  // Once resolveFileName returns, the freeing has happened and no loader is current.
  EXPECT_EQ(log_.freed, 1);
  EXPECT_EQ(cDataLoader::getDataLoader(), nullptr);
}

}  // namespace
}  // namespace qeltest
