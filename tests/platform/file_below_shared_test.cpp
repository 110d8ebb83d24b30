// The steps below a folder others may write (a setup running as root fills
// an installation's data folder): the folder given is reached by the folder
// toolkit's walk, so a link a member of the group put there (at the folder
// itself or on the way) leads nowhere, while the administrator's own links
// keep working; and root takes each step there with the installation
// user's rights, so a folder a member made is his.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/site_user.h"
#include "tests/testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qeltest::ReadFileBytes;
using qeltest::WriteFileBytes;

constexpr uid_t kSiteUser = 41991;  // the installation's user
constexpr uid_t kMember = 41992;    // a member of the group

class BelowSharedFolder : public ::testing::Test {
 protected:
  // top/ (root's, everybody may write it) with a member's link MEMBERLINK
  // and root's own link ADMINLINK to folders outside, and a folder of the
  // member's (MINE, 0755, with a file).
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root (links and folders of other users)";
    ::chmod(top_.path().c_str(), 0777);
    WriteFileBytes(outside_.file("X.TXT"), "outside");
    fs::create_directory_symlink(outside_.path(), Top("MEMBERLINK"));
    ASSERT_EQ(::lchown(Top("MEMBERLINK").c_str(), kMember, kMember), 0);
    fs::create_directory_symlink(admin_.path(), Top("ADMINLINK"));
    fs::create_directory(Top("MINE"));
    WriteFileBytes(Top("MINE/F.TXT"), "the member's");
    ASSERT_EQ(::chown(Top("MINE").c_str(), kMember, kMember), 0);
    ASSERT_EQ(::chown(Top("MINE/F.TXT").c_str(), kMember, kMember), 0);
    ::chmod(Top("MINE").c_str(), 0755);
    WriteFileBytes(source_.file("SRC.TXT"), "new bytes");
    site_ = std::make_unique<qeltest::ScopedSiteUser>(kSiteUser);
  }
  std::string Top(const std::string& relative) const { return top_.file(relative); }
  bool OutsideWhole() const {
    return qeltest::FolderNames(outside_.path()) == std::vector<std::string>{"X.TXT"} &&
           ReadFileBytes(outside_.file("X.TXT")) == "outside";
  }
  static uid_t OwnerOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
  }

  qeltest::TempDir top_, outside_, admin_, source_;
  std::unique_ptr<qeltest::ScopedSiteUser> site_;
};

TEST_F(BelowSharedFolder, AMembersLinkAtOrAboveTheFolderGivenLeadsNowhere) {
  const std::string src = source_.file("SRC.TXT");
  const std::string link = Top("MEMBERLINK");
  const auto expectRefused = [&](const char* what, bool ok) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(ok);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorStoppedOnSymlink);
  };
  expectRefused("copy, the link the folder given", platform::CopyFileBelow(src, link, link + "/NEW.TXT"));
  expectRefused("copy, the link above the folder given", platform::CopyFileBelow(src, link + "/SUB", link + "/SUB/N"));
  expectRefused("copy over a file behind the link", platform::CopyFileBelow(src, link, link + "/X.TXT"));
  expectRefused("folders made", platform::ForceDirectoriesBelow(link, link + "/NEW"));
  expectRefused("folders made without a folder given", platform::MakeFolders(link + "/NEW/DEEP"));
  expectRefused("a file removed", platform::DeleteFileBelow(link, link + "/X.TXT"));
  expectRefused("a folder removed", platform::RemoveDirectoryBelow(link, link + "/NEW"));
  EXPECT_TRUE(OutsideWhole());

  // The administrator's own link (root's) is followed as before.
  ASSERT_TRUE(platform::CopyFileBelow(src, Top("ADMINLINK"), Top("ADMINLINK/NEW.TXT"))) << platform::GetLastError();
  EXPECT_EQ(ReadFileBytes(admin_.file("NEW.TXT")), "new bytes");
  EXPECT_TRUE(platform::MakeFolders(Top("ADMINLINK/A/B")));
  EXPECT_TRUE(fs::is_directory(admin_.file("A/B")));
  EXPECT_TRUE(platform::DeleteFileBelow(Top("ADMINLINK"), Top("ADMINLINK/NEW.TXT")));
  EXPECT_FALSE(fs::exists(admin_.file("NEW.TXT")));
}

TEST_F(BelowSharedFolder, RootsStepsTakeTheInstallationUsersRights) {
  // Folders made in the shared folder (and in the ones made there) are the
  // installation user's, not root's.
  ASSERT_TRUE(platform::ForceDirectoriesBelow(top_.path(), Top("NEW/DEEP"))) << platform::GetLastError();
  EXPECT_EQ(OwnerOf(Top("NEW")), kSiteUser);
  EXPECT_EQ(OwnerOf(Top("NEW/DEEP")), kSiteUser);
  ASSERT_TRUE(platform::MakeFolders(Top("MADE/DEEP"))) << platform::GetLastError();
  EXPECT_EQ(OwnerOf(Top("MADE")), kSiteUser);
  EXPECT_EQ(OwnerOf(Top("MADE/DEEP")), kSiteUser);

  // The member's own folder is his: root neither removes nor makes there.
  EXPECT_FALSE(platform::DeleteFileBelow(top_.path(), Top("MINE/F.TXT")));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
  EXPECT_FALSE(platform::ForceDirectoriesBelow(top_.path(), Top("MINE/SUB")));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
  EXPECT_FALSE(platform::MakeFolders(Top("MINE/SUB2")));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
  EXPECT_EQ(ReadFileBytes(Top("MINE/F.TXT")), "the member's");
  EXPECT_EQ(qeltest::FolderNames(Top("MINE")), std::vector<std::string>{"F.TXT"});

  // What the installation user may remove goes.
  WriteFileBytes(Top("NEW/DEEP/G.TXT"), "g");
  EXPECT_TRUE(platform::DeleteFileBelow(top_.path(), Top("NEW/DEEP/G.TXT"))) << platform::GetLastError();
  EXPECT_TRUE(platform::RemoveDirectoryBelow(top_.path(), Top("NEW/DEEP"))) << platform::GetLastError();
  EXPECT_FALSE(fs::exists(Top("NEW/DEEP")));
}

}  // namespace
