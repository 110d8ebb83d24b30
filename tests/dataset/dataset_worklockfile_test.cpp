// The work lock file a database component connects with, and its network and
// locking settings, from the main ini file or from its own properties; the
// counter file of active applications next to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/config/QELInFGl.h"
#include "core/files/cWin32File.h"
#include "core/text/codec.h"
#include "dataset/engine/AppCounterFile.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/VornixsErrors.h"
#include "dataset/engine/qelvornixs.h"
#include "tests/dataset/support/vornix_support.h"
#include "tests/testsupport/time_scale.h"

namespace {

using namespace vornixtest;

// Builds the path the cases below expect when the lock file falls back to the running program's
// folder, joined with the same helper the configuration code uses.
String InProgramFolder(const String& name) { return JoinConfigPath(GetProgramFolder(), name); }

// One main ini scenario: the ini text, the workstation number written to the registry, and what
// the component should report once it has tried to connect.
struct LockFileCase {
  const char* name;
  const char* mainIni;
  const char* workstation;  // registry "WorkStation"; "" none
  String expected;          // the work lock file
  // True when the engine's init is expected to get -1 as its third argument and Netzwerk() to
  // answer true.
  bool network;
  bool shouldLock;
};
// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const LockFileCase& c, std::ostream* out) { *out << c.name; }

class WorkLockFileFromIni : public StandInEngineTest, public ::testing::WithParamInterface<LockFileCase> {};

// Connects (the stand-in engine refuses the registration with -1031) and
// checks what the engine got and what the component took.
TEST_P(WorkLockFileFromIni, TakesTheLockFileAndSettings) {
  const LockFileCase& c = GetParam();
  // Only the NETZ folder is created on the installation's C: drive; FEHLT never exists, which is
  // what the missing-folder cases depend on.
  std::filesystem::create_directories(inst_.OnC("NETZ"));
  inst_.MainIni(c.mainIni);
  inst_.Workstation(c.workstation);
  TQELDatabase* db = QELDefaultDatabase();
  // The connect throws because the engine refuses the registration, but init has already run once,
  // so the arguments it got and the settings the component derived can still be checked.
  EXPECT_THROW(db->SetConnected(true), EVornixs);
  ASSERT_EQ(Calls(kOrdInit), 1);
  EXPECT_EQ(db->WorkLockFileAsStr(), c.expected);
  EXPECT_EQ(db->WorkLockFile(), UnicodeToAnsi(c.expected));
  // The last recorded engine call carries the network flag as its third argument: -1 on a network,
  // 0 locally.
  EXPECT_EQ(Last().args[2], c.network ? -1 : 0);
  EXPECT_EQ(db->Netzwerk(), c.network);
  // On a network the component always locks; locally it locks only with MultiApp=1.
  EXPECT_EQ(db->ShouldLock(), c.shouldLock);
}

// The [KarteN] section counts only with Installed=1 and a matching workstation: workstation "3"
// takes C:\NETZ\LOCK3.DAT, workstation "4" keeps the [Network] file, and locally [Karte3] is
// ignored. Locally, a missing folder or a bare file name puts the file in the program folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkLockFileFromIni,
    ::testing::Values(
        LockFileCase{"NoLockFileKeyGivesLockDatInTheProgramFolder", "[Login]\r\nUserKuerz=AB\r\n", "",
                     InProgramFolder(u"LOCK.DAT"), false, false},
        LockFileCase{"LocalWithMultiApp", "[Network]\r\nLockFile=C:\\DATEN\\LOCK.DAT\r\nMultiApp=1\r\n", "",
                     u"C:\\DATEN\\LOCK.DAT", false, true},
        LockFileCase{"LocalWithoutMultiApp", "[Network]\r\nLockFile=C:\\DATEN\\LOCK.DAT\r\nMultiApp=0\r\n", "",
                     u"C:\\DATEN\\LOCK.DAT", false, false},
        LockFileCase{"NetworkAlwaysLocks", "[Network]\r\nInstalled=1\r\nLockFile=C:\\DATEN\\LOCK.DAT\r\n", "",
                     u"C:\\DATEN\\LOCK.DAT", true, true},
        LockFileCase{"TheWorkstationsSectionNamesItsOwn",
                     "[Network]\r\nInstalled=1\r\nLockFile=C:\\DATEN\\LOCK.DAT\r\n[Karte3]\r\nLockFile=C:\\NETZ\\"
                     "LOCK3.DAT\r\n",
                     "3", u"C:\\NETZ\\LOCK3.DAT", true, true},
        LockFileCase{"AnotherWorkstationKeepsTheCommonOne",
                     "[Network]\r\nInstalled=1\r\nLockFile=C:\\DATEN\\LOCK.DAT\r\n[Karte3]\r\nLockFile=C:\\NETZ\\"
                     "LOCK3.DAT\r\n",
                     "4", u"C:\\DATEN\\LOCK.DAT", true, true},
        LockFileCase{"LocalWorkstationSectionsDoNotCount",
                     "[Network]\r\nLockFile=C:\\DATEN\\LOCK.DAT\r\n[Karte3]\r\nLockFile=C:\\NETZ\\LOCK3.DAT\r\n", "3",
                     u"C:\\DATEN\\LOCK.DAT", false, false},
        LockFileCase{"LocalMissingFolderFallsBackToTheProgramFolder",
                     "[Network]\r\nLockFile=C:\\FEHLT\\LOCK.DAT\r\n", "", InProgramFolder(u"LOCK.DAT"), false,
                     false},
        LockFileCase{"ALockFileWithoutFolderLiesInTheProgramFolder", "[Network]\r\nLockFile=SPERRE.DAT\r\n", "",
                     InProgramFolder(u"SPERRE.DAT"), false, false}));

