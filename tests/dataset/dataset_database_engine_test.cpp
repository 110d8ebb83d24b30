// The database component and the lock list on the real engine, loaded by
// path from the build tree's program folder into the module's entry table:
// registering the module's task (and the next number when it is taken),
// file creation, new file numbers, re-creation from the header record, a
// lent task, the module's end, and the lock list's counting in one process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/text/codec.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/VornixsErrors.h"
#include "dataset/engine/cVornixs.h"
#include "dataset/engine/qelvornixs.h"
#include "dataset/locks/cQELLockList.h"
#include "tests/dataset/support/vornix_support.h"

namespace {

using namespace vornixtest;

class RealEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // MultiApp=1 is what ShouldLock reports below. The lock file lies in DATEN, which is created
    // next so that both the lock file and the data files have a folder.
    inst_.MainIni("[Network]\r\nLockFile=C:\\DATEN\\LOCK.DAT\r\nMultiApp=1\r\n");
    std::filesystem::create_directories(inst_.OnC("DATEN"));
    // The real engine library must load, or the test stops here.
    ASSERT_TRUE(vorx::LoadEngineLibrary(RealEngineFile()));
    vorx::IdxVorxSetDoMsgBoxLogSilent(1);
  }
  void TearDown() override {
    // Tasks the test registered are quit before the module's end, so the next test can register
    // the same numbers.
    for (int32_t task : ownTasks_) vorx::QuitIdxForProcess(task);
    // The module's end, then a module as at its start for the next test of
    // the process.
    FinalizeQELVornixs();
    RestartQELVornixs();
  }

  TQELDatabase& Db() { return *QELDefaultDatabase(); }
  // A task the test registers itself (ended at its end).
  int32_t Register(int32_t task) {
    // A result of 0 means the task is now registered, and only then is it recorded for TearDown. A
    // number that is already taken gives -101, as the tests below show.
    const int32_t result = vorx::InitIdxForProcess(task, "C:\\DATEN\\LOCK.DAT", 0);
    if (result == 0) ownTasks_.push_back(task);
    return result;
  }
  // Opens the file on the connection's task, reads its header record and closes it. If the open
  // fails, a zeroed record is returned and a failed expectation is recorded.
  GetIdxDataRec Header(const String& name) {
    GetIdxDataRec header{};
    const int32_t file = vorx::IdxOpenStr(Db().hVornixs(), name);
    EXPECT_GT(file, 0);
    if (file <= 0) return header;
    EXPECT_EQ(vorx::IdxGetHeaderRecord(Db().hVornixs(), file, &header), 0);
    vorx::IdxClose(Db().hVornixs(), file);
    return header;
  }
  // Each key becomes one record made by TestRecord, and every write must return 0.
  void WriteRecords(const String& name, std::initializer_list<const char*> keys) {
    const int32_t file = vorx::IdxOpenStr(Db().hVornixs(), name);
    ASSERT_GT(file, 0);
    for (const char* key : keys) {
      std::vector<uint8_t> record = TestRecord(key);
      ASSERT_EQ(vorx::IdxWrite(Db().hVornixs(), file, record.data()), 0) << key;
    }
    vorx::IdxClose(Db().hVornixs(), file);
  }
  // The open's result is not checked; the engine's count for that file ident is returned as it
  // stands.
  int32_t RecordCount(const String& name) {
    const int32_t file = vorx::IdxOpenStr(Db().hVornixs(), name);
    const int32_t count = vorx::IdxGetRecCount(Db().hVornixs(), file);
    vorx::IdxClose(Db().hVornixs(), file);
    return count;
  }
  // Looks for any file in DATEN with a .DEF extension, in any case. The ReCreateDBMS tests use it
  // to check that no definition file is left behind.
  bool DefinitionFileLeft() {
    for (const auto& entry : std::filesystem::directory_iterator(inst_.OnC("DATEN"))) {
      std::string ext = entry.path().extension().string();
      for (char& ch : ext) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (ext == ".DEF") return true;
    }
    return false;
  }

  qeltest::DatasetInstallation inst_;
  std::vector<int32_t> ownTasks_;
};

