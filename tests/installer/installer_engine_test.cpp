// The library's engine task on the real engine: the engine test by version
// and size, the task and its lock file, the exclusive lock against another
// process (tarnwick-call with the library, or this test process
// registering a task of its own), the release at the library's unload, and
// the dataset layer that takes the lent task and lets it go again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/qelvornixs.h"
#include "include/tarnwick.h"
#include "installer/engine/ClsQELSetupVornixs.h"
#include "installer/frame/EngineUse.h"
#include "platform/path.h"
#include "tests/installer/support/installer_installation.h"
#include "tests/testsupport/fake_systemctl.h"
#include "tests/testsupport/pe_fixture.h"
#include "tests/testsupport/peer_process.h"

namespace {

namespace fs = std::filesystem;
using qeltest::InstallerInstallation;
using qeltest::PeerProcess;
using tarnwick::VornixsState;

// The library as the test's build installs it; the peer harness loads this file in its own
// process.
const std::string kLibrary = std::string(QEL_PROGRAM_FOLDER) + "/libTarnwick.so";
const std::string kHarness = QEL_TARNWICK_CALL;  // the administrator's tool, tarnwick-call
// A task number this process registers directly with the engine, to probe whether the lock lets
// others in.
constexpr int32_t kOtherTask = 4242;

// A PE file of that version padded to the size.
std::string EngineFixture(uint16_t major, size_t size) {
  // Only the version in the PE header and the file size are read; zero bytes fill the file up to
  // the size.
  std::string bytes = qeltest::BuildPeWithVersion(major, 0, 0, 1);
  bytes.resize(size, '\0');
  return bytes;
}

class EngineTask : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(inst_.OnC("DORNAKE/BRELLOCK"));
    // The engine is bound from the program folder before any test, so the setup calls and the
    // direct vorx calls use the same engine.
    ASSERT_TRUE(tarnwick::BindEngineFrom(QEL_PROGRAM_FOLDER));
    vorx::IdxVorxSetDoMsgBoxLogSilent(1);
  }
  void TearDown() override {
    InstallerInstallation::Fresh();
    // Disconnecting the default database keeps a connection on a lent task from carrying over into
    // the next test.
    QELDefaultDatabase()->SetConnected(false);
  }
  // The installation's engine library (only its version and size count).
  void EngineFile(uint16_t major = 5, size_t size = 4096, const std::string& root = "DORNAKE") {
    // The engine library lies at <root>/BRELLOCK/libVORNIX32.so; a different root lets one test
    // hold two installations.
    inst_.Write(root + "/BRELLOCK/libVORNIX32.so", EngineFixture(major, size));
  }

  // Whether the folder holds a file of that name in any letter case.
  bool HasFile(const std::string& folder, const std::string& name) const {
    for (const auto& entry : fs::directory_iterator(inst_.OnC(folder)))
      if (platform::NamesEqualIgnoreCase(entry.path().filename().string(), name)) return true;
    return false;
  }

  InstallerInstallation inst_;
};

TEST_F(EngineTask, WithoutAnEngineLibraryNothingIsLocked) {
  // Without libVORNIX32.so the state records vtsNoEngine and the client-server answer is 0.
  EXPECT_EQ(QELSetupVorxNeedClientServerVornixs(), 0);
  EXPECT_EQ(VornixsState().TestState, tarnwick::vtsNoEngine);
  // The lock calls still answer 1 but register no task, and releasing twice is harmless.
  EXPECT_EQ(QELSetupVorxLockExklExt(), 1);
  EXPECT_EQ(VornixsState().Task, 0) << "no task registered";
  EXPECT_FALSE(VornixsState().LockHeld);
  EXPECT_EQ(QELSetupVorxLockExkl(), 1);
  QELSetupVorxReleaseHandle();
  QELSetupVorxReleaseHandle();
  EXPECT_EQ(VornixsState().Task, 0);
}