// Unlike the local case, a network installation does not replace a lock file in a missing folder;
// the connect fails with -104, and the message lists the network flag and the lock file.
TEST_F(StandInEngineTest, OnANetworkAMissingLockFolderFailsTheConnect) {
  inst_.MainIni("[Network]\r\nInstalled=1\r\nLockFile=C:\\FEHLT\\LOCK.DAT\r\n");
  TQELDatabase* db = QELDefaultDatabase();
  try {
    db->SetConnected(true);
    FAIL();
  } catch (const EVornixs& e) {
    EXPECT_EQ(e.Message(),
              u"Beim Verbinden mit der Vornixs ist der Fehler -104 aufgetreten !\r\nNetz\t1\r\nLockfile\t"
              u"C:\\FEHLT\\LOCK.DAT");
  }
  // No init call shows the folder check happens before the engine is initialised, and the
  // component stays disconnected.
  EXPECT_EQ(Calls(kOrdInit), 0);
  EXPECT_FALSE(db->Connected());
}

struct PropertyCase {
  const char* name;
  String lockFile;
  bool network;
  String expected;
};
void PrintTo(const PropertyCase& c, std::ostream* out) { *out << c.name; }

class WorkLockFileFromProperties : public StandInEngineTest, public ::testing::WithParamInterface<PropertyCase> {};

// The main ini would make the network flag, MultiApp and the missing folder change every result,
// so matching results show the properties alone were used.
TEST_P(WorkLockFileFromProperties, TakesTheLockFileProperty) {
  const PropertyCase& c = GetParam();
  // The main ini file would say otherwise; it is not read.
  inst_.MainIni("[Network]\r\nInstalled=1\r\nLockFile=C:\\FEHLT\\LOCK.DAT\r\nMultiApp=1\r\n");
  TQELDatabase* db = QELDefaultDatabase();
  db->SetUseQELIniFile(false);
  db->SetLockFile(c.lockFile);
  db->SetNetzwerk(c.network);
  EXPECT_THROW(db->SetConnected(true), EVornixs);
  ASSERT_EQ(Calls(kOrdInit), 1);
  EXPECT_EQ(db->WorkLockFileAsStr(), c.expected);
  EXPECT_EQ(Last().args[2], c.network ? -1 : 0);
  // ShouldLock stays false even when the network property is set, unlike the ini path, where a
  // network always locks.
  EXPECT_FALSE(db->ShouldLock());
}

