// Root's programs in a data folder the installation's group may write: a
// member who puts links or second names of root's files outside in place of
// a record file's names gets neither written, emptied nor read into the
// folder; root's steps there take the installation user's rights.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/support/export_fixture.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/site_user.h"

using namespace enginetest;

namespace {

constexpr uid_t kSiteUser = 41221;  // the installation's user
constexpr uid_t kMember = 41222;    // a member of the group who plants names
constexpr gid_t kGroup = 41230;

class EngineSharedFolderTest : public ExportTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: a root program in a folder of a group";
    ExportTest::SetUp();
    ::chmod(env_.dir().path().c_str(), 0755);
    data_ = env_.file("data");
    std::filesystem::create_directory(data_);
    ASSERT_EQ(::chown(data_.c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(data_.c_str(), 02770), 0);
    outside_ = env_.file("root-only");
    std::filesystem::create_directory(outside_);
    ASSERT_EQ(::chmod(outside_.c_str(), 0700), 0);
    site_ = std::make_unique<qeltest::ScopedSiteUser>(kSiteUser);
  }
  std::string In(const std::string& name) const { return data_ + "/" + name; }
  std::string Out(const std::string& name) const { return outside_ + "/" + name; }
  static std::string Bytes(const std::string& path) { return qeltest::ReadFileBytes(path); }
  // A name of the folder replaced by a member's link to `target`.
  static void PlantLink(const std::string& target, const std::string& at) {
    std::filesystem::remove(at);
    std::filesystem::create_symlink(target, at);
    ASSERT_EQ(::lchown(at.c_str(), kMember, kGroup), 0);
  }
  // A name replaced by a second name of `target` (a member cannot make one
  // where the kernel protects hard links; on other machines he can).
  static void PlantHardLink(const std::string& target, const std::string& at) {
    std::filesystem::remove(at);
    ASSERT_EQ(::link(target.c_str(), at.c_str()), 0);
  }
  // A record file with records, made by root's program.
  void MakeRecordFile(const std::string& data_path, int records) {
    WriteDefinition(data_path, Definition('I', kRecLen, {{0, 4, kaAlphaNumerisch}}));
    ASSERT_EQ(IdxCreate(kTask, data_path.c_str()), idxResOk);
    const int32_t file = IdxOpen(kTask, data_path.c_str());
    ASSERT_GT(file, 0);
    for (int i = 1; i <= records; ++i) {
      std::string rec = Rec("R00" + std::to_string(i));
      ASSERT_EQ(IdxWrite(kTask, file, rec.data()), idxResOk);
    }
    ASSERT_EQ(IdxClose(kTask, file), idxResOk);
  }
  static std::string IndexOf(const std::string& data_path) {
    return data_path.substr(0, data_path.size() - 3) + "idx";
  }

  std::string data_;
  std::string outside_;
  std::unique_ptr<qeltest::ScopedSiteUser> site_;
};

// IdxCreate over a member's links at T.DAT and T.idx to root's files
// outside: they stay as they were, and the create fails.
TEST_F(EngineSharedFolderTest, CreateOverPlantedLinksLeavesRootsFilesAlone) {
  qeltest::WriteFileBytes(Out("a"), "root's first file");
  qeltest::WriteFileBytes(Out("b"), "root's second file");
  ::chmod(Out("a").c_str(), 0600);
  ::chmod(Out("b").c_str(), 0600);
  WriteDefinition(In("T.DAT"), Definition('I', kRecLen, {{0, 4, kaAlphaNumerisch}}));
  PlantLink(Out("a"), In("T.DAT"));
  PlantLink(Out("b"), In("T.idx"));
  EXPECT_NE(IdxCreate(kTask, In("T.DAT").c_str()), idxResOk);
  EXPECT_EQ(Bytes(Out("a")), "root's first file");
  EXPECT_EQ(Bytes(Out("b")), "root's second file");
}

// A record written by root into a file whose names a member replaced with
// links, or with second names, of root's record file outside never lands
// there; the file outside keeps its records.
TEST_F(EngineSharedFolderTest, AWriteThroughReplacedNamesNeverReachesRootsFileOutside) {
  // Root's record file outside, which only root may reach.
  const std::string theirs = Out("O.DAT");
  MakeRecordFile(theirs, 2);
  const std::string data_before = Bytes(theirs);
  const std::string index_before = Bytes(IndexOf(theirs));
  for (bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard links" : "symbolic links");
    MakeRecordFile(In("T.DAT"), 1);
    if (hard) {
      PlantHardLink(theirs, In("T.DAT"));
      PlantHardLink(IndexOf(theirs), In("T.idx"));
    } else {
      PlantLink(theirs, In("T.DAT"));
      PlantLink(IndexOf(theirs), In("T.idx"));
    }
    const int32_t file = IdxOpen(kTask, In("T.DAT").c_str());
    if (file > 0) {
      std::string rec = Rec("NEW1");
      EXPECT_NE(IdxWrite(kTask, file, rec.data()), idxResOk);
      IdxClose(kTask, file);
    }
    EXPECT_TRUE(Bytes(theirs) == data_before) << "the data file outside is unchanged";
    EXPECT_TRUE(Bytes(IndexOf(theirs)) == index_before) << "the index outside is unchanged";
    std::filesystem::remove(In("T.DAT"));
    std::filesystem::remove(In("T.idx"));
  }
}

