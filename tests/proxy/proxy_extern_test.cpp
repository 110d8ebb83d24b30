// IdxSetExternDLLPathExt: the engine copied into an external folder and
// loaded from there only after the copy was verified; the library file name
// as the last resort.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "include/vornix32.h"
#include "tests/proxy/support/proxy_fixture.h"

namespace {

// Helpers over ProxyTest. Each test lays out engines and a main ini under dir_ and loads the proxy
// before it calls anything, because the engine search runs on the first forwarded call. SetExtern
// therefore only has an effect when it comes before that call.
class ProxyExtern : public ProxyTest {
 public:
  // A copy value of 1 asks for the engine to be copied into the folder and loaded from there. The
  // call itself answers 1 even with no engine at all, so a failed copy shows only in the answers
  // of later calls.
  uint8_t SetExtern(const std::string& folder, const std::string& library, uint8_t copy) {
    return PROXY_EXPORT(IdxSetExternDLLPathExt)(folder.c_str(), library.c_str(), copy);
  }
  // Any IdxOpen starts the engine search. -120 is its answer when no engine could be bound, as the
  // fallback table in the forwarding test lists.
  int32_t Open() { return PROXY_EXPORT(IdxOpen)(7, "KUNDEN.DAT"); }
  // The folder lies two levels below dir_, and neither level exists beforehand, so the proxy has
  // to create the parents as well.
  std::string Ext() const { return dir_.path() + "/ext/sub"; }
  std::string ExtEngine() const { return Ext() + "/" + enginetest::EngineFileName(); }
};

TEST_F(ProxyExtern, CopiesTheEngineIntoTheExternalFolderAndLoadsTheCopy) {
  const std::string source = InstallEngine("full", "engine");
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  // The folder holds no engine yet; the copy happens only on the first forwarded call, at Open().
  EXPECT_EQ(SetExtern(Ext(), "", 1), 1);
  EXPECT_EQ(Open(), TestEngineAnswer(3));
  ASSERT_TRUE(std::filesystem::exists(ExtEngine()));  // folder made with its parents
  EXPECT_EQ(qeltest::ReadFileBytes(ExtEngine()), qeltest::ReadFileBytes(source));
  EXPECT_EQ(enginetest::CallsReceived(ExtEngine()), 1);
  // The source in EXEPfad received nothing: after the copy was verified, only the copy was bound.
  EXPECT_EQ(enginetest::CallsReceived(source), 0);
}

// A partial engine already lies in the external folder. It must be overwritten with the full one
// from EXEPfad, which only the byte comparison and the IdxReWriteWrite answer can tell, since the
// partial engine lacks that export.
TEST_F(ProxyExtern, AStaleCopyIsReplaced) {
  InstallEngine("full", "engine");
  enginetest::InstallAsEngine(enginetest::TestEngineFile("partial"), Ext());
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  SetExtern(Ext(), "", 1);
  int32_t position = 0;
  EXPECT_EQ(PROXY_EXPORT(IdxReWriteWrite)(7, 1, nullptr, &position), TestEngineAnswer(86));
  EXPECT_EQ(qeltest::ReadFileBytes(ExtEngine()), qeltest::ReadFileBytes(enginetest::TestEngineFile("full")));
}

TEST_F(ProxyExtern, AFailedCopyLoadsNothingFromTheExternalFolder) {
  // EXEPfad holds no engine, so the copy fails; a library planted in the
  // external folder must not run. The library file name is tried last.
  const std::string planted = enginetest::InstallAsEngine(enginetest::TestEngineFile("full"), Ext());
  // This is the library file name: a full engine in the folder "given", which is tried only after
  // the external copy fails.
  const std::string given = InstallEngine("full", "given");
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  SetExtern(Ext(), given, 1);
  EXPECT_EQ(Open(), TestEngineAnswer(3));
  EXPECT_EQ(enginetest::CallsReceived(planted), 0);
  EXPECT_EQ(enginetest::CallsReceived(given), 1);
}

// This is the same failed copy, with no library name to fall back on. The planted engine is never
// loaded, so IdxOpen answers -120.
TEST_F(ProxyExtern, AFailedCopyWithoutLibraryNameLoadsNothing) {
  enginetest::InstallAsEngine(enginetest::TestEngineFile("full"), Ext());
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  SetExtern(Ext(), "", 1);
  EXPECT_EQ(Open(), -120);
}

// With a copy value of 0, the external folder is never loaded from, even though it holds a full
// engine.
TEST_F(ProxyExtern, WithoutCopyTheExternalFolderIsNotLoadedFrom) {
  enginetest::InstallAsEngine(enginetest::TestEngineFile("full"), Ext());
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  SetExtern(Ext(), "", 0);
  EXPECT_EQ(Open(), -120);
}

// With a copy value of 0, the engine named by EXEPfad is used. The library file name goes unused
// and the external folder is never created.
TEST_F(ProxyExtern, WithoutCopyTheConfiguredEngineStillComesFirst) {
  const std::string engine = InstallEngine("full", "engine");
  const std::string given = InstallEngine("full", "given");
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  SetExtern(Ext(), given, 0);
  EXPECT_EQ(Open(), TestEngineAnswer(3));
  EXPECT_EQ(enginetest::CallsReceived(engine), 1);
  EXPECT_FALSE(std::filesystem::exists(Ext()));
}

TEST_F(ProxyExtern, AnIncompleteEngineGivesWayToTheLibraryFileName) {
  // The copied engine lacks IdxReWriteWrite: the library named instead is
  // loaded and bound.
  InstallEngine("partial", "engine");
  const std::string given = InstallEngine("full", "given");
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  SetExtern(Ext(), given, 1);
  int32_t position = 0;
  EXPECT_EQ(PROXY_EXPORT(IdxReWriteWrite)(7, 1, nullptr, &position), TestEngineAnswer(86));
  EXPECT_EQ(enginetest::CallsReceived(given), 1);
}

// The same engine bytes under a name other than the engine's file name are refused, even though a
// proper engine sits beside them in "given".
TEST_F(ProxyExtern, LibraryFileNameThatIsNoEngineIsRefused) {
  const std::string other = dir_.path() + "/given/libOTHER.so";
  InstallEngine("full", "given");
  std::filesystem::copy_file(enginetest::TestEngineFile("full"), other);
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  SetExtern(Ext(), other, 1);
  EXPECT_EQ(Open(), -120);
}

// The relative name would resolve from the working folder set just above, yet it is refused.
TEST_F(ProxyExtern, RelativeLibraryFileNameIsRefused) {
  InstallEngine("full", "given");
  std::filesystem::current_path(dir_.path());
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  SetExtern(Ext(), "given/" + enginetest::EngineFileName(), 1);
  EXPECT_EQ(Open(), -120);
}

// A relative external folder is refused before anything is created: "ext" must not appear in the
// working folder.
TEST_F(ProxyExtern, RelativeExternalFolderIsRefused) {
  InstallEngine("full", "engine");
  std::filesystem::current_path(dir_.path());
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  SetExtern("ext", "", 1);
  EXPECT_EQ(Open(), -120);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/ext"));
}

// The folder name is 260 characters long. The test shows that the proxy then loads nothing at all,
// not even the engine named by EXEPfad.
TEST_F(ProxyExtern, OverlongExternalFolderCountsAsNotGiven) {
  InstallEngine("full", "engine");
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  const std::string longFolder = dir_.path() + "/" + std::string(260, 'x');
  SetExtern(longFolder, "", 1);
  EXPECT_EQ(Open(), -120);
}

// The first Open has already bound the engine. The later SetExtern neither creates the folder nor
// moves the calls: the same engine counts both of them.
TEST_F(ProxyExtern, GivenAfterTheFirstCallItHasNoEffect) {
  const std::string engine = InstallEngine("full", "engine");
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  EXPECT_EQ(Open(), TestEngineAnswer(3));
  SetExtern(Ext(), "", 1);
  EXPECT_EQ(Open(), TestEngineAnswer(3));
  EXPECT_FALSE(std::filesystem::exists(Ext()));
  EXPECT_EQ(enginetest::CallsReceived(engine), 2);
}

}  // namespace