TEST_F(EngineTask, TheClientServerTestComparesTheMajorVersionAsANumber) {
  struct Case {
    uint16_t major;
    size_t size;
    int32_t clientServer;
  } cases[] = {
      {3, 1000000, 1}, {3, 900000, 0}, {0, 900001, 1}, {4, 1000000, 0},
      {9, 1000000, 0}, {10, 1000000, 0}, {10, 1500001, 1}, {39, 1000000, 0},
  };
  // From the table: at 1000000 bytes only major 3 answers 1; 3 and 0 flip between 900000 and
  // 900001 bytes; 10 needs more than 1000000 bytes (1500001 answers 1); 4, 9 and 39 at 1000000
  // answer 0.
  for (const Case& c : cases) {
    InstallerInstallation::Fresh();
    EngineFile(c.major, c.size);
    EXPECT_EQ(QELSetupVorxNeedClientServerVornixs(), c.clientServer) << c.major << " " << c.size;
  }
  // The answer is kept for the root; a new root tests again.
  InstallerInstallation::Fresh();
  EngineFile(3, 1000000);
  // A second installation under OTHER has version 4, but the current root is still DORNAKE.
  EngineFile(4, 1000000, "OTHER");
  EXPECT_EQ(QELSetupVorxNeedClientServerVornixs(), 1);
  EngineFile(4, 1000000);
  // The engine under DORNAKE is now version 4, yet the cached answer for that root stays 1.
  EXPECT_EQ(QELSetupVorxNeedClientServerVornixs(), 1) << "kept for the same root";
  QELSetupSetInstallDirectory("C:\\OTHER");
  // Changing the install directory makes the result be computed again, against OTHER's version-4
  // engine.
  EXPECT_EQ(QELSetupVorxNeedClientServerVornixs(), 0);
  EXPECT_EQ(VornixsState().TestedRoot, u"C:\\OTHER");
}

TEST_F(EngineTask, TheTaskLiesInTheProgramFolderUnlessTheLockFileIsAFullPath) {
  inst_.MainIni("[Network]\r\nLockFile=LoCk.DaT\r\n");
  // The first call registers the fixed setup task; the second returns the same number without
  // registering it again.
  EXPECT_EQ(QELSetupVorxGetHandle(), tarnwick::kSetupVornixsTask);
  EXPECT_EQ(QELSetupVorxGetHandle(), tarnwick::kSetupVornixsTask) << "once";
  EXPECT_TRUE(HasFile("DORNAKE/BRELLOCK", "LOCK.DAT")) << "the engine's lock file in the program folder";
  // The engine's user list is created next to the lock file, wherever that is.
  EXPECT_TRUE(HasFile("DORNAKE/BRELLOCK", "curusers.lok"));
  // The engine refuses to register the task number a second time (-101), which shows the library
  // holds it.
  EXPECT_EQ(vorx::InitIdxForProcess(tarnwick::kSetupVornixsTask, "C:\\DORNAKE\\BRELLOCK\\LoCk.DaT", -1),
            -101)
      << "registered by the library";
  QELSetupVorxReleaseHandle();
  EXPECT_EQ(VornixsState().Task, 0);

  fs::create_directories(inst_.OnC("DATEN"));
  // A full path in LockFile puts both the lock file and curusers.lok in that folder instead of the
  // program folder.
  inst_.MainIni("[Network]\r\nLockFile=C:\\DATEN\\Sperre.dat\r\n");
  EXPECT_EQ(QELSetupVorxGetHandle(), tarnwick::kSetupVornixsTask);
  EXPECT_TRUE(HasFile("DATEN", "SPERRE.DAT"));
  EXPECT_TRUE(HasFile("DATEN", "curusers.lok"));
  EXPECT_FALSE(HasFile("DORNAKE/BRELLOCK", "SPERRE.DAT"));
}

