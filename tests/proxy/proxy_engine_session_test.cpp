// The proxy in front of the real engine: a program with the proxy beside it
// (under the engine's file name) reaches the installation's engine named by
// "EXEPfad" of the main ini file and runs a whole session through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/proxy/support/engine_install.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/temp_dir.h"

namespace {

TEST(ProxyWithTheEngine, AProgramWithTheProxyBesideItRunsASessionOnTheRealEngine) {
  qeltest::ScopedPlatformRoot root;
  qeltest::TempDir dir;
  // The program and the proxy in the program's folder.
  const std::string prog = dir.path() + "/prog";
  std::filesystem::create_directories(prog);
  const std::string program = prog + "/engine_session";
  std::filesystem::copy_file(std::string(QEL_BUILD_DIR) + "/tests/engine/engine_session", program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                            std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                            std::filesystem::perms::others_exec);
  enginetest::InstallAsEngine(QEL_PROXY_FILE, prog);
  // The installation: its engine folder named by EXEPfad of its data folder.
  const std::string engine = enginetest::InstallAsEngine(
      std::string(QEL_BUILD_DIR) + "/program/" + enginetest::EngineFileName(), dir.path() + "/engine");
  ASSERT_TRUE(enginetest::SetConfigValue("Dir", dir.path() + "/data"));
  enginetest::WriteMainIni(dir.path() + "/data", "[Login]\r\nEXEPfad=" + dir.path() + "/engine\r\n");
  const std::string work = dir.path() + "/work";
  std::filesystem::create_directories(work);

  qeltest::PeerProcess host(program, {"beside"});
  ASSERT_EQ(host.ReadAnswer("load"), "loaded");
  const std::string answer = host.Ask("session " + work + " 800");
  EXPECT_EQ(answer.substr(0, 3), "ok ") << answer;
  // The engine's files are there, and its counters back at rest.
  EXPECT_TRUE(std::filesystem::exists(work + "/KUNDEN.DAT"));
  EXPECT_TRUE(std::filesystem::exists(work + "/KUNDEN.idx"));
  EXPECT_EQ(qeltest::ReadFileBytes(work + "/VORNIXS.APP"), std::string(4, '\0'));
  EXPECT_EQ(qeltest::ReadFileBytes(work + "/curusers.lok"), "");
  EXPECT_EQ(std::filesystem::file_size(engine) > 0, true);
}

}  // namespace
