// The engine's own files are never taken for something else: a record file
// is not created over the registered lock file or over a file a task has
// open, a counter is never one of the engine's files or a file that is not a
// counter, and a linked file's local part must have the shared part's
// layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/io/MulDosFile.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/export_fixture.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/time_scale.h"

using namespace enginetest;

namespace {

class EngineFilesGuardTest : public ExportTest {
 protected:
  int32_t OpenWithRecords(const std::string& name, int n) {
    EXPECT_EQ(CreateStandard(name), idxResOk);
    const int32_t file = Open(name);
    for (int i = 1; i <= n; ++i) {
      std::string rec = Rec("000" + std::to_string(i), "AB", i);
      EXPECT_EQ(IdxWrite(kTask, file, rec.data()), idxResOk);
    }
    return file;
  }
  std::string Bytes(const std::string& name) const { return qeltest::ReadFileBytes(Path(name)); }
};

}  // namespace

// ---- creating a record file ----

TEST_F(EngineFilesGuardTest, CreateRefusesTheRegisteredLockFileAndKeepsEveryLock) {
  const int32_t file = OpenWithRecords("ADR.DAT", 2);
  std::string rec = Rec("0001");
  ASSERT_EQ(IdxLockRec(kTask, file, rec.data()), idxResOk);
  const std::string lock_bytes = Bytes("LOCK.DAT");
  // A definition file beside the lock file makes it look like a record file.
  WriteDefinition(Path("LOCK.DAT"), Definition('I', 240, {{0, 240, kaAlphaNumerisch}}));
  EXPECT_EQ(IdxCreate(kTask, Path("LOCK.DAT").c_str()), idxResAlreadyOpen);
  EXPECT_TRUE(Bytes("LOCK.DAT") == lock_bytes) << "the lock file is unchanged";
  EXPECT_FALSE(std::filesystem::exists(Path("LOCK.idx")));
  // The lock is still there for every other task.
  ASSERT_EQ(Register(kOtherTask), idxResOk);
  const int32_t other = Open("ADR.DAT", kOtherTask);
  EXPECT_EQ(IdxLockRec(kOtherTask, other, rec.data()), idxResLocked);
  // Its index name is guarded as well: a lock file registered as "X.IDX"
  // is the index of "X.DAT".
  EXPECT_EQ(IdxCreate(kTask, Path("lock.dat").c_str()), idxResAlreadyOpen) << "any spelling";
}

// A name that is the administrator's own link to the lock file (one the
// file layer follows) is the lock file too: judged by what the link leads
// to, not by the link itself, which the create would follow.
TEST_F(EngineFilesGuardTest, CreateRefusesALinkThatLeadsToTheRegisteredLockFile) {
  const int32_t file = OpenWithRecords("ADR.DAT", 2);
  std::string rec = Rec("0001");
  ASSERT_EQ(IdxLockRec(kTask, file, rec.data()), idxResOk);
  const std::string lock_bytes = Bytes("LOCK.DAT");
  std::filesystem::create_symlink(Path("LOCK.DAT"), Path("OTHER.DAT"));
  WriteDefinition(Path("OTHER.DAT"), Definition('I', 240, {{0, 240, kaAlphaNumerisch}}));
  EXPECT_EQ(IdxCreate(kTask, Path("OTHER.DAT").c_str()), idxResAlreadyOpen);
  EXPECT_TRUE(Bytes("LOCK.DAT") == lock_bytes) << "the lock file is unchanged";
}

TEST_F(EngineFilesGuardTest, CreateRefusesAFileAnotherTaskHasOpenEvenWhileItsHandleIsClosed) {
  const int32_t file = OpenWithRecords("ADR.DAT", 3);
  ASSERT_GT(file, 0);
  // The task's idle handles are closed to make room (as at 100 open files).
  EXPECT_GT(MulCloseIdleHandles(kTask), 0);
  const std::string data = Bytes("ADR.DAT");
  const std::string index = Bytes("ADR.idx");
  ASSERT_EQ(Register(kOtherTask), idxResOk);
  EXPECT_EQ(IdxCreate(kOtherTask, Path("ADR.DAT").c_str()), idxResAlreadyOpen);
  EXPECT_TRUE(Bytes("ADR.DAT") == data) << "the data file is unchanged";
  EXPECT_TRUE(Bytes("ADR.idx") == index) << "the index is unchanged";
  EXPECT_EQ(IdxGetRecCount(kTask, file), 3);
  // Once it is closed, the file may be made anew.
  ASSERT_EQ(IdxClose(kTask, file), idxResOk);
  EXPECT_EQ(IdxCreate(kOtherTask, Path("ADR.DAT").c_str()), idxResOk);
  EXPECT_EQ(std::filesystem::file_size(Path("ADR.DAT")), 0u);
}

