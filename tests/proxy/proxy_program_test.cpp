// The proxy in a program's folder, as the family's programs have it: a
// helper program (tests/proxy/helpers/proxy_host.cpp) is copied into a folder
// of the test's own beside the proxy, so that "the program's folder" is that
// folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/proxy/support/engine_install.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/temp_dir.h"

namespace {

class ProxyInProgramFolder : public ::testing::Test {
 public:
  void SetUp() override {
    log_ = dir_.file("engine.log");
    setenv("QEL_TEST_ENGINE_LOG", log_.c_str(), 1);
  }

  // The helper copied into <temp>/<folder>; answers its path.
  std::string InstallProgram(const std::string& folder) {
    std::filesystem::create_directories(dir_.path() + "/" + folder);
    const std::string program = dir_.path() + "/" + folder + "/proxy_host";
    std::filesystem::copy_file(std::string(QEL_TEST_HELPER_DIR) + "/proxy_host", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                              std::filesystem::perms::group_exec |
                                              std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
    return program;
  }

  std::string InstallProxy(const std::string& folder) {
    return enginetest::InstallAsEngine(QEL_PROXY_FILE, dir_.path() + "/" + folder);
  }

  std::string InstallEngine(const std::string& kind, const std::string& folder) {
    return enginetest::InstallAsEngine(enginetest::TestEngineFile(kind), dir_.path() + "/" + folder);
  }

  // The engine files that received calls, one line per call.
  std::string EngineLog() {
    return std::filesystem::exists(log_) ? qeltest::ReadFileBytes(log_) : std::string();
  }

  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
  std::string log_;
};

TEST_F(ProxyInProgramFolder, ProxyThatFindsItselfAnswersFallbacksAndNeverCallsItself) {
  // No configuration at all: EXEPfad is empty, so the proxy looks in the
  // program's folder, where it finds itself as "VORNIX32.DLL".
  const std::string program = InstallProgram("prog");
  const std::string proxy = InstallProxy("prog");
  qeltest::PeerProcess host(program);
  EXPECT_EQ(host.Ask("load " + proxy), "ok");
  EXPECT_EQ(host.Ask("call IdxOpen"), "-120");
  EXPECT_EQ(host.Ask("call IdxNewFilter"), "0");
  EXPECT_EQ(host.Ask("call IdxGetRecCountInBurstList"), "-1");
  EXPECT_EQ(host.Ask("call QuitIdxForProcess"), "-120");
}

TEST_F(ProxyInProgramFolder, AnotherProxyInTheEngineFolderIsNotTakenForTheEngine) {
  // EXEPfad names a folder holding a copy of the proxy: loading it and
  // binding to it would have two proxies call each other without end.
  const std::string program = InstallProgram("prog");
  const std::string proxy = InstallProxy("prog");
  InstallProxy("engine");
  ASSERT_TRUE(enginetest::SetConfigValue("Dir", dir_.path() + "/data"));
  enginetest::WriteMainIni(dir_.path() + "/data", "[Login]\r\nEXEPfad=" + dir_.path() + "/engine\r\n");
  qeltest::PeerProcess host(program);
  EXPECT_EQ(host.Ask("load " + proxy), "ok");
  EXPECT_EQ(host.Ask("call IdxOpen"), "-120");
  EXPECT_EQ(host.Ask("call QuitIdxForProcess"), "-120");
}

TEST_F(ProxyInProgramFolder, DataFolderBlDatBesideTheProgramsFolderComesBeforeTheProxys) {
  // The program in <temp>/inst/prog with its BLDAT in <temp>/inst/BLDAT;
  // the proxy in <temp>/lib/VORNIX32 with a BLDAT of its own beside it that
  // points elsewhere.
  const std::string program = InstallProgram("inst/prog");
  const std::string proxy = InstallProxy("lib/VORNIX32");
  const std::string programsEngine = InstallEngine("full", "inst/engine");
  const std::string proxysEngine = InstallEngine("full", "lib/engine");
  enginetest::WriteMainIni(dir_.path() + "/inst/BLDAT", "[Login]\r\nEXEPfad=" + dir_.path() + "/inst/engine\r\n");
  enginetest::WriteMainIni(dir_.path() + "/lib/BLDAT", "[Login]\r\nEXEPfad=" + dir_.path() + "/lib/engine\r\n");
  qeltest::PeerProcess host(program);
  EXPECT_EQ(host.Ask("load " + proxy), "ok");
  EXPECT_EQ(host.Ask("call IdxOpen"), std::to_string(TestEngineAnswer(3)));
  EXPECT_EQ(EngineLog(), programsEngine + " IdxOpen\n");
}

TEST_F(ProxyInProgramFolder, EmptyExePfadLoadsTheEngineOfTheProgramsFolder) {
  // A program of the family's program folder that imports "VORNIX32.DLL"
  // gets the engine lying there; the proxy elsewhere with EXEPfad empty
  // takes the program's folder by its absolute path.
  const std::string program = InstallProgram("prog");
  const std::string engine = InstallEngine("full", "prog");
  const std::string proxy = InstallProxy("lib");
  ASSERT_TRUE(enginetest::SetConfigValue("Dir", dir_.path() + "/data"));
  enginetest::WriteMainIni(dir_.path() + "/data", "[Login]\r\nEXEPfad=\r\n");
  qeltest::PeerProcess host(program);
  EXPECT_EQ(host.Ask("load " + proxy), "ok");
  EXPECT_EQ(host.Ask("call IdxNewFilter"), std::to_string(TestEngineAnswer(60)));
  EXPECT_EQ(EngineLog(), engine + " IdxNewFilter\n");
}

TEST_F(ProxyInProgramFolder, AnEngineCallingItsOwnExportsWhileLoadingDoesNotDeadlock) {
  // The program links the proxy, so an engine built without -Bsymbolic has
  // its own call of IdxNetworkIsInstalled bound to the proxy's forwarder,
  // which is in the middle of its search on the same thread. The call gets
  // the fallback, and the engine loads.
  const std::string engine = InstallEngine("reentrant", "engine");
  ASSERT_TRUE(enginetest::SetConfigValue("Dir", dir_.path() + "/data"));
  enginetest::WriteMainIni(dir_.path() + "/data", "[Login]\r\nEXEPfad=" + dir_.path() + "/engine\r\n");
  qeltest::PeerProcess host(std::string(QEL_TEST_HELPER_DIR) + "/proxy_linked_host");
  EXPECT_EQ(host.Ask("call IdxOpen"), std::to_string(TestEngineAnswer(3)));
  EXPECT_EQ(EngineLog(), engine + " IdxOpen\n");  // the load-time call never reached the engine itself
}

}  // namespace