TEST_F(RealEngine, ConnectRegistersTheModulesTaskAndCountsTheApplication) {
  Db().SetConnected(true);
  EXPECT_TRUE(Db().Connected());
  // When the module's task number is free, the connection uses it.
  EXPECT_EQ(Db().hVornixs(), ModuleTaskNumber());
  EXPECT_EQ(Db().ActiveApps(), 1);
  EXPECT_TRUE(Db().ShouldLock());  // MultiApp=1
  // The number is taken while connected, so registering it gives -101.
  EXPECT_EQ(Register(ModuleTaskNumber()), -101);
  Db().SetConnected(false);
  // Disconnecting quits the task; the test's own registration is then quit in TearDown.
  EXPECT_EQ(Register(ModuleTaskNumber()), 0);  // ended by the disconnect
}

TEST_F(RealEngine, ATakenTaskNumberMovesTheConnectionToTheNext) {
  // The test takes the module's number first, so the connection must move on.
  ASSERT_EQ(Register(ModuleTaskNumber()), 0);
  Db().SetConnected(true);
  EXPECT_EQ(Db().hVornixs(), NextTaskNumber(ModuleTaskNumber()));
  // The next number is now registered by the connection.
  EXPECT_EQ(Register(NextTaskNumber(ModuleTaskNumber())), -101);
}

TEST_F(RealEngine, CreateDBMSAndSetNewFileNo) {
  CreateTestFile(u"C:\\DATEN\\ARTIKEL.DAT");  // connects on demand
  EXPECT_TRUE(Db().Connected());
  GetIdxDataRec header = Header(u"C:\\DATEN\\ARTIKEL.DAT");
  // The header's record length and file number come from the test file's definition.
  EXPECT_EQ(int32_t{header.RecLaenge}, kRecordLength);
  EXPECT_EQ(int32_t{header.FileNo}, kTestFileNumber);

  // SetNewFileNo returns 0 and rewrites FileNo in the header record.
  EXPECT_EQ(Db().SetNewFileNo(u"C:\\DATEN\\ARTIKEL.DAT", 815), 0);
  EXPECT_EQ(int32_t{Header(u"C:\\DATEN\\ARTIKEL.DAT").FileNo}, 815);
  // An open that fails gives its result, -3, as SetNewFileNo's result.
  EXPECT_EQ(Db().SetNewFileNo(u"C:\\DATEN\\FEHLT.DAT", 815), -3);  // the open's result
  // No definition file: the engine's result.
  EXPECT_EQ(Db().CreateDBMS(u"C:\\DATEN\\OHNEDEF.DAT"), -4);
}

TEST_F(RealEngine, ReCreateDBMSEmptiesTheFileAndKeepsItsStructure) {
  CreateTestFile(u"C:\\DATEN\\ARTIKEL.DAT");
  EXPECT_EQ(Db().SetNewFileNo(u"C:\\DATEN\\ARTIKEL.DAT", 815), 0);
  WriteRecords(u"C:\\DATEN\\ARTIKEL.DAT", {"A1", "B2", "C3"});
  ASSERT_EQ(RecordCount(u"C:\\DATEN\\ARTIKEL.DAT"), 3);
  // Removing the .DEF file means ReCreateDBMS must rebuild the file from the header record alone.
  std::filesystem::remove(inst_.OnC("DATEN/ARTIKEL.DEF"));
  const GetIdxDataRec before = Header(u"C:\\DATEN\\ARTIKEL.DAT");

  Db().ReCreateDBMS(u"C:\\DATEN\\ARTIKEL.DAT");
  const GetIdxDataRec after = Header(u"C:\\DATEN\\ARTIKEL.DAT");
  EXPECT_EQ(int32_t{after.RecLaenge}, int32_t{before.RecLaenge});
  // ASSERT, since KeyData[0] is compared next and needs the same key count.
  ASSERT_EQ(after.MaxKeys, before.MaxKeys);
  EXPECT_EQ(int32_t{after.KeyData[0].offset}, int32_t{before.KeyData[0].offset});
  EXPECT_EQ(after.KeyData[0].laenge, before.KeyData[0].laenge);
  EXPECT_EQ(after.KeyData[0].art, before.KeyData[0].art);
  // The file number set before the re-creation survives it.
  EXPECT_EQ(int32_t{after.FileNo}, 815);
  EXPECT_EQ(int32_t{after.FileVers}, int32_t{before.FileVers});
  EXPECT_EQ(after.FileType, before.FileType);
  EXPECT_EQ(RecordCount(u"C:\\DATEN\\ARTIKEL.DAT"), 0);  // as documented: the records are gone
  EXPECT_FALSE(DefinitionFileLeft());
}

