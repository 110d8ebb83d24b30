// Ini files read and changed by root in a folder the installation's group
// may write, where a member put a link, a FIFO, a device node or a second
// name of root's own file under the ini file's name: root's reads take
// nothing from outside in and never wait, answering the default with the
// error set; its writes change nothing outside; root's own links (the
// administrator's) keep working.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/profile.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/group_folder_test.h"
#include "tests/testsupport/site_user.h"
#include "tests/testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Root's own file outside, in ini form: a read that reached it would find
// its key.
const char kSecret[] = "[Login]\r\nUserKuerz=ROOT\r\n";

class ProfilePlantedTest : public qeltest::GroupFolderTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant as the group's members do";
    MakeGroupFolder("secret.ini");
    qeltest::WriteFileBytes(secret_, kSecret);
    ini_ = At("BLINIT.INI");
  }

  // The group's own ini file, as the installation makes it.
  void MakeGroupIni(const std::string& path, const std::string& text) {
    qeltest::WriteFileBytes(path, text);
    ASSERT_EQ(::chown(path.c_str(), kSiteUser, kGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  }

  // Reads the key as a program does, at most a few seconds: a read that
  // waits on a FIFO is set free by opening its other end, and counted.
  std::string ReadKey(uint32_t* error, bool* waited) {
    std::atomic<bool> done{false};
    *waited = false;
    std::thread guard([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (done) return;
      *waited = true;
      const int fd = ::open(ini_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    });
    platform::SetLastError(0);
    const std::string value = platform::ReadPrivateProfileString(ini_, "Login", "UserKuerz", "none", 256);
    *error = platform::GetLastError();
    done = true;
    guard.join();
    return value;
  }

  // The files of the data folder that hold a copy of root's file outside
  // (a second name the member put there is root's file itself).
  std::vector<std::string> Leaks() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(data_))
      if (fs::is_regular_file(fs::symlink_status(entry.path())) && !fs::equivalent(entry.path(), secret_) &&
          qeltest::ReadFileBytes(entry.path().string()).find("ROOT") != std::string::npos)
        found.push_back(entry.path().filename().string());
    return found;
  }

  std::string ini_;
};

// What a member may put under the ini file's name, and what a read of it
// answers. The name is put in place by `plant`.
struct Planted {
  const char* what;
  void (*plant)(const std::string& ini, const std::string& secret);
  uint32_t error;
};

}  // namespace

