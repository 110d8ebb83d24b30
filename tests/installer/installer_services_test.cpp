// The service exports against a stand-in systemctl (the platform tests'
// fake_systemctl: it records its calls and plays scripted states): the unit
// written for an installation under a root with blanks, "%" and "$", the
// calls made, the answers of start and stop in each state, the bounded
// waits, the registry values of the extended installation, and the
// hourglass.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

#include <filesystem>
#include <string>
#include <vector>

#include "include/tarnwick.h"
#include "platform/clock.h"
#include "platform/qt/wait_cursor.h"
#include "platform/win/registry.h"
#include "tests/installer/support/installer_installation.h"
#include "tests/testsupport/fake_systemctl.h"
#include "tests/testsupport/time_scale.h"

namespace {

namespace fs = std::filesystem;
using platform::RegHive;
using qeltest::InstallerInstallation;

// The helper program is built with the platform tests; the fixture points the library at it
// through fake_.
const std::string kFakeSystemctl = std::string(QEL_BUILD_DIR) + "/tests/platform/fake_systemctl";

// The members are built in declaration order, so dir_ exists before fake_ takes its systemctl file
// from it.
class Services : public ::testing::Test {
 protected:
  std::string Units() const { return fake_.Units(); }
  std::string Fake() const { return fake_.Fake(); }
  void Script(const std::string& name, const std::string& text) const { fake_.Script(name, text); }
  std::vector<std::string> Calls() const { return fake_.Calls(); }
  void ForgetCalls() const { fake_.ForgetCalls(); }