TEST_F(RealEngine, ReCreateDBMSOfAFileThatCannotBeOpened) {
  try {
    Db().ReCreateDBMS(u"C:\\DATEN\\FEHLT.DAT");
    FAIL();
  } catch (const EDefCreateError& e) {
    // The file cannot be opened, so its header record cannot be read. That gives EDefCreateError,
    // a kind of EQELDataBase.
    EXPECT_EQ(e.Message(), u"Error on read headerrecord of db C:\\DATEN\\FEHLT.DAT");
    EXPECT_STREQ(e.ClassName(), "EDefCreateError");
    EXPECT_TRUE(dynamic_cast<const EQELDataBase*>(&e) != nullptr);
  }
  EXPECT_FALSE(DefinitionFileLeft());
}

TEST_F(RealEngine, ReCreateDBMSThatTheEngineCannotCreate) {
  CreateTestFile(u"C:\\DATEN\\ARTIKEL.DAT");
  // Open by another opening of the task: the engine refuses the create (-99).
  const int32_t file = vorx::IdxOpenStr(Db().hVornixs(), u"C:\\DATEN\\ARTIKEL.DAT");
  ASSERT_GT(file, 0);
  try {
    Db().ReCreateDBMS(u"C:\\DATEN\\ARTIKEL.DAT");
    FAIL();
  } catch (const EDBCreateError& e) {
    EXPECT_EQ(e.Message(), u"Error on create db C:\\DATEN\\ARTIKEL.DAT");
  }
  // The opening is closed only after the check, and no .DEF file is left even after the failed
  // create.
  vorx::IdxClose(Db().hVornixs(), file);
  EXPECT_FALSE(DefinitionFileLeft());
}

TEST_F(RealEngine, ALentTaskServesTheConnectionAndStaysTheLenders) {
  // The test registers this task itself, then lends it to the module.
  ASSERT_EQ(Register(kSetupEngineTask), 0);
  UseExternalEngineHandle(kSetupEngineTask);
  CreateTestFile(u"C:\\DATEN\\ARTIKEL.DAT");
  // The connection runs on the lent task.
  EXPECT_EQ(Db().hVornixs(), kSetupEngineTask);
  // The module's own number is still free. It is quit by hand right away and taken off ownTasks_,
  // so TearDown does not quit it a second time.
  EXPECT_EQ(Register(ModuleTaskNumber()), 0);  // the module registered nothing
  vorx::QuitIdxForProcess(ModuleTaskNumber());
  ownTasks_.pop_back();

  // Withdrawing the loan with 0 disconnects the component.
  UseExternalEngineHandle(0);
  EXPECT_FALSE(Db().Connected());
  // The lent task stays registered by the test, and TearDown quits it.
  EXPECT_EQ(Register(kSetupEngineTask), -101);  // still the lender's
  Db().SetConnected(true);
  // Reconnecting registers the module's own number, and the file created on the lent task still
  // opens.
  EXPECT_EQ(Db().hVornixs(), ModuleTaskNumber());
  EXPECT_GT(vorx::IdxOpenStr(Db().hVornixs(), u"C:\\DATEN\\ARTIKEL.DAT"), 0);
}

TEST_F(RealEngine, TheModulesEndEndsItsTask) {
  Db().SetConnected(true);
  const int32_t task = Db().hVornixs();
  // The module's end quits the connection's task, so the same number can be registered again.
  FinalizeQELVornixs();
  EXPECT_EQ(Register(task), 0);
}

TEST_F(RealEngine, TaskLockFilesOfOneProcess) {
  Db().SetConnected(true);
  EXPECT_TRUE(Db().createTaskLockFile(u"JOB", 0));
  // The task lock file appears in C:\DATEN as JOB.LOK.
  EXPECT_TRUE(std::filesystem::exists(inst_.OnC("DATEN/JOB.LOK")));
  EXPECT_TRUE(Db().freeTaskLockFile(u"JOB"));
  // Freeing it a second time fails, since it is no longer held.
  EXPECT_FALSE(Db().freeTaskLockFile(u"JOB"));  // not held any more
}

