// Services as systemd units, against a stand-in systemctl (helpers/
// fake_systemctl) that records its calls and plays scripted states: unit
// names, the unit file, the calls made, the state mapping and the failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/path.h"
#include "platform/win/registry.h"
#include "platform/win/service.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/fake_systemctl.h"
#include "tests/testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Helper program path handed to ScopedFakeSystemctl in the fixture below.
const std::string kFakeSystemctl = std::string(QEL_TEST_HELPER_DIR) + "/fake_systemctl";

// Each byte outside letters, digits, '.', ':' and '_' becomes \x plus two lowercase hex digits, as
// in "My Svc" → "My\x20Svc". A leading '.' is escaped, and '-' is escaped everywhere, so "--now"
// cannot reach systemctl as an option. A '.' that is not first stays, giving "a..service". UTF-8
// bytes are escaped one by one.
TEST(ServiceUnitName, EscapedAsSystemdEscapesNames) {
  struct Case {
    std::string service, unit;
  } cases[] = {
      {"QELSrv", "QELSrv.service"},
      {"a.b:c_D9", "a.b:c_D9.service"},
      {"My Svc", "My\\x20Svc.service"},
      {"-h", "\\x2dh.service"},
      {"--now", "\\x2d\\x2dnow.service"},
      {".hidden", "\\x2ehidden.service"},
      {"a.", "a..service"},
      {"M\xC3\xBCller%$", "M\\xc3\\xbcller\\x25\\x24.service"},
      {"x;rm -rf", "x\\x3brm\\x20\\x2drf.service"},
  };
  for (const Case& c : cases) {
    std::string unit;
    EXPECT_TRUE(platform::ServiceUnitName(c.service, &unit)) << c.service;
    EXPECT_EQ(unit, c.unit) << c.service;
  }
  // Refused names (empty, a backslash, a slash, 250 characters) give kErrorInvalidName and clear
  // the output to "".
  for (const std::string& bad : {std::string(), std::string("a\\b"), std::string("a/b"), std::string(250, 'x')}) {
    std::string unit = "left";
    EXPECT_FALSE(platform::ServiceUnitName(bad, &unit)) << bad;
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidName);
    EXPECT_EQ(unit, "");
  }
}

TEST(ServiceUnitFile, QuotesTheProgramAndExpandsNothing) {
  // '%' is doubled in both lines and '$' is doubled in ExecStart, so systemd expands no specifier
  // or variable. The program path is quoted, with '"' and '\' escaped by a backslash.
  EXPECT_EQ(platform::ServiceUnitFileText("QEL 100%", "/srv/My Root $HOME/100%/a\"b\\c"),
            "[Unit]\n"
            "Description=QEL 100%%\n"
            "\n"
            "[Service]\n"
            "ExecStart=\"/srv/My Root $$HOME/100%%/a\\\"b\\\\c\"\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");
  // CR and LF each become a space, so "a\r\nExecStartPre" yields "a  ExecStartPre" on the
  // Description line.
  EXPECT_EQ(platform::ServiceUnitFileText("a\r\nExecStartPre=/bin/x", "/p"),
            "[Unit]\nDescription=a  ExecStartPre=/bin/x\n\n[Service]\nExecStart=\"/p\"\n\n[Install]\n"
            "WantedBy=multi-user.target\n")
      << "a line break cannot add a line to the unit";
}

// Maps drive C to dir_/c so that the Windows-style program paths in the tests resolve to native
// files.
class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.file("c"));
    ASSERT_TRUE(platform::SetDriveMapping("C", dir_.file("c")));
  }

  std::string Units() const { return fake_.Units(); }
  std::string Fake() const { return fake_.Fake(); }
  void Script(const std::string& name, const std::string& text) const { fake_.Script(name, text); }
  std::vector<std::string> Calls() const { return fake_.Calls(); }

  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
  // Declared after dir_ because its initializer calls dir_.file, and members are built in
  // declaration order.
  qeltest::ScopedFakeSystemctl fake_{kFakeSystemctl, dir_.file("systemctl")};
};

// active and reloading map to running, activating to start pending, deactivating to stop pending,
// and inactive and failed to stopped.
TEST_F(Services, StatesMapFromLoadAndActiveState) {
  struct Case {
    const char* script;
    uint32_t state;
  } cases[] = {
      {"loaded active", platform::kServiceRunning},        {"loaded reloading", platform::kServiceRunning},
      {"loaded activating", platform::kServiceStartPending}, {"loaded deactivating", platform::kServiceStopPending},
      {"loaded inactive", platform::kServiceStopped},      {"loaded failed", platform::kServiceStopped},
  };
  for (const Case& c : cases) {
    // The per-unit script "<unit>.state" holds the "LoadState ActiveState" answer to show.
    Script("Q.service.state", std::string(c.script) + "\n");
    uint32_t state = 0;
    EXPECT_TRUE(platform::QueryServiceState("Q", &state)) << c.script;
    EXPECT_EQ(state, c.state) << c.script;
  }
  // A state query is a single systemctl show of both properties.
  EXPECT_EQ(Calls().front(), "show -p LoadState,ActiveState Q.service");

  uint32_t state = 9;
  // An unknown unit gives kErrorServiceDoesNotExist and zeroes the state; the preset 9 shows the
  // reset.
  EXPECT_FALSE(platform::QueryServiceState("Missing", &state));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorServiceDoesNotExist);
  EXPECT_EQ(state, 0u);

  // An ActiveState outside the mapped set is a general failure, not a guess.
  Script("Q.service.state", "loaded maintenance\n");
  EXPECT_FALSE(platform::QueryServiceState("Q", &state));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorGenFailure) << "an answer it does not know";
  // Makes show exit with 1; the failure is then kErrorGenFailure even for an unknown name.
  Script("exit-show", "1");
  EXPECT_FALSE(platform::QueryServiceState("Missing", &state));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorGenFailure) << "a failed query is no missing service";
  EXPECT_FALSE(platform::QueryServiceState("a/b", &state));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidName);
}