// Root with the installation's user set up: every planted name is refused
// at once; the read answers the default and says why; the write changes
// nothing, outside or at the name.
TEST_F(ProfilePlantedTest, RootNeitherFollowsNorWaitsOnWhatAMemberPutAtTheIniFile) {
  qeltest::ScopedSiteUser site(kSiteUser);
  const Planted cases[] = {
      {"a member's link to root's file",
       [](const std::string& ini, const std::string& secret) {
         fs::create_symlink(secret, ini);
         ASSERT_EQ(::lchown(ini.c_str(), kMember, kGroup), 0);
       },
       platform::kErrorStoppedOnSymlink},
      {"a second name of root's file",
       [](const std::string& ini, const std::string& secret) {
         ASSERT_EQ(::link(secret.c_str(), ini.c_str()), 0);
       },
       platform::kErrorAccessDenied},
      {"a FIFO",
       [](const std::string& ini, const std::string&) {
         ASSERT_EQ(::mkfifo(ini.c_str(), 0666), 0);
       },
       platform::kErrorCantAccessFile},
      {"a device node",
       [](const std::string& ini, const std::string&) {
         ASSERT_EQ(::mknod(ini.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // /dev/null's
       },
       platform::kErrorCantAccessFile},
      {"root's own link to a device",
       [](const std::string& ini, const std::string&) { fs::create_symlink("/dev/null", ini); },
       platform::kErrorCantAccessFile},
  };
  for (const Planted& planted : cases) {
    SCOPED_TRACE(planted.what);
    fs::remove(ini_);
    planted.plant(ini_, secret_);
    if (HasFatalFailure()) return;
    const struct stat before = [&] {
      struct stat st {};
      ::lstat(ini_.c_str(), &st);
      return st;
    }();

    uint32_t error = 0;
    bool waited = false;
    EXPECT_EQ(ReadKey(&error, &waited), "none");
    EXPECT_FALSE(waited) << "the read waited on the FIFO";
    EXPECT_EQ(error, planted.error);
    std::vector<std::string> sections{"untouched"};
    EXPECT_FALSE(platform::ReadPrivateProfileSections(ini_, &sections)) << "refused, not read as an empty file";
    EXPECT_EQ(sections, std::vector<std::string>{});

    EXPECT_FALSE(platform::WritePrivateProfileString("Login", "Benutzer", "AB", ini_));
    struct stat after {};
    ASSERT_EQ(::lstat(ini_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the name is left as it is";
    EXPECT_EQ(qeltest::ReadFileBytes(secret_), kSecret);
    EXPECT_EQ(Leaks(), std::vector<std::string>{});
  }

  // The group's own file is read and written as ever.
  fs::remove(ini_);
  MakeGroupIni(ini_, "[Login]\r\nUserKuerz=AB\r\n");
  uint32_t error = 0;
  bool waited = false;
  EXPECT_EQ(ReadKey(&error, &waited), "AB");
  EXPECT_TRUE(platform::WritePrivateProfileString("Login", "Benutzer", "CD", ini_));
  EXPECT_EQ(platform::ReadPrivateProfileString(ini_, "Login", "Benutzer", "", 256), "CD");
}

// A machine before its setup (no installation user named): root still
// reads the group's ini files with its own rights, but nothing that the
// group could not read itself, so no file of root's that a member put under
// the name; a member's link is refused as ever.
TEST_F(ProfilePlantedTest, RootWithoutTheInstallationUserReadsOnlyWhatTheGroupMayRead) {
  MakeGroupIni(ini_, "[Login]\r\nUserKuerz=AB\r\n");
  uint32_t error = 0;
  bool waited = false;
  EXPECT_EQ(ReadKey(&error, &waited), "AB") << "no refusal of the read";
  ASSERT_EQ(::chown(ini_.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(ini_.c_str(), 0644), 0);
  EXPECT_EQ(ReadKey(&error, &waited), "AB") << "root's own file that everybody may read";

  fs::remove(ini_);
  ASSERT_EQ(::link(secret_.c_str(), ini_.c_str()), 0);
  EXPECT_EQ(ReadKey(&error, &waited), "none") << "root's 0600 file under the name";
  EXPECT_EQ(error, platform::kErrorAccessDenied);

  fs::remove(ini_);
  PlantLink(secret_, "BLINIT.INI");
  EXPECT_EQ(ReadKey(&error, &waited), "none");
  EXPECT_EQ(error, platform::kErrorStoppedOnSymlink);
  EXPECT_EQ(qeltest::ReadFileBytes(secret_), kSecret);
}

// The administrator links the ini file into another folder of the group,
// where a member puts a link to root's file under the name the first link
// names: the first link is followed (root's own), the second is not. Root's
// read and write then neither read, write, lock beside nor clear up beside
// root's file; once the member's link is gone, both links' way works again.
TEST_F(ProfilePlantedTest, ATrustedLinkLeadsNoFurtherThanAMembersLinkBehindIt) {
  qeltest::ScopedSiteUser site(kSiteUser);
  const std::string other = top_.file("other");
  fs::create_directory(other);
  ASSERT_EQ(::chown(other.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(other.c_str(), 02770), 0);
  const std::string linked = other + "/BLINIT.INI";
  fs::create_symlink(linked, ini_);  // root's own
  fs::create_symlink(secret_, linked);
  ASSERT_EQ(::lchown(linked.c_str(), kMember, kGroup), 0);
  // What a killed writer of root's file would have left beside it.
  const std::string left = outside_.file(".secret.ini.Ab12Cd");
  qeltest::WriteFileBytes(left, "root's own temporary");

  uint32_t error = 0;
  bool waited = false;
  EXPECT_EQ(ReadKey(&error, &waited), "none");
  EXPECT_EQ(error, platform::kErrorStoppedOnSymlink);
  EXPECT_FALSE(platform::WritePrivateProfileString("Login", "Benutzer", "AB", ini_));
  EXPECT_EQ(qeltest::ReadFileBytes(secret_), kSecret);
  EXPECT_TRUE(fs::exists(left)) << "nothing cleared beside root's file";
  EXPECT_FALSE(fs::exists(outside_.file(".secret.ini.lock"))) << "no lock file beside root's file";
  EXPECT_TRUE(fs::is_symlink(linked));

  fs::remove(linked);
  MakeGroupIni(linked, "[Login]\r\nUserKuerz=AB\r\n");
  EXPECT_EQ(ReadKey(&error, &waited), "AB");
  EXPECT_TRUE(platform::WritePrivateProfileString("Login", "Benutzer", "CD", ini_));
  EXPECT_TRUE(fs::is_symlink(ini_)) << "the administrator's link is kept";
  EXPECT_NE(qeltest::ReadFileBytes(linked).find("Benutzer=CD"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(linked.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, kGroup);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// A program that keeps an ini file in memory reads it whole and later saves
// it whole. A member who puts a second name of root's file there for the
// read, and his own file back for the save, must not get root's text into
// the group's file: the read refuses the name, so there is nothing to save.
TEST_F(ProfilePlantedTest, WhatRootReadsWholeIsNeverRootsFileAMemberPutThere) {
  qeltest::ScopedSiteUser site(kSiteUser);
  for (const bool symbolic : {false, true}) {
    SCOPED_TRACE(symbolic ? "a member's link" : "a second name");
    fs::remove(ini_);
    if (symbolic) {
      PlantLink(secret_, "BLINIT.INI");
    } else {
      ASSERT_EQ(::link(secret_.c_str(), ini_.c_str()), 0);
    }
    std::string bytes;
    bool exists = false;
    EXPECT_FALSE(platform::ReadIniFile(ini_, &bytes, &exists));
    EXPECT_TRUE(exists) << "refused, not taken for a missing file";
    fs::remove(ini_);
    MakeGroupIni(ini_, "[Login]\r\nUserKuerz=AB\r\n");
    if (!bytes.empty()) platform::ReplaceIniFile(ini_, bytes + "[Setup]\r\nNext=1\r\n");
    EXPECT_EQ(Leaks(), std::vector<std::string>{});
  }
}
