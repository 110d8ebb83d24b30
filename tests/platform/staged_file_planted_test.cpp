// A replacement staged beside its target (an ini file, a registry file, an
// updated program) in a folder the installation's group may write, made by
// root: what a member of the group put on the way to the target, or in
// place of the staged temporary, leads nowhere outside, and root's steps
// there take the rights of the installation's user and the folder's group.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/staged_file.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/group_folder_test.h"
#include "tests/testsupport/site_user.h"
#include "tests/testsupport/temp_dir.h"

using namespace platform;

namespace {

struct Sentinel {
  std::string bytes;
  mode_t mode;
  uid_t owner;
  bool operator==(const Sentinel&) const = default;
};

class StagedFilePlantedTest : public qeltest::GroupFolderTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: root's steps in a folder of a group";
    // Root's own file outside, with the target's name.
    ASSERT_NO_FATAL_FAILURE(MakeGroupFolder("win.ini"));
    before_ = Look(secret_);
  }

  static Sentinel Look(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {qeltest::ReadFileBytes(path), st.st_mode & 07777, st.st_uid};
  }
  // Stages "new" for the target, up to its commit.
  static bool Stage(StagedFile* staged, const std::string& target) {
    return staged->Create(target) && staged->Write("new", 3) && staged->Finish(0664);
  }

  Sentinel before_{};
};

// A member's link on the way to the target's folder (at the name of a
// folder below the shared one) is not followed: nothing is made, renamed
// or replaced in root's folder behind it. (Staged by path, root's temporary
// went into that folder and replaced root's file there.)
TEST_F(StagedFilePlantedTest, AMembersLinkOnTheWayIsNotFollowed) {
  qeltest::ScopedSiteUser site(kSiteUser);
  PlantLink(outside_.path(), "cfg");
  StagedFile staged;
  EXPECT_FALSE(Stage(&staged, At("cfg/win.ini")));
  EXPECT_EQ(GetLastError(), kErrorStoppedOnSymlink);
  EXPECT_EQ(qeltest::FolderNames(outside_.path()), std::vector<std::string>{"win.ini"});
  // Nor is a staged file of an earlier run renamed there through it.
  qeltest::WriteFileBytes(outside_.file(".win.ini.ABCDEF"), "root's other bytes");
  EXPECT_FALSE(StagedFile::CommitFile(At("cfg/.win.ini.ABCDEF"), At("cfg/win.ini")));
  EXPECT_EQ(GetLastError(), kErrorStoppedOnSymlink);
  EXPECT_TRUE(Look(secret_) == before_) << "root's file behind the link is untouched";
  EXPECT_EQ(qeltest::ReadFileBytes(outside_.file(".win.ini.ABCDEF")), "root's other bytes");
}

// A member's link at the target's own name is replaced itself; what it
// names stays as it was. The staged file is made and renamed with the
// installation user's rights and the folder's group.
TEST_F(StagedFilePlantedTest, ALinkAtTheTargetIsReplacedAndRootsStepsTakeTheUsersRights) {
  qeltest::ScopedSiteUser site(kSiteUser);
  PlantLink(secret_, "win.ini");
  StagedFile staged;
  ASSERT_TRUE(Stage(&staged, At("win.ini"))) << GetLastError();
  struct stat st {};
  ASSERT_EQ(::lstat(staged.temp_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kSiteUser) << "made with the installation user's rights";
  EXPECT_EQ(st.st_gid, kGroup);
  ASSERT_TRUE(staged.Commit()) << GetLastError();
  EXPECT_EQ(qeltest::ReadFileBytes(At("win.ini")), "new");
  ASSERT_EQ(::lstat(At("win.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_TRUE(Look(secret_) == before_);
  EXPECT_EQ(qeltest::FolderNames(data_), std::vector<std::string>{"win.ini"});
}

// Without the installation's user root makes nothing in the folder.
TEST_F(StagedFilePlantedTest, RootRefusesTheSharedFolderWithoutTheInstallationsUser) {
  StagedFile staged;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(staged.Create(At("win.ini")));
  const uint32_t error = GetLastError();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, kErrorAccessDenied);
  EXPECT_NE(said.find("user=<Benutzer>"), std::string::npos) << said;
  EXPECT_TRUE(qeltest::FolderNames(data_).empty());
}

// What stands at the temporary's name at the commit must be the file staged:
// a member's file (or a link to root's file) moved there in between is not
// renamed over the target, and the target keeps its content.
TEST_F(StagedFilePlantedTest, TheTemporaryMustStillBeTheFileStaged) {
  qeltest::ScopedSiteUser site(kSiteUser);
  qeltest::WriteFileBytes(At("win.ini"), "old");
  ASSERT_EQ(::chown(At("win.ini").c_str(), kSiteUser, kGroup), 0);
  ASSERT_EQ(::chmod(At("win.ini").c_str(), 0660), 0);
  const struct {
    const char* what;
    bool link;
  } swaps[] = {{"a member's file", false}, {"a member's link to root's file", true}};
  for (const auto& swap : swaps) {
    SCOPED_TRACE(swap.what);
    StagedFile staged;
    ASSERT_TRUE(Stage(&staged, At("win.ini"))) << GetLastError();
    const std::string temp = staged.temp_path();
    // Made beside, then renamed over the temporary, as a member would.
    const std::string planted = At("planted");
    if (swap.link) {
      ASSERT_EQ(::symlink(secret_.c_str(), planted.c_str()), 0);
      ASSERT_EQ(::lchown(planted.c_str(), kMember, kGroup), 0);
    } else {
      qeltest::WriteFileBytes(planted, "the member's bytes");
      ASSERT_EQ(::chown(planted.c_str(), kMember, kGroup), 0);
    }
    ASSERT_EQ(::rename(planted.c_str(), temp.c_str()), 0);
    EXPECT_FALSE(staged.Commit());
    EXPECT_EQ(GetLastError(), kErrorCantAccessFile);
    EXPECT_EQ(qeltest::ReadFileBytes(At("win.ini")), "old");
    staged.Discard();
    EXPECT_TRUE(std::filesystem::is_symlink(temp) || std::filesystem::exists(temp))
        << "what the member put there is not the staged file: left alone";
    std::filesystem::remove(temp);
  }
  EXPECT_TRUE(Look(secret_) == before_);
}

}  // namespace
