// Calls through the proxy after its own end: a program whose exit handler
// was registered before it loaded the proxy (the dataset layer's finaliser
// can take that order) calls the proxy after the proxy's static objects and
// its engine are gone. The proxy refuses such calls with the answer without
// engine and touches nothing of what was freed; the child program
// (helpers/proxy_exit_host.cpp) is watched for invalid accesses by the
// sanitizer it was built with, else by valgrind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/proxy/support/engine_install.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

namespace {

TEST(ProxyAfterItsEnd, CallsFromAnExitHandlerAreRefusedWithoutTouchingWhatWasFreed) {
  qeltest::ScopedPlatformRoot root;
  qeltest::TempDir dir;
  const std::string proxy = enginetest::InstallAsEngine(QEL_PROXY_FILE, dir.path() + "/prog");
  enginetest::InstallAsEngine(std::string(QEL_BUILD_DIR) + "/program/" + enginetest::EngineFileName(),
                              dir.path() + "/engine");
  ASSERT_TRUE(enginetest::SetConfigValue("Dir", dir.path() + "/data"));
  enginetest::WriteMainIni(dir.path() + "/data", "[Login]\r\nEXEPfad=" + dir.path() + "/engine\r\n");
  const std::string work = dir.path() + "/work";
  std::filesystem::create_directories(work);

  const std::string command = qeltest::MemoryCheckedCommand(
      std::string(QEL_TEST_HELPER_DIR) + "/proxy_exit_host " + proxy + " " + work, false);
  if (command.empty()) GTEST_SKIP() << "neither AddressSanitizer nor valgrind to watch the child";
  const qeltest::ShellOutcome outcome = qeltest::RunShell(command);

  EXPECT_EQ(outcome.exit_code, 0) << outcome.output;
  EXPECT_NE(outcome.output.find("session 0 1\n"), std::string::npos) << outcome.output;
  // The engine went with the proxy (its unload ended the task): the calls
  // after that answer "no engine" and search for none.
  EXPECT_NE(outcome.output.find("at exit -120 -120\n"), std::string::npos) << outcome.output;
  EXPECT_EQ(qeltest::ReadFileBytes(work + "/VORNIXS.APP"), std::string(4, '\0'));
  EXPECT_EQ(qeltest::ReadFileBytes(work + "/curusers.lok"), "");
}

}  // namespace
