// Database alias files, the database component's alias file, and the lock
// list's refusals (the stand-in engine refuses every record lock).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/VornixsErrors.h"
#include "dataset/engine/qelvornixs.h"
#include "dataset/locks/cQELDataBaseEntries.h"
#include "dataset/locks/cQELLockList.h"
#include "tests/dataset/support/vornix_support.h"

namespace {

using namespace vornixtest;

// Files written through inst_ are read back under drive C: "DATEN/ALIAS.INI" written here is the
// file the code knows as C:\DATEN\ALIAS.INI.
class Aliases : public ::testing::Test {
 protected:
  // The default component's alias and lock file go with the module's end;
  // the next test of the process gets a module as at its start.
  void TearDown() override {
    FinalizeQELVornixs();
    RestartQELVornixs();
  }
  qeltest::DatasetInstallation inst_;
};

TEST_F(Aliases, EntriesInFileOrderJoinedWithTheFilesFolder) {
  // Only the [Aliases] section gives entries, so X from [Andere] is never listed. The second line
  // has a lower-case key and blanks around the key and both items; the third line has no header
  // item.
  inst_.Write("DATEN/ALIAS.INI",
              "[Aliases]\r\n"
              "KUNDEN=ADR\\KUNDEN.DAT,HDR\\KUNDEN.DBH\r\n"
              "artikel = OFF\\ARTIKEL.DAT , HDR\\ARTIKEL.DBH \r\n"
              "Lager=LAGER.DAT\r\n"
              "[Andere]\r\nX=Y.DAT,Y.DBH\r\n");
  cQELDataBaseEntries entries;
  // The name is given in mixed case and is kept upper-cased. WorkPath is its folder with a
  // trailing backslash, which TableName and HdrFile put before the relative items.
  entries.SetDatabaseFile(u"C:\\Daten\\alias.ini");
  EXPECT_EQ(entries.DataBaseFile(), u"C:\\DATEN\\ALIAS.INI");
  EXPECT_EQ(entries.WorkPath(), u"C:\\DATEN\\");
  // Three entries, not four: the fourth line of the file lies in [Andere].
  ASSERT_EQ(entries.Count(), 3);
  // Aliases come back upper-cased in file order: artikel becomes ARTIKEL and Lager becomes LAGER.
  EXPECT_EQ(entries.GetAlias(0), u"KUNDEN");
  EXPECT_EQ(entries.GetAlias(1), u"ARTIKEL");
  EXPECT_EQ(entries.GetAlias(2), u"LAGER");

  // Lookup by alias ignores case.
  const cQELDataBaseEntry* kunden = entries.GetQELDB(u"kunden");
  EXPECT_EQ(kunden->TableName(), u"C:\\DATEN\\ADR\\KUNDEN.DAT");
  EXPECT_EQ(kunden->HdrFile(), u"C:\\DATEN\\HDR\\KUNDEN.DBH");
  // GetLink takes the index in file order; index 1 is the artikel line.
  const cQELDataBaseEntry* artikel = entries.GetLink(1);
  EXPECT_EQ(artikel->QELName(), u"OFF\\ARTIKEL.DAT");  // items trimmed
  EXPECT_EQ(artikel->HdrName(), u"HDR\\ARTIKEL.DBH");
  EXPECT_EQ(entries.GetQELDB(u"LAGER")->HdrName(), u"");  // no header named

  // An unknown alias throws EQELDataBaseLinkNotFound. Its message keeps the name as the caller
  // spelt it, not upper-cased.
  try {
    entries.GetQELDB(u"Rechnung");
    FAIL();
  } catch (const EQELDataBaseLinkNotFound& e) {
    EXPECT_EQ(e.Message(), u"Link for Rechnung not found");
  }
  // Index 3 is one past the last of the three entries.
  EXPECT_THROW(entries.GetLink(3), EListError);
}

TEST_F(Aliases, ANewFileReplacesTheEntriesTheSameOneIsNotReadAgain) {
  inst_.Write("DATEN/A.INI", "[Aliases]\r\nEINS=E.DAT,E.DBH\r\n");
  inst_.Write("DATEN/B.INI", "[Aliases]\r\nZWEI=Z.DAT,Z.DBH\r\nDREI=D.DAT,D.DBH\r\n");
  cQELDataBaseEntries entries;
  entries.SetDatabaseFile(u"C:\\DATEN\\A.INI");
  ASSERT_EQ(entries.Count(), 1);
  // A.INI changes on disk between the two calls.
  inst_.Write("DATEN/A.INI", "[Aliases]\r\nNEU=N.DAT,N.DBH\r\n");
  // A name that differs only in case counts as the same file, so the entries are not read again
  // and still hold EINS.
  entries.SetDatabaseFile(u"c:\\daten\\a.ini");  // the same name
  EXPECT_EQ(entries.GetAlias(0), u"EINS");
  // A different file drops the old entries and reads its own two.
  entries.SetDatabaseFile(u"C:\\DATEN\\B.INI");
  ASSERT_EQ(entries.Count(), 2);
  EXPECT_EQ(entries.GetAlias(1), u"DREI");
  // A missing file leaves the list empty rather than throwing.
  entries.SetDatabaseFile(u"C:\\DATEN\\FEHLT.INI");
  EXPECT_EQ(entries.Count(), 0);
}

TEST_F(Aliases, TheComponentsAliasFile) {
  inst_.Write("DATEN/ALIAS.INI", "[Aliases]\r\nKUNDEN=ADR\\KUNDEN.DAT,HDR\\KUNDEN.DBH\r\n");
  TQELDatabase* db = QELDefaultDatabase();
  // The lock file is first set in a folder of its own.
  db->SetLockFile(u"C:\\ANDERS\\SPERRE.DAT");
  db->SetDatabaseFile(u"C:\\DATEN\\ALIAS.INI");
  // Setting the alias file keeps the lock file's name SPERRE.DAT but puts it in the alias file's
  // folder.
  EXPECT_EQ(db->LockFile(), u"C:\\DATEN\\SPERRE.DAT");  // moved beside the alias file
  EXPECT_EQ(db->Aliases().GetQELDB(u"Kunden")->TableName(), u"C:\\DATEN\\ADR\\KUNDEN.DAT");

  // A named alias file without entries cannot be connected.
  db->SetDatabaseFile(u"C:\\DATEN\\LEER.INI");
  // LEER.INI is never written, so SetDatabaseFile gives no entries without complaint; the refusal
  // only comes when the database connects.
  try {
    db->SetConnected(true);
    FAIL();
  } catch (const EDBNotFound& e) {
    EXPECT_EQ(e.Message(), u"Databasefile C:\\DATEN\\LEER.INI not found or is empty !");
  }
  // A failed connect leaves the component disconnected.
  EXPECT_FALSE(db->Connected());
}

// ---- Lock list refusals ----

class LockListRefusals : public StandInEngineTest {
 protected:
  // The list is held for the whole test so getInstance is not null. TearDown releases it before
  // the base class ends, the reverse of SetUp.
  void SetUp() override {
    StandInEngineTest::SetUp();
    cQELLockList::LockLockList();
  }
  void TearDown() override {
    cQELLockList::UnLockLockList();
    StandInEngineTest::TearDown();
  }
};

TEST_F(LockListRefusals, TheEnginesRefusalGivesMinusOne) {
  std::vector<uint8_t> record = TestRecord("K1");
  int32_t count = 0;
  // The arguments are task 9, file 4, the count to be filled in, key length 8, key position 0,
  // record length 20, file number 77, and the record.
  EXPECT_EQ(cQELLockList::getInstance()->LockRecordExt(9, 4, count, 8, 0, 20, 77, record.data()), -1);
  // A refusal gives -1 both as the result and in count.
  EXPECT_EQ(count, -1);
  // The engine is called exactly once, with the task and file passed through unchanged.
  EXPECT_EQ(Calls(kOrdLockRec), 1);
  EXPECT_EQ(Last().args[0], 9);
  EXPECT_EQ(Last().args[1], 4);
  // No lock entry is kept after a refusal.
  EXPECT_EQ(cQELLockList::getInstance()->Count(), 0);
}

// Each case breaks one rule that is checked before the engine is called. In order: a null buffer,
// a key length of 0, a negative key position, a key that ends past the record (13 + 8 = 21 > 20),
// a record length of 0, and a key longer than the record (21 > 20).
TEST_F(LockListRefusals, AKeyOutsideTheRecordIsRefusedWithoutTheEngine) {
  std::vector<uint8_t> record = TestRecord("K1");
  cQELLockList& list = *cQELLockList::getInstance();
  struct Case {
    int32_t keyLen, keyPos, recLen;
    const void* buf;
  } cases[] = {
      {8, 0, 20, nullptr}, {0, 0, 20, record.data()}, {8, -1, 20, record.data()},
      {8, 13, 20, record.data()}, {8, 0, 0, record.data()}, {21, 0, 20, record.data()},
  };
  for (const Case& c : cases) {
    int32_t count = 0;
    EXPECT_EQ(list.LockRecordExt(9, 4, count, c.keyLen, c.keyPos, c.recLen, 77, c.buf), -1);
    EXPECT_EQ(count, -1);
  }
  // None of the six cases reached the engine.
  EXPECT_EQ(Calls(kOrdLockRec), 0);
}

// No fixture holds the list, so it is absent at the start. Each LockLockList adds a holder, and
// the list goes away when the last holder lets go.
TEST(LockListLife, ExistsWhileItHasHolders) {
  EXPECT_EQ(cQELLockList::getInstance(), nullptr);
  cQELLockList::LockLockList();
  cQELLockList* list = cQELLockList::getInstance();
  ASSERT_NE(list, nullptr);
  cQELLockList::LockLockList();
  EXPECT_EQ(cQELLockList::getInstance(), list);
  cQELLockList::UnLockLockList();
  EXPECT_EQ(cQELLockList::getInstance(), list);
  cQELLockList::UnLockLockList();
  EXPECT_EQ(cQELLockList::getInstance(), nullptr);
  // An extra release while no one holds the list does not throw, and the list stays absent.
  cQELLockList::UnLockLockList();  // one too many: nothing
  EXPECT_EQ(cQELLockList::getInstance(), nullptr);
}

}  // namespace