// From properties, an empty name becomes LOCK.DAT and a bare name lands in the program folder, but
// a missing folder is kept as given instead of falling back.
INSTANTIATE_TEST_SUITE_P(Cases, WorkLockFileFromProperties,
                         ::testing::Values(PropertyCase{"Named", u"C:\\DATEN\\X.DAT", true, u"C:\\DATEN\\X.DAT"},
                                           PropertyCase{"Empty", u"", false, InProgramFolder(u"LOCK.DAT")},
                                           PropertyCase{"WithoutFolder", u"X.DAT", false, InProgramFolder(u"X.DAT")},
                                           PropertyCase{"MissingFolderIsKept", u"C:\\FEHLT\\X.DAT", false,
                                                        u"C:\\FEHLT\\X.DAT"}));

// LockPath is the lock file's folder with a trailing backslash, here C:\DATEN\; AppLockFile joins
// that folder with the counter file name.
TEST_F(StandInEngineTest, LockPathAndCounterFile) {
  TQELDatabase* db = QELDefaultDatabase();
  db->SetAutoConnect(false);
  EXPECT_EQ(db->LockPath(), u"C:\\DATEN\\");
  EXPECT_EQ(db->AppLockFile(), u"C:\\DATEN\\VORNIXS.APP");
  // Renaming changes only the file part; the name is set back so the checks below work on
  // VORNIXS.APP.
  db->SetAppLockFileName(u"ANDERE.APP");
  EXPECT_EQ(db->AppLockFile(), u"C:\\DATEN\\ANDERE.APP");
  db->SetAppLockFileName(u"VORNIXS.APP");

  // Not connected: the counter file is read directly; -1 while it is missing.
  EXPECT_EQ(db->ActiveApps(), -1);
  db->SetActiveApps(3);
  // The counter is stored as a four-byte little-endian int32: 3 becomes 03 00 00 00.
  EXPECT_EQ(qeltest::ReadFileBytes(inst_.OnC("DATEN/VORNIXS.APP")), std::string("\x03\0\0\0", 4));
  EXPECT_EQ(db->ActiveApps(), 3);
  // Rewritten as the one value, whatever the file held.
  qeltest::WriteFileBytes(inst_.OnC("DATEN/VORNIXS.APP"), std::string("\x07\0\0\0garbage", 11));
  // Only the first four bytes are read, so the trailing text is ignored and the value is 7.
  EXPECT_EQ(db->ActiveApps(), 7);
  db->SetActiveApps(-2);
  // -2 is written in two's complement, FE FF FF FF, and replaces the whole eleven-byte file with
  // four bytes.
  EXPECT_EQ(qeltest::ReadFileBytes(inst_.OnC("DATEN/VORNIXS.APP")), std::string("\xFE\xFF\xFF\xFF", 4));
  // Neither the read nor the write went through the engine.
  EXPECT_EQ(Calls(kOrdGetAnzActiveApp), 0);
  EXPECT_EQ(Calls(kOrdInit), 0);  // AutoConnect off: no connect

  // A short file reads as -1.
  qeltest::WriteFileBytes(inst_.OnC("DATEN/VORNIXS.APP"), std::string("\x07\0", 2));
  // Fewer than four bytes reads as -1, the same as a missing file.
  EXPECT_EQ(db->ActiveApps(), -1);
}

// The engine reads and changes the counter under a lock of bytes 0..9; the
// direct access waits for it (500 ms) and gives up after that.
TEST_F(StandInEngineTest, TheCounterFileIsReadAndWrittenUnderTheEnginesLock) {
  // Scales the waits so the 500 ms wait takes about 10 ms.
  qeltest::ScopedTimeScale scale(0.02);
  const String file = u"C:\\DATEN\\VORNIXS.APP";
  WriteAppCounterFile(file, 5);
  cWin32File engineSide;
  engineSide.OpenReadWrite(file, 0);
  // Holds the same byte range, 0 to 9, that the engine locks, from a second handle.
  engineSide.Lock(0, 10, -1);
  // While the range is held, the read gives up with -1 and the write throws.
  EXPECT_EQ(ReadAppCounterFile(file), -1);
  EXPECT_THROW(WriteAppCounterFile(file, 6), Exception);
  // After Close the range is free; the value is still 5 because the failed write changed nothing.
  engineSide.Close();
  EXPECT_EQ(ReadAppCounterFile(file), 5);
  WriteAppCounterFile(file, 6);
  EXPECT_EQ(ReadAppCounterFile(file), 6);
}

}  // namespace