  InstallerInstallation inst_;
  qeltest::TempDir dir_;
  qeltest::ScopedFakeSystemctl fake_{kFakeSystemctl, dir_.file("systemctl")};
};

TEST_F(Services, InstallsTheProgramOfTheRootQuotedAndOnlyOnce) {
  // The root holds a blank, "%" and "$". In the unit, "%" becomes "%%" and "$" becomes "$$", the
  // path is quoted, and the blank in the service name becomes "\x20" in the file name.
  QELSetupSetInstallDirectory("C:\\Mein 100% $Dir");
  // QELSRV.EXE is looked up as QELSRV under the root's BRELLOCK folder, and that file is what
  // ExecStart names.
  inst_.Write("Mein 100% $Dir/BRELLOCK/QELSRV", "x");
  ASSERT_EQ(QELSetupInstallQELService("QEL Dienst", "QELSRV.EXE"), 1);
  EXPECT_EQ(qeltest::ReadFileBytes(Units() + "/QEL\\x20Dienst.service"),
            "[Unit]\n"
            "Description=QEL Dienst\n"
            "\n"
            "[Service]\n"
            "ExecStart=\"" + inst_.OnC("Mein 100%% $$Dir/BRELLOCK/QELSRV") + "\"\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");
  // The state is queried first, then the daemon is reloaded and the unit enabled; nothing is
  // started.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"show -p LoadState,ActiveState QEL\\x20Dienst.service",
                                               "daemon-reload", "enable QEL\\x20Dienst.service"}));
  EXPECT_TRUE(platform::RegKeyExists(RegHive::kLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\QEL Dienst"));

  // The second installation answers 0 and leaves the unit as it was.
  Script("QEL\\x20Dienst.service.state", "loaded inactive\n");
  const std::string unit = qeltest::ReadFileBytes(Units() + "/QEL\\x20Dienst.service");
  // With a unit already loaded, the second call answers 0 and the unit's bytes stay as the first
  // call wrote them, even though it names another program.
  EXPECT_EQ(QELSetupInstallQELService("QEL Dienst", "ANDERS.EXE"), 0);
  EXPECT_EQ(qeltest::ReadFileBytes(Units() + "/QEL\\x20Dienst.service"), unit);
}

TEST_F(Services, RefusesPathsThatAreNotAbsoluteOrLeaveTheProgramFolder) {
  // InstallService wants an absolute path. The QEL variants resolve relative paths under BRELLOCK
  // but refuse any ".." step, even one that ends inside the folder.
  EXPECT_EQ(QELSetupInstallService("S", "QELSRV.EXE"), 0);
  EXPECT_EQ(QELSetupInstallService("S", "BRELLOCK\\QELSRV.EXE"), 0);
  EXPECT_EQ(QELSetupInstallQELService("S", "..\\..\\bin\\sh"), 0);
  EXPECT_EQ(QELSetupInstallQELService("S", "SUB\\..\\QELSRV.EXE"), 0);
  EXPECT_EQ(QELSetupInstallQELServiceExt("S", "..\\X.EXE", "d", "MSG.DLL"), 0);
  EXPECT_EQ(QELSetupInstallService("a/b", "C:\\X.EXE"), 0);
  // A leading "-" becomes "\x2d" in the unit name, so the name cannot be read as a systemctl
  // option.
  EXPECT_EQ(QELSetupInstallService("-h", "C:\\X.EXE"), 1) << "escaped, never an option";
  EXPECT_TRUE(fs::exists(Units() + "/\\x2dh.service"));
  for (const std::string& call : Calls()) EXPECT_EQ(call.find(" -h"), std::string::npos) << call;
  EXPECT_EQ(fs::directory_iterator(Units())->path().filename(), "\\x2dh.service") << "nothing else written";
}

TEST_F(Services, TheExtendedInstallationWritesDescriptionAndEventSource) {
  // The relative paths resolve under root\BRELLOCK: SRV\MSG.DLL becomes
  // C:\DORNAKE\BRELLOCK\SRV\MSG.DLL.
  ASSERT_EQ(QELSetupInstallQELServiceExt("QELSrv", "SRV\\QELSRV.EXE", "Der QEL-Dienst", "SRV\\MSG.DLL"), 1);
  const std::string service = "SYSTEM\\CurrentControlSet\\Services\\QELSrv";
  const std::string events = "SYSTEM\\CurrentControlSet\\Services\\eventlog\\Application\\QELSrv";
  std::string text;
  ASSERT_TRUE(platform::RegQueryString(RegHive::kLocalMachine, service, "Description", &text));
  EXPECT_EQ(text, "Der QEL-Dienst");
  ASSERT_TRUE(platform::RegQueryString(RegHive::kLocalMachine, events, "EventMessageFile", &text));
  EXPECT_EQ(text, "C:\\DORNAKE\\BRELLOCK\\SRV\\MSG.DLL") << "root\\BRELLOCK\\relative, single backslashes";
  platform::RegValue value;
  ASSERT_TRUE(platform::RegQueryValue(RegHive::kLocalMachine, events, "TypesSupported", &value));
  EXPECT_EQ(value.type, platform::kRegDword);
  EXPECT_EQ(value.dword, 7u);

  // A failed installation writes nothing.
  Script("QEL2.service.state", "loaded active\n");
  // An already active QEL2 makes the installation fail, and its event source key is never created.
  EXPECT_EQ(QELSetupInstallServiceExt("QEL2", "C:\\X.EXE", "d", "C:\\M.DLL"), 0);
  EXPECT_FALSE(platform::RegKeyExists(RegHive::kLocalMachine,
                                      "SYSTEM\\CurrentControlSet\\Services\\eventlog\\Application\\QEL2"));
}

TEST_F(Services, StopAnswersByTheStateAfterwards) {
  // An unknown unit counts as stopped: one state query, and the answer is 1.
  EXPECT_EQ(QELSetupStopService("Fehlt"), 1) << "not installed";
  EXPECT_EQ(Calls(), std::vector<std::string>{"show -p LoadState,ActiveState Fehlt.service"});

  Script("S.service.state", "loaded inactive\n");
  // Already inactive: one more query and no stop call, so the log holds two calls in all.
  EXPECT_EQ(QELSetupStopService("S"), 1) << "stopped already: nothing asked";
  EXPECT_EQ(Calls().size(), 2u);

  ForgetCalls();
  Script("S.service.state", "loaded active\n");
  // Each later query reads the next scripted line: after the non-blocking stop, two queries see
  // deactivating and the third sees inactive, which ends the wait with 1.
  Script("S.service.on-stop", "loaded deactivating\nloaded deactivating\nloaded inactive\n");
  EXPECT_EQ(QELSetupStopService("S"), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "show -p LoadState,ActiveState S.service", "--no-block stop S.service",
                         "show -p LoadState,ActiveState S.service", "show -p LoadState,ActiveState S.service",
                         "show -p LoadState,ActiveState S.service"}));

  // A stop pending is waited for, not taken for stopped.
  ForgetCalls();
  // A unit that starts out deactivating still gets the stop request as its second call, and is
  // then polled until inactive.
  Script("S.service.state", "loaded deactivating\nloaded inactive\n");
  EXPECT_EQ(QELSetupStopService("S"), 1);
  EXPECT_EQ(Calls()[1], "--no-block stop S.service");

  // A query that fails is no "not installed".
  Script("exit-show", "1");
  EXPECT_EQ(QELSetupStopService("S"), 0);
}