// What root's program makes in the folder belongs to the installation's
// user and the folder's group, and a record file there that only root may
// write is not written by root's program.
TEST_F(EngineSharedFolderTest, RootsRecordFilesInTheFolderAreTheInstallationUsers) {
  MakeRecordFile(In("ADR.DAT"), 1);
  for (const std::string& path : {In("ADR.DAT"), IndexOf(In("ADR.DAT"))}) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kSiteUser) << path;
    EXPECT_EQ(st.st_gid, kGroup) << path;
  }
  for (const std::string& path : {In("ADR.DAT"), IndexOf(In("ADR.DAT"))}) {
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  }
  const std::string before = Bytes(In("ADR.DAT"));
  const int32_t file = IdxOpen(kTask, In("ADR.DAT").c_str());
  if (file > 0) {
    std::string rec = Rec("NEW1");
    EXPECT_NE(IdxWrite(kTask, file, rec.data()), idxResOk);
    IdxClose(kTask, file);
  }
  EXPECT_TRUE(Bytes(In("ADR.DAT")) == before);
}

// A program registering with a lock file in the folder while a member has
// put a FIFO, a second name of root's file outside or his own link to it
// under the lock file's name or one of its side files' names (the slot
// file, the journal, the user file, the counter of active applications,
// the only-one-app lock): the registration (and a record file's first
// steps when it succeeds) ends at once, refused, and root's file outside
// keeps its bytes. Run in a child process, so that a registration that
// waits is seen and ended.
TEST_F(EngineSharedFolderTest, ARegistrationBesidePlantedSideFilesEndsAtOnceAndReachesNothingOutside) {
  const std::string theirs = Out("secret");
  const std::string before = "QELSENTINEL root's own bytes";
  enum Kind { kNothing, kFifo, kHardLink, kMembersLink };
  static const char* const kKindNames[] = {"nothing planted", "a FIFO", "a second name", "a member's link"};
  const std::vector<std::string> names = {"LOCK.DAT", "LOCK.ALK", "LOCK.JNL", "curusers.lok", "VORNIXS.APP",
                                          "VORNIXS.LOK"};
  std::vector<std::pair<std::string, Kind>> cases = {{"", kNothing}};
  for (const std::string& name : names)
    for (Kind kind : {kFifo, kHardLink, kMembersLink}) cases.emplace_back(name, kind);
  for (const auto& [name, kind] : cases) {
    SCOPED_TRACE(kKindNames[kind] + (name.empty() ? std::string() : " at " + name));
    for (const auto& entry : std::filesystem::directory_iterator(data_)) std::filesystem::remove_all(entry.path());
    qeltest::WriteFileBytes(theirs, before);
    ASSERT_EQ(::chmod(theirs.c_str(), 0600), 0);
    WriteDefinition(In("T.DAT"), Definition('I', kRecLen, {{0, 4, kaAlphaNumerisch}}));
    if (kind == kFifo) {
      ASSERT_EQ(::mkfifo(In(name).c_str(), 0666), 0);
    }
    if (kind == kHardLink) PlantHardLink(theirs, In(name));
    if (kind == kMembersLink) PlantLink(theirs, In(name));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      cHandleList::Free();
      cTaskList::Free();
      int result = InitIdxForProcessExt(kTask, In("LOCK.DAT").c_str(), 0, "MEMBER", "PC", "ROAD");
      if (result == idxResOk) {
        result = IdxCreate(kTask, In("T.DAT").c_str());
        const int32_t file = IdxOpen(kTask, In("T.DAT").c_str());
        if (file > 0) {
          std::string rec = Rec("NEW1");
          if (IdxWrite(kTask, file, rec.data()) != idxResOk) result = 1;
          IdxClose(kTask, file);
        } else {
          result = 1;
        }
        QuitIdxForProcess(kTask);
      }
      ::_exit(result == idxResOk ? 0 : 1);
    }
    // A sound registration ends within a second or two; this bound only
    // keeps a waiting one from holding the test.
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 30000 && !ended; waited += 10) {
      ended = ::waitpid(child, &status, WNOHANG) == child;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended) << "the registration waited on what was planted";
    EXPECT_TRUE(ended && WIFEXITED(status));
    if (kind == kNothing) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the registration and the record file's steps succeed";
    }
    EXPECT_TRUE(Bytes(theirs) == before) << "root's file outside keeps its bytes";
  }
}

}  // namespace