// ---- counters ----

TEST_F(EngineFilesGuardTest, ACounterIsNeverAnEngineFileOrAFileThatIsNoCounter) {
  const int32_t file = OpenWithRecords("ADR.DAT", 2);
  std::string rec = Rec("0001");
  ASSERT_EQ(IdxLockRec(kTask, file, rec.data()), idxResOk);  // makes LOCK.ALK
  ASSERT_EQ(CreateStandard("EMPTY.DAT"), idxResOk);          // a record file without records
  qeltest::WriteFileBytes(Path("NOTES.TXT"), "not a counter at all");
  ASSERT_EQ(CreateTaskLockFile(kTask, "JOB"), -1);
  const char* refused[] = {"LOCK.DAT", "lock.dat", "LOCK.ALK", "curusers.lok", "VORNIXS.APP", "JOB.LOK",
                           "ADR.DAT",  "ADR.idx",  "EMPTY.DAT", "NOTES.TXT"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    const std::string path = Path(name);
    const bool existed = std::filesystem::exists(path);
    const std::string before = existed ? qeltest::ReadFileBytes(path) : "";
    EXPECT_EQ(AddSemaphorVal(kTask, name, 5), 0);
    EXPECT_EQ(std::filesystem::exists(path), existed);
    if (existed) {
      EXPECT_TRUE(qeltest::ReadFileBytes(path) == before) << "unchanged";
    }
    if (std::string(name) != "VORNIXS.APP") {
      EXPECT_EQ(GetSemaphorVal(kTask, name), -1);
    }
  }
  // The counter of active applications is read as ever, and changed only by
  // the registrations.
  EXPECT_EQ(GetSemaphorVal(kTask, "VORNIXS.APP"), 1);
  EXPECT_EQ(GetAnzActiveApp(kTask), 1);
  // A counter of the program's own is made, added to and read.
  {
    qeltest::ScopedTimeScale fast(0.01);  // the open of a missing counter waits 500 ms
    EXPECT_EQ(GetSemaphorVal(kTask, "TARIF.CNT"), -1);
  }
  EXPECT_EQ(AddSemaphorVal(kTask, "TARIF.CNT", 5), -1);
  EXPECT_EQ(AddSemaphorVal(kTask, "TARIF.CNT", 2), -1);
  EXPECT_EQ(GetSemaphorVal(kTask, "TARIF.CNT"), 7);
  EXPECT_EQ(std::filesystem::file_size(Path("TARIF.CNT")), 4u);
}

// ---- linked files ----

TEST_F(EngineFilesGuardTest, ALocalPartOfAnotherLayoutIsNotLinked) {
  const int32_t shared = OpenWithRecords("CAT.DAT", 2);
  ASSERT_EQ(IdxClose(kTask, shared), idxResOk);
  struct Layout {
    const char* name;
    DefFileValues values;
  };
  const Layout others[] = {
      {"LONGER.DAT", Definition('I', kRecLen + 4, {{0, 4, kaAlphaNumerisch}, {4, 2, kaAlphaNumerisch},
                                                   {6, 4, kaNumerisch}})},
      {"KEYS.DAT", Definition('I', kRecLen, {{0, 4, kaAlphaNumerisch}, {4, 2, kaAlphaNumerisch},
                                             {10, 4, kaNumerisch}})},
      {"FEWER.DAT", Definition('I', kRecLen, {{0, 4, kaAlphaNumerisch}, {4, 2, kaAlphaNumerisch}})},
      {"KIND.DAT", Definition('I', kRecLen, {{0, 4, kaAlphaNumerisch}, {4, 2, kaAlphaGross}, {6, 4, kaNumerisch}})},
  };
  for (const Layout& other : others) {
    SCOPED_TRACE(other.name);
    ASSERT_EQ(Create(other.name, other.values), idxResOk);
    env_.Clear();
    // Linked later: refused, the file goes on without a local part.
    const int32_t file = IdxLinkedOpen(kTask, Path("CAT.DAT").c_str(), Path("NONE.DAT").c_str());
    ASSERT_GT(file, 0);
    EXPECT_EQ(IdxOpenLinkFile(kTask, file, Path(other.name).c_str()), idxResOpenFailed);
    EXPECT_EQ(IdxGetIsLokalOpen(kTask, file), 0);
    EXPECT_TRUE(env_.Reported(other.name));
    std::string rec = Rec("0009");
    EXPECT_EQ(IdxWrite(kTask, file, rec.data()), idxResLocalNotOpen);
    EXPECT_EQ(IdxClose(kTask, file), idxResOk);
    // Linked at the open: the open is refused.
    EXPECT_EQ(IdxLinkedOpen(kTask, Path("CAT.DAT").c_str(), Path(other.name).c_str()), idxResOpenFailed);
  }
  // The same layout links.
  ASSERT_EQ(CreateStandard("MINE.DAT"), idxResOk);
  const int32_t file = IdxLinkedOpen(kTask, Path("CAT.DAT").c_str(), Path("MINE.DAT").c_str());
  ASSERT_GT(file, 0);
  EXPECT_EQ(IdxGetIsLokalOpen(kTask, file), 1);
}