TEST_F(Services, StartAnswersWhetherItRunsAfterwards) {
  EXPECT_EQ(QELSetupStartService("Fehlt"), 0);

  Script("S.service.state", "loaded inactive\n");
  // Two activating polls, then active: the start answers 1.
  Script("S.service.on-start", "loaded activating\nloaded activating\nloaded active\n");
  EXPECT_EQ(QELSetupStartService("S"), 1);

  fs::remove(Fake() + "/S.service.on-start");
  Script("S.service.state", "loaded active\n");
  Script("S.service.exit-start", "1");
  EXPECT_EQ(QELSetupStartService("S"), 1) << "running already: the refused start does not matter";

  Script("S.service.state", "loaded inactive\n");
  // The start is refused and the state stays inactive, so the answer is 0.
  EXPECT_EQ(QELSetupStartService("S"), 0) << "refused and not running";

  // The wait for a service that fell back to stopped lasts to its 30 s
  // limit: on the scaled clock they pass in 1.5 s.
  fs::remove(Fake() + "/S.service.exit-start");
  Script("S.service.on-start", "loaded activating\nloaded failed\n");
  // Scaled by 0.05, the 30 s limit passes in about 1.5 s of real time.
  qeltest::ScopedTimeScale fast(0.05);
  EXPECT_EQ(QELSetupStartService("S"), 0) << "fell back to stopped";
}

TEST_F(Services, AServiceStuckPendingEndsTheWaitOnTheScaledClock) {
  // 30 s of the clock pass in 1.5 s (a run of systemctl may take as long).
  qeltest::ScopedTimeScale fast(0.05);
  Script("S.service.state", "loaded inactive\n");
  Script("S.service.on-start", "loaded activating\n");
  const uint64_t start = platform::TickCount64();
  EXPECT_EQ(QELSetupStartService("S"), 0);
  const uint64_t waited = platform::TickCount64() - start;
  // The scaled tick count must reach the 30000 ms limit; the upper bound allows for each poll
  // running a program.
  EXPECT_GE(waited, 30000u);
  EXPECT_LT(waited, 120000u) << "about the 30 s limit (each poll runs a program)";
  const std::vector<std::string> calls = Calls();
  EXPECT_GE(calls.size(), 3u) << "polled";
  // Polling every 100 ms over 30 s gives 300 polls, plus the first query, the start call and some
  // slack, hence 310.
  EXPECT_LE(calls.size(), 310u) << "no faster than every 100 ms";

  Script("S.service.state", "loaded active\n");
  Script("S.service.on-stop", "loaded deactivating\n");
  // The stop waits the same limit on a unit stuck deactivating, and answers 0.
  EXPECT_EQ(QELSetupStopService("S"), 0);
}

TEST(WaitCursor, TheHourglassShowsForItsScopeAndNests) {
  ASSERT_NE(qApp, nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  {
    platform::qt::ScopedWaitCursor outer;
    EXPECT_TRUE(outer.Shown());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      platform::qt::ScopedWaitCursor inner;
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