TEST_F(Services, StartAndStopOnlyAskAndReportAFailedRequest) {
  // Successive queries after the start read these lines in order: first activating, then active.
  Script("My\\x20Svc.service.on-start", "loaded activating\nloaded active\n");
  // Start and stop pass --no-block, so they only request the change and return; the state is seen
  // by later queries.
  EXPECT_TRUE(platform::StartService("My Svc"));
  uint32_t state = 0;
  EXPECT_TRUE(platform::QueryServiceState("My Svc", &state));
  EXPECT_EQ(state, platform::kServiceStartPending);
  EXPECT_TRUE(platform::QueryServiceState("My Svc", &state));
  EXPECT_EQ(state, platform::kServiceRunning);
  EXPECT_TRUE(platform::StopService("My Svc"));
  // This unit's stop exits with 5, which is reported as kErrorGenFailure.
  Script("My\\x20Svc.service.exit-stop", "5");
  EXPECT_FALSE(platform::StopService("My Svc"));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorGenFailure);
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "--no-block start My\\x20Svc.service",
                         "show -p LoadState,ActiveState My\\x20Svc.service",
                         "show -p LoadState,ActiveState My\\x20Svc.service",
                         "--no-block stop My\\x20Svc.service",
                         "--no-block stop My\\x20Svc.service",
                     }));
  EXPECT_FALSE(platform::StartService("a\\b"));
  // The count stays at 5 because name validation fails before systemctl is run.
  EXPECT_EQ(Calls().size(), 5u) << "a name that cannot be a unit never reaches systemctl";

  // QEL_SYSTEMCTL chooses the systemctl program; a missing one fails with kErrorFileNotFound.
  setenv("QEL_SYSTEMCTL", dir_.file("no-systemctl").c_str(), 1);
  EXPECT_FALSE(platform::StartService("My Svc"));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
}

TEST_F(Services, CreateWritesTheUnitReloadsEnablesAndMakesTheRegistryKey) {
  const std::string program = dir_.file("c") + "/My Root $x/BRELLOCK/QELSRV";
  fs::create_directories(dir_.file("c") + "/My Root $x/BRELLOCK");
  qeltest::WriteFileBytes(program, "x");
  ASSERT_TRUE(platform::CreateService("QEL Srv", "C:\\my root $x\\brellock\\QELSRV.EXE"));
  EXPECT_EQ(qeltest::ReadFileBytes(Units() + "/QEL\\x20Srv.service"),
            "[Unit]\nDescription=QEL Srv\n\n[Service]\nExecStart=\"" + dir_.file("c") +
                "/My Root $$x/BRELLOCK/QELSRV\"\n\n[Install]\nWantedBy=multi-user.target\n")
      << "the resolved native path of the mapped program name";
  // show first confirms systemd does not know the unit; then the unit is reloaded and enabled, but
  // never started.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"show -p LoadState,ActiveState QEL\\x20Srv.service", "daemon-reload",
                                               "enable QEL\\x20Srv.service"}));
  EXPECT_TRUE(
      platform::RegKeyExists(platform::RegHive::kLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\QEL Srv"));

  // Never a second time, never over a unit systemd knows from elsewhere.
  const std::string before = qeltest::ReadFileBytes(Units() + "/QEL\\x20Srv.service");
  EXPECT_FALSE(platform::CreateService("QEL Srv", "C:\\OTHER.EXE"));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorServiceExists);
  EXPECT_EQ(qeltest::ReadFileBytes(Units() + "/QEL\\x20Srv.service"), before);
  // A unit systemd already reports as loaded blocks creation, and no file is written for it.
  Script("Packaged.service.state", "loaded inactive\n");
  EXPECT_FALSE(platform::CreateService("Packaged", "C:\\P.EXE"));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorServiceExists);
  EXPECT_FALSE(fs::exists(Units() + "/Packaged.service"));
}

TEST_F(Services, CreateRefusesRelativeProgramsAndUndoesAFailedEnable) {
  // Bare names, relative paths, a drive-relative "C:" path, an empty path and a line break are all
  // refused before any systemctl call.
  for (const char* program : {"QELSRV.EXE", "BRELLOCK\\QELSRV.EXE", "C:QELSRV.EXE", "", "C:\\a\nb.exe"}) {
    EXPECT_FALSE(platform::CreateService("S", program)) << program;
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter) << program;
  }
  EXPECT_TRUE(Calls().empty());

  // A failing enable removes the written unit file and makes no registry key.
  Script("exit-enable", "1");
  EXPECT_FALSE(platform::CreateService("S", "C:\\S.EXE"));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorGenFailure);
  EXPECT_FALSE(fs::exists(Units() + "/S.service")) << "the unit file is taken back";
  EXPECT_FALSE(platform::RegKeyExists(platform::RegHive::kLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\S"));

  // QEL_SYSTEMD_UNIT_DIR sets where units go; exit-enable is removed first so the folder alone
  // causes the kErrorPathNotFound failure.
  setenv("QEL_SYSTEMD_UNIT_DIR", dir_.file("missing-folder").c_str(), 1);
  fs::remove(Fake() + "/exit-enable");
  EXPECT_FALSE(platform::CreateService("S", "C:\\S.EXE"));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);
}

}  // namespace
