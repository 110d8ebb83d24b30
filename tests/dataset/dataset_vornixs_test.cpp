// The engine binding against the recording stand-in engine of tests/proxy:
// the wrappers of VORXTYP, the module's task number, the connection with a
// lent task, the connect failure texts, the settings that need a closed
// connection, the open-dataset list and the database components' list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/StringList.h"
#include "core/text/codec.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixsErrors.h"
#include "dataset/engine/cOpenDBs.h"
#include "dataset/engine/cQELDatabases.h"
#include "dataset/engine/cVornixs.h"
#include "dataset/engine/qelvornixs.h"
#include "tests/dataset/support/vornix_support.h"

namespace {

using namespace vornixtest;

using VorxWrappers = StandInEngineTest;

TEST_F(VorxWrappers, NamesReachTheEngineAsWindows1252) {
  EXPECT_EQ(vorx::IdxOpenStr(7, u"C:\\DATEN\\M\u00dcLLER.DAT"), TestEngineAnswer(kOrdOpen));
  EXPECT_STREQ(Last().texts[0], "C:\\DATEN\\M\xDCLLER.DAT");
  EXPECT_EQ(Last().args[0], 7);
  EXPECT_EQ(vorx::IdxCreateStr(8, u"\u20ac.DAT"), TestEngineAnswer(kOrdCreate));
  EXPECT_STREQ(Last().texts[0], "\x80.DAT");
  EXPECT_EQ(vorx::InitIdxForProcessStr(9, u"C:\\LOCK.DAT", -1), TestEngineAnswer(kOrdInit));
  EXPECT_STREQ(Last().texts[0], "C:\\LOCK.DAT");
  EXPECT_EQ(Last().args[2], -1);
  EXPECT_EQ(vorx::CreateTaskLockFileStr(9, u"JOB"), TestEngineAnswer(kOrdCreateTaskLockFile));
  EXPECT_EQ(vorx::FreeTaskLockFileStr(9, u"JOB"), TestEngineAnswer(kOrdFreeTaskLockFile));
  EXPECT_STREQ(Last().texts[0], "JOB");
  EXPECT_EQ(vorx::IdxLinkedOpenStr(9, u"S.DAT", u"L.DAT"), TestEngineAnswer(kOrdLinkedOpen));
  EXPECT_STREQ(Last().texts[0], "S.DAT");
  EXPECT_STREQ(Last().texts[1], "L.DAT");
}

TEST_F(VorxWrappers, NamesWindows1252CannotHoldAreRefusedWithoutCallingTheEngine) {
  // Never made best-fit into another file's name ("\u0141" would become "L").
  const String polish = u"C:\\DATEN\\\u0141ODZ.DAT";
  const String withZero = String(u"C:\\DATEN\\A.DAT") + u'\0' + u"X";
  for (const String& name : {polish, withZero}) {
    EXPECT_EQ(vorx::IdxOpenStr(7, name), -3);
    EXPECT_EQ(vorx::IdxCreateStr(7, name), -4);
    EXPECT_EQ(vorx::InitIdxForProcessStr(7, name, 0), -104);
    EXPECT_EQ(vorx::CreateTaskLockFileStr(7, name), 0);
    EXPECT_EQ(vorx::FreeTaskLockFileStr(7, name), 0);
    EXPECT_EQ(vorx::IdxLinkedOpenStr(7, name, u"L.DAT"), -3);
    EXPECT_EQ(vorx::IdxLinkedOpenStr(7, u"S.DAT", name), -3);
  }
  EXPECT_EQ(record_->calls, 0);
}

TEST_F(VorxWrappers, StubsAndDerivedCalls) {
  char start[4] = {};
  char end[4] = {};
  // Boost only with the flag.
  EXPECT_EQ(vorx::IdxBoostStartIfFlag(7, 3, 2, start, end, false), -1);
  EXPECT_EQ(Calls(kOrdBoostStart), 0);
  EXPECT_EQ(vorx::IdxBoostStartIfFlag(7, 3, 2, start, end, true), TestEngineAnswer(kOrdBoostStart));
  EXPECT_EQ(Last().args[2], 2);
  // The prefetching read is the plain one.
  int32_t position = 0;
  EXPECT_EQ(vorx::IdxReadExtPrefetched(7, 3, start, &position), TestEngineAnswer(kOrdReadExt));
  EXPECT_EQ(Last().ordinal, kOrdReadExt);
  // The burst mode drops its fourth argument.
  EXPECT_EQ(vorx::IdxStartBurstModeExt(7, 3, 1, 99), TestEngineAnswer(kOrdStartBurstMode));
  EXPECT_EQ(Last().argc, 3);
  EXPECT_EQ(Last().args[2], 1);
  // The version stub: "v1" and its length, never the engine.
  const int before = record_->calls;
  char text[8] = "xxxxxxx";
  EXPECT_EQ(vorx::IdxGetVersionsInfoStub(text, sizeof text), 2);
  EXPECT_STREQ(text, "v1");
  char small[3] = "xy";
  EXPECT_EQ(vorx::IdxGetVersionsInfoStub(small, 2), 2);
  EXPECT_STREQ(small, "xy");  // no room: left as it was
  EXPECT_EQ(record_->calls, before);
  // So the database component reports "v1" and no prefetching.
  EXPECT_EQ(QELDefaultDatabase()->getVersionsString(), u"v1");
  EXPECT_FALSE(QELDefaultDatabase()->getIsPrefetchImplemented());
}

// ---- Task numbers ----

TEST(ModuleTask, TheNumberIsTheLoadAddressIn31BitsNeverReserved) {
  const int32_t task = ModuleTaskNumber();
  EXPECT_GT(task, 0);
  EXPECT_NE(task, kSetupEngineTask);
  EXPECT_EQ(ModuleTaskNumber(), task);
  const int32_t cases[][2] = {
      {5, 6},
      {kSetupEngineTask - 1, kSetupEngineTask + 1},
      {0x7FFFFFFF, 1},
      {0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(NextTaskNumber(c[0]), c[1]) << c[0];
}

// ---- The connection on a lent task ----

class Connection : public StandInEngineTest {
 protected:
  TQELDatabase& Db() { return *QELDefaultDatabase(); }
};

TEST_F(Connection, ALentTaskIsNeitherRegisteredNorEnded) {
  UseExternalEngineHandle(kSetupEngineTask);
  Db().SetConnected(true);
  EXPECT_TRUE(Db().Connected());
  EXPECT_EQ(Db().hVornixs(), kSetupEngineTask);
  EXPECT_EQ(Calls(kOrdInit), 0);
  Db().SetConnected(false);
  EXPECT_FALSE(Db().Connected());
  EXPECT_EQ(Db().hVornixs(), 0);
  EXPECT_EQ(Calls(kOrdQuit), 0);

  // Connected again on the lent task, then the lender takes it back: the
  // connection ends without ending the task, and the next connect registers
  // the module's own task.
  Db().SetConnected(true);
  RecordingDataSet dataSet;
  RegisterOpenTable(u"", &dataSet, true);
  UseExternalEngineHandle(0);
  EXPECT_FALSE(Db().Connected());
  EXPECT_EQ(Db().hVornixs(), 0);
  EXPECT_EQ(Calls(kOrdQuit), 0);
  EXPECT_EQ(dataSet.calls, std::vector<std::string>{"close"});
  EXPECT_THROW(Db().SetConnected(true), EVornixs);  // the stand-in answers -1031
  EXPECT_EQ(Calls(kOrdInit), 1);
  EXPECT_EQ(Last().args[0], ModuleTaskNumber());
  EXPECT_EQ(Db().hVornixs(), ModuleTaskNumber());
}

TEST_F(Connection, FailedRegistrationsRaiseTheConnectTextAndStayClosed) {
  Db().SetUseQELIniFile(false);
  Db().SetLockFile(u"C:\\DATEN\\LOCK.DAT");
  Db().SetNetzwerk(true);
  try {
    Db().SetConnected(true);
    FAIL();
  } catch (const EVornixsOnlyOneApp&) {
    FAIL() << "only -103 selects EVornixsOnlyOneApp";
  } catch (const EVornixs& e) {
    EXPECT_STREQ(e.ClassName(), "EVornixs");
    EXPECT_EQ(e.Message(),
              u"Beim Verbinden mit der Vornixs ist der Fehler -1031 aufgetreten !\r\nNetz\t1\r\nLockfile\t"
              u"C:\\DATEN\\LOCK.DAT");
  }
  EXPECT_FALSE(Db().Connected());
  EXPECT_EQ(Last().args[2], -1);  // network
  // The connection check of the operations that need one.
  try {
    Db().DoAutoConnect();  // AutoConnect tries again, fails again
    FAIL();
  } catch (const EVornixs&) {
  }
  Db().SetAutoConnect(false);
  try {
    Db().DoAutoConnect();
    FAIL();
  } catch (const EVornixs& e) {
    EXPECT_EQ(e.Message(), u"Es besteht keine Verbindung mit der Vornixs [TQELDatabase.DoAutoConnect] !");
  }
  try {
    QELVornixs()->LockExklusive();
    FAIL();
  } catch (const EVornixs& e) {
    EXPECT_EQ(e.Message(), u"Es besteht keine Verbindung mit der Vornixs [LockExklusive] !");
  }
  EXPECT_THROW(QELVornixs()->UnlockExklusive(), EVornixs);
  EXPECT_THROW(Db().CreateDBMS(u"C:\\DATEN\\A.DAT"), EVornixs);
  EXPECT_EQ(Calls(kOrdCreate), 0);
}

TEST_F(Connection, SettingsThatNeedAClosedConnection) {
  UseExternalEngineHandle(kSetupEngineTask);
  Db().SetConnected(true);
  const String text = u"Das Attribut kann nicht gesetzt werden wenn die Vornixs verbunden ist !";
  auto expectRefused = [&](const char* what, auto&& set) {
    try {
      set();
      ADD_FAILURE() << what;
    } catch (const EVornixs& e) {
      EXPECT_EQ(e.Message(), text) << what;
    }
  };
  expectRefused("Netzwerk", [&] { Db().SetNetzwerk(true); });
  expectRefused("UseQELIniFile", [&] { Db().SetUseQELIniFile(false); });
  expectRefused("ShouldLock", [&] { Db().SetShouldLock(true); });
  expectRefused("LockFile", [&] { Db().SetLockFile(u"C:\\X.DAT"); });
  expectRefused("DatabaseFile", [&] { Db().SetDatabaseFile(u"C:\\ALIAS.INI"); });
  EXPECT_FALSE(Db().Netzwerk());
  Db().SetConnected(false);
  Db().SetNetzwerk(true);
  EXPECT_TRUE(Db().Netzwerk());
}

TEST_F(Connection, ExclusiveLockOfTheLentTask) {
  UseExternalEngineHandle(kSetupEngineTask);
  Db().SetExklusive(true);  // connects on demand
  EXPECT_TRUE(Db().Connected());
  EXPECT_TRUE(Db().Exklusive());
  EXPECT_EQ(Calls(kOrdSetOnlyOneApp), 1);
  EXPECT_EQ(Last().args[0], kSetupEngineTask);
  Db().SetExklusive(true);  // held already: no second engine call
  EXPECT_EQ(Calls(kOrdSetOnlyOneApp), 1);
  Db().SetConnected(false);  // releases it
  EXPECT_EQ(Calls(kOrdClearOnlyOneApp), 1);
  EXPECT_FALSE(Db().Exklusive());
  Db().SetExklusive(false);  // nothing held, nothing to release
  EXPECT_EQ(Calls(kOrdClearOnlyOneApp), 1);
}

TEST_F(Connection, TaskLockFilesAndCountOfTheConnection) {
  UseExternalEngineHandle(kSetupEngineTask);
  Db().SetConnected(true);
  EXPECT_TRUE(Db().createTaskLockFile(u"JOB", 1000));  // the stand-in answers non-zero
  EXPECT_EQ(Last().args[0], kSetupEngineTask);
  EXPECT_STREQ(Last().texts[0], "JOB");
  EXPECT_TRUE(Db().freeTaskLockFile(u"JOB"));
  EXPECT_EQ(Db().ActiveApps(), TestEngineAnswer(kOrdGetAnzActiveApp));
}

// ---- Open datasets ----

TEST_F(Connection, ADatasetRegisteredTwiceIsRefused) {
  RecordingDataSet dataSet;
  RegisterOpenTable(u"", &dataSet, true);
  try {
    RegisterOpenTable(u"", &dataSet, true);
    FAIL();
  } catch (const EDBAlreadyReg& e) {
    EXPECT_EQ(e.Message(), u"DB already registred");
    EXPECT_STREQ(e.ClassName(), "EDBAlreadyReg");
  }
  EXPECT_EQ(QELOpenDBs()->Count(), 1);
  RegisterOpenTable(u"", &dataSet, false);
  EXPECT_EQ(QELOpenDBs()->Count(), 0);
}

TEST_F(Connection, DisconnectClosesEveryOpenDataset) {
  UseExternalEngineHandle(kSetupEngineTask);
  Db().SetConnected(true);
  std::vector<std::string> journal;
  RecordingDataSet a(u"", &journal, "a");
  RecordingDataSet b(u"ADRESSEN", &journal, "b");
  RecordingDataSet c(u"", &journal, "c");
  c.throwOnClose = true;  // a failing close does not keep the others open
  c.unregisterOnClose = false;
  for (RecordingDataSet* ds : {&a, &b, &c}) QELOpenDBs()->Register(ds);
  EXPECT_THROW(Db().SetConnected(false), std::runtime_error);
  EXPECT_EQ(journal, (std::vector<std::string>{"c close", "b close", "a close"}));
  EXPECT_EQ(QELOpenDBs()->Count(), 0);
  EXPECT_FALSE(Db().Connected());
}

TEST_F(Connection, ExclusiveAndBurstModesReachEveryDatasetAndLaterOnes) {
  TQELDatabase& db = Db();
  RecordingDataSet a;
  db.RegisterOpenTable(&a, true);
  db.SetDangerExkLockMode(elmRead);
  db.SetDangerExkLockMode(elmWrite);
  db.SetBurstMode(true);
  db.SetBurstMode(true);  // no change, nothing asked
  EXPECT_EQ(a.calls, (std::vector<std::string>{"lock read", "unlock", "lock write", "burst write"}));
  // A dataset registered now gets both modes.
  RecordingDataSet b;
  RegisterOpenTable(u"", &b, true);
  EXPECT_EQ(b.calls, (std::vector<std::string>{"lock write", "burst write"}));
  db.SetBurstMode(false);
  db.SetDangerExkLockMode(elmNone);
  EXPECT_EQ(b.calls, (std::vector<std::string>{"lock write", "burst write", "end burst", "unlock"}));
  // Burst for reading outside the write mode.
  db.SetBurstMode(true);
  EXPECT_EQ(a.calls.back(), "burst read");
  RegisterOpenTable(u"", &a, false);
  RegisterOpenTable(u"", &b, false);
}

// ---- Database components ----

TEST_F(Connection, ComponentsByNameAndTheirDatasets) {
  auto* adr = new TQELDatabase();
  adr->SetDataBaseName(u"Adressen");
  EXPECT_EQ(QELDatabases()->GetDataBase(u"ADRESSEN"), adr);
  EXPECT_EQ(FindQELDatabase(u"adressen"), adr);
  EXPECT_EQ(FindQELDatabase(u""), adr);  // the current one
  try {
    QELDatabases()->GetDataBase(u"Lager");
    FAIL();
  } catch (const EQELDataBaseNotFound& e) {
    EXPECT_EQ(e.Message(), u"Database Lager not found");
  }
  TStringList names;
  QELDatabases()->GetNames(names);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.Strings(0), u"");  // the unit's default
  EXPECT_EQ(names.Strings(1), u"Adressen");

  // A dataset of that name registers with it and gets its modes; a dataset
  // of a name no component has goes to the list directly.
  adr->SetBurstMode(true);
  RecordingDataSet mine(u"ADRESSEN");
  RecordingDataSet other(u"LAGER");
  RegisterOpenTable(u"ADRESSEN", &mine, true);
  RegisterOpenTable(u"LAGER", &other, true);
  EXPECT_EQ(mine.calls, std::vector<std::string>{"burst read"});
  EXPECT_TRUE(other.calls.empty());
  EXPECT_EQ(QELOpenDBs()->Count(), 2);

  // Destroying the component closes the datasets of its name only.
  delete adr;
  EXPECT_EQ(mine.calls.back(), "close");
  EXPECT_TRUE(other.calls.empty());
  EXPECT_EQ(QELOpenDBs()->Count(), 1);
  EXPECT_EQ(QELDatabases()->Count(), 1);
  RegisterOpenTable(u"LAGER", &other, false);
}

TEST_F(Connection, DestroyedOutOfOrderTheCurrentComponentStaysAlive) {
  TQELDatabase* unitDefault = QELDefaultDatabase();
  auto* a = new TQELDatabase();
  auto* b = new TQELDatabase();
  auto* c = new TQELDatabase();
  EXPECT_EQ(QELDefaultDatabase(), c);
  delete b;  // c's previous falls back to a
  EXPECT_EQ(QELDefaultDatabase(), c);
  delete a;
  EXPECT_EQ(QELDefaultDatabase(), c);
  delete c;  // neither b nor a is alive: the default
  EXPECT_EQ(QELDefaultDatabase(), unitDefault);

  auto* d = new TQELDatabase();
  auto* e = new TQELDatabase();
  delete e;
  EXPECT_EQ(QELDefaultDatabase(), d);
  delete d;
  EXPECT_EQ(QELDefaultDatabase(), unitDefault);
  EXPECT_EQ(QELDatabases()->Count(), 1);
}

TEST_F(Connection, AComponentConnectsOnlyOnceLoaded) {
  UseExternalEngineHandle(kSetupEngineTask);
  TQELDatabase db;
  db.SetConnected(true);  // only kept
  EXPECT_FALSE(db.Connected());
  db.Loaded();
  EXPECT_TRUE(db.Connected());
  EXPECT_TRUE(Db().Connected());  // one connection per module
  EXPECT_EQ(Db().hVornixs(), kSetupEngineTask);
}

TEST_F(Connection, TheModuleEndDisconnectsAndClosesTheDatasets) {
  UseExternalEngineHandle(kSetupEngineTask);
  Db().SetConnected(true);
  RecordingDataSet dataSet;
  RegisterOpenTable(u"", &dataSet, true);
  FinalizeQELVornixs();
  EXPECT_EQ(dataSet.calls, std::vector<std::string>{"close"});
  EXPECT_EQ(Calls(kOrdQuit), 0);  // the lent task stays its owner's
  EXPECT_EQ(QELDefaultDatabase(), nullptr);
  EXPECT_EQ(QELOpenDBs(), nullptr);
  RegisterOpenTable(u"", &dataSet, true);  // nothing left to register with
}

}  // namespace