// Another folder's lock file (by its name, or by a link to it from another
// folder), and files that other programs have open: this program
// (registered in its own folder) must not empty them under them.
TEST_F(EngineFilesGuardTest, CreateRefusesFilesOtherProgramsHaveOpenOrAreRegisteredWith) {
  const std::string y = Path("Y");
  std::filesystem::create_directory(y);
  const std::string y_lock = y + "/LOCK.DAT";
  const std::string y_file = y + "/ADR.DAT";
  WriteDefinition(y_file, Definition('I', 16, {{0, 4, kaAlphaNumerisch}}));
  qeltest::PeerProcess other(Helper("shared_user_peer"));
  ASSERT_EQ(other.Ask("silent"), "OK");
  ASSERT_EQ(other.Ask("register 5 " + y_lock), "0");
  ASSERT_EQ(other.Ask("create 5 " + y_file), "0");
  const std::string file = other.Ask("open 5 " + y_file);
  ASSERT_GT(std::stoi(file), 0);
  ASSERT_EQ(other.Ask("write 5 " + file + " 0001"), "0");
  const std::string lock_bytes = qeltest::ReadFileBytes(y_lock);
  ASSERT_EQ(lock_bytes.size(), 4096u);
  const std::string file_bytes = qeltest::ReadFileBytes(y_file);

  // Y's lock file, with a definition file beside it that makes it look like
  // a record file.
  WriteDefinition(y_lock, Definition('I', 240, {{0, 240, kaAlphaNumerisch}}));
  EXPECT_EQ(IdxCreate(kTask, y_lock.c_str()), idxResWriteFailed);
  EXPECT_EQ(IdxCreate(kTask, (y + "/LOCK.IDX").c_str()), idxResWriteFailed) << "by its index name";
  EXPECT_TRUE(qeltest::ReadFileBytes(y_lock) == lock_bytes) << "Y's lock file is whole";
  // A record file the other program has open.
  EXPECT_EQ(IdxCreate(kTask, y_file.c_str()), idxResWriteFailed);
  EXPECT_TRUE(qeltest::ReadFileBytes(y_file) == file_bytes) << "its records are kept";

  // Y's lock file reached through links in another folder (by the data
  // name, and by the index name of a new record file): the refusal goes by
  // the file, not by its name.
  const std::string z = Path("Z");
  std::filesystem::create_directory(z);
  std::filesystem::create_symlink(y_lock, z + "/SYM.DAT");
  std::filesystem::create_hard_link(y_lock, z + "/HARD.DAT");
  std::filesystem::create_symlink(y_lock, z + "/NEW.idx");
  for (const char* name : {"SYM.DAT", "HARD.DAT", "NEW.DAT"}) {
    SCOPED_TRACE(name);
    const std::string target = z + "/" + name;
    WriteDefinition(target, Definition('I', 240, {{0, 240, kaAlphaNumerisch}}));
    EXPECT_EQ(IdxCreate(kTask, target.c_str()), idxResWriteFailed);
    EXPECT_TRUE(qeltest::ReadFileBytes(y_lock) == lock_bytes) << "Y's lock file is whole";
  }
  // While the lock file has a second name nobody writes it (a name someone
  // else may have made); once it is gone, Y goes on.
  std::filesystem::remove(z + "/HARD.DAT");

  // Y goes on: a new program registers there and the other one still reads.
  qeltest::PeerProcess newcomer(Helper("shared_user_peer"));
  ASSERT_EQ(newcomer.Ask("silent"), "OK");
  EXPECT_EQ(newcomer.Ask("register 6 " + y_lock), "0");
  EXPECT_EQ(other.Ask("read 5 " + file + " 0001"), "0");
  EXPECT_EQ(newcomer.Ask("quit 6"), "0");
  // Once nobody uses Y's files, creating them is allowed again.
  EXPECT_EQ(other.Ask("quit 5"), "0");
  EXPECT_EQ(IdxCreate(kTask, y_file.c_str()), idxResOk);
  EXPECT_EQ(IdxCreate(kTask, (z + "/SYM.DAT").c_str()), idxResOk) << "and through a link";
}