// ---- The lock list in one process ----

class LockListOnTheEngine : public RealEngine {
 protected:
  void SetUp() override {
    RealEngine::SetUp();
    // The list is held before the file is made. Two opens of one file on one task give two file
    // idents for the same records.
    cQELLockList::LockLockList();
    CreateTestFile(u"C:\\DATEN\\KUNDEN.DAT");
    WriteRecords(u"C:\\DATEN\\KUNDEN.DAT", {"K1", "K2"});
    task_ = Db().hVornixs();
    fileA_ = vorx::IdxOpenStr(task_, u"C:\\DATEN\\KUNDEN.DAT");
    fileB_ = vorx::IdxOpenStr(task_, u"C:\\DATEN\\KUNDEN.DAT");
    ASSERT_GT(fileA_, 0);
    ASSERT_GT(fileB_, 0);
  }
  void TearDown() override {
    cQELLockList::UnLockLockList();
    RealEngine::TearDown();
  }
  int32_t Lock(int32_t file, const std::string& key, int32_t* count) {
    std::vector<uint8_t> record = TestRecord(key);
    // The key is the first kKeyLength bytes of the record, at position 0.
    return List().LockRecordExt(task_, file, *count, kKeyLength, 0, kRecordLength, kTestFileNumber, record.data());
  }
  cQELLockList& List() { return *cQELLockList::getInstance(); }

  int32_t task_ = 0;
  int32_t fileA_ = 0;
  int32_t fileB_ = 0;
};

TEST_F(LockListOnTheEngine, HoldersOfOneRecordShareOneLock) {
  int32_t count = 0;
  const int32_t first = Lock(fileA_, "K1", &count);
  // Lock numbers start at 1, and count gives the record's holders.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(count, 1);
  // The same record through a second file ident gets the same lock number and a second holder.
  EXPECT_EQ(Lock(fileB_, "K1", &count), first);  // another file ident, same record
  EXPECT_EQ(count, 2);
  ASSERT_NE(List().FindLock(first), nullptr);
  EXPECT_EQ(List().FindLock(first)->LockCount(), 2);

  const int32_t second = Lock(fileA_, "K2", &count);
  // A different record gets a new number, and its count is its own single holder.
  EXPECT_EQ(second, 2);
  EXPECT_EQ(count, 1);

  // An unknown lock number gives -1.
  EXPECT_EQ(List().UnLockRecord(task_, fileA_, 99), -1);
  // Releasing one holder keeps the lock for the other.
  EXPECT_EQ(List().UnLockRecord(task_, fileB_, first), 0);
  EXPECT_NE(List().FindLock(first), nullptr);
  // The last holder's release removes the lock from the list.
  EXPECT_EQ(List().UnLockRecord(task_, fileA_, first), 0);
  EXPECT_EQ(List().FindLock(first), nullptr);
  // Releasing it again gives -1, since the lock is gone.
  EXPECT_EQ(List().UnLockRecord(task_, fileA_, first), -1);
  // Lock numbers are never given twice.
  EXPECT_EQ(Lock(fileA_, "K1", &count), 3);
}

TEST_F(LockListOnTheEngine, TheEnginesRefusalToUnlockIsAnswered) {
  int32_t count = 0;
  const int32_t lockNo = Lock(fileA_, "K1", &count);
  ASSERT_GT(lockNo, 0);
  // fileB_ is closed before the release through it.
  vorx::IdxClose(task_, fileB_);
  // Released through a file ident that is closed: the engine refuses.
  const int32_t result = List().UnLockRecord(task_, fileB_, lockNo);
  EXPECT_LT(result, 0);
  // The list drops the lock even though the engine refused to unlock.
  EXPECT_EQ(List().FindLock(lockNo), nullptr);
  // Through the right one the record is released.
  std::vector<uint8_t> record = TestRecord("K1");
  // The record is then unlocked directly on the engine through fileA_.
  EXPECT_EQ(vorx::IdxUnlockRec(task_, fileA_, record.data()), 0);
}

}  // namespace