TEST_F(EngineTask, TheExclusiveLockKeepsOtherProcessesOutUntilReleasedOrUnloaded) {
  EngineFile();
  inst_.MainIni("[Network]\r\nLockFile=C:\\DORNAKE\\BRELLOCK\\LOCK.DAT\r\n");
  const char* lockFile = "C:\\DORNAKE\\BRELLOCK\\LOCK.DAT";
  // The engine's application counter and user list as they are without tasks.
  ASSERT_EQ(vorx::InitIdxForProcess(kOtherTask, lockFile, -1), 0);
  vorx::QuitIdxForProcess(kOtherTask);
  const std::string apps = inst_.Read("DORNAKE/BRELLOCK/VORNIXS.APP");
  const std::string users = inst_.Read("DORNAKE/BRELLOCK/curusers.lok");
  {
    // The harness loads the library in a separate process and answers each call with "OK" plus its
    // result.
    PeerProcess harness(kHarness, {kLibrary});
    ASSERT_EQ(harness.Ask("QELSetupVorxLockExklExt"), "OK 1");
    EXPECT_EQ(harness.Ask("QELSetupVorxGetHandle"), "OK 55443322");
    // While the harness holds the exclusive lock, this process's registration fails with -103.
    EXPECT_EQ(vorx::InitIdxForProcess(kOtherTask, lockFile, -1), -103) << "kept out while the lock is held";

    EXPECT_EQ(harness.Ask("QELSetupVorxReleaseHandle"), "OK");
    ASSERT_EQ(vorx::InitIdxForProcess(kOtherTask, lockFile, -1), 0) << "released";
    // While this process's task runs, the exclusive lock is refused, and refused again on a second
    // request.
    EXPECT_EQ(harness.Ask("QELSetupVorxLockExklExt"), "OK 0") << "another task runs";
    EXPECT_EQ(harness.Ask("QELSetupVorxLockExklExt"), "OK 0") << "asked again";
    vorx::QuitIdxForProcess(kOtherTask);
    EXPECT_EQ(harness.Ask("QELSetupVorxLockExklExt"), "OK 1") << "after it quit";
    // The harness's task is counted in VORNIXS.APP while it runs.
    EXPECT_NE(inst_.Read("DORNAKE/BRELLOCK/VORNIXS.APP"), apps) << "counted while it runs";
    // The harness unloads the library with the lock held.
  }
  // The harness leaves the block still holding the lock; its unload restores the counter and user
  // list and frees the lock.
  EXPECT_EQ(inst_.Read("DORNAKE/BRELLOCK/VORNIXS.APP"), apps) << "counted off at the unload";
  EXPECT_EQ(inst_.Read("DORNAKE/BRELLOCK/curusers.lok"), users) << "its user logged out";
  ASSERT_EQ(vorx::InitIdxForProcess(kOtherTask, lockFile, -1), 0) << "the unload released the lock";
  vorx::QuitIdxForProcess(kOtherTask);

  // This process takes the lock in its turn; the harness is kept out.
  ASSERT_EQ(QELSetupVorxLockExklExt(), 1);
  EXPECT_TRUE(VornixsState().LockHeld);
  PeerProcess harness(kHarness, {kLibrary});
  EXPECT_EQ(harness.Ask("QELSetupVorxGetHandle"), "OK 0");
  QELSetupVorxReleaseHandle();
  EXPECT_FALSE(VornixsState().LockHeld);
  // After the release the harness gets the same task number it reported before, registered in its
  // own process.
  EXPECT_EQ(harness.Ask("QELSetupVorxGetHandle"), "OK 55443322") << "a task of the same number, in its process";
}

TEST_F(EngineTask, TheDatasetLayerUsesTheLentTaskAndIsDetachedAtTheRelease) {
  inst_.MainIni("[Network]\r\nLockFile=C:\\DORNAKE\\BRELLOCK\\LOCK.DAT\r\n");
  ASSERT_EQ(QELSetupVorxGetHandle(), tarnwick::kSetupVornixsTask);
  TQELDatabase* database = QELDefaultDatabase();
  // Connecting while a task is lent makes the dataset layer use that task instead of registering
  // its own.
  database->SetConnected(true);
  EXPECT_EQ(database->hVornixs(), tarnwick::kSetupVornixsTask) << "no task of its own";

  QELSetupVorxReleaseHandle();
  // The release closes the layer's connection before ending the task, so the layer never holds a
  // handle that is gone.
  EXPECT_FALSE(database->Connected()) << "the connection on the lent task is closed";
  // A fresh registration of the setup's task number succeeds (0), which shows the release ended it
  // in the engine.
  EXPECT_EQ(vorx::InitIdxForProcess(tarnwick::kSetupVornixsTask, "C:\\DORNAKE\\BRELLOCK\\LOCK.DAT", -1), 0)
      << "the task was ended";
  vorx::QuitIdxForProcess(tarnwick::kSetupVornixsTask);

  database->SetConnected(true);
  // With nothing lent, connecting registers a task of the layer's own.
  const int32_t own = database->hVornixs();
  EXPECT_NE(own, 0);
  EXPECT_NE(own, tarnwick::kSetupVornixsTask) << "the layer registers a task of its own again";
  database->SetConnected(false);
}

TEST_F(EngineTask, StoppingAServiceEndsTheTaskFirst) {
  // A fake systemctl stands in for the service manager, so stopping a service touches no real
  // service.
  qeltest::ScopedFakeSystemctl systemctl(std::string(QEL_BUILD_DIR) + "/tests/platform/fake_systemctl",
                                        inst_.OnC("systemctl"));
  EngineFile();
  inst_.MainIni("[Network]\r\nLockFile=C:\\DORNAKE\\BRELLOCK\\LOCK.DAT\r\n");
  ASSERT_EQ(QELSetupVorxLockExklExt(), 1);
  // The answer is 1 even though the service is not installed, and the task is ended and the lock
  // freed all the same.
  EXPECT_EQ(QELSetupStopService("QELSrv"), 1) << "not installed";
  EXPECT_EQ(VornixsState().Task, 0);
  EXPECT_FALSE(VornixsState().LockHeld);
  // Another task can register afterwards, so the lock file is free.
  EXPECT_EQ(vorx::InitIdxForProcess(kOtherTask, "C:\\DORNAKE\\BRELLOCK\\LOCK.DAT", -1), 0);
  vorx::QuitIdxForProcess(kOtherTask);
}

}  // namespace
