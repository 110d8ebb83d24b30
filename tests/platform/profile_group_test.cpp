// Ini files and registry hives that the users of an installation's group
// share: a rewrite keeps the file's group and rights (and its owner where
// the writer may give it), the lock file beside it takes the rights of the
// file it guards, and what a writer that was killed left behind is cleared
// by the next writer.
//
// The group cases run the writer under two numeric test users with setpriv
// (no accounts needed), its copy in a scratch folder they can reach, and
// are skipped with a message where the test does not run as root or
// setpriv is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/win/profile.h"
#include "platform/win/registry.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/site_user.h"
#include "tests/testsupport/temp_dir.h"

namespace {

constexpr uid_t kUserA = 41001;
constexpr uid_t kUserB = 41002;
constexpr gid_t kSharedGroup = 41100;
constexpr uid_t kSiteUser = 41003;  // the installation's user (root's steps in the group's folder)

std::string Writer() { return std::string(QEL_TEST_HELPER_DIR) + "/config_writer"; }

struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

class ProfileGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and setpriv to write as two test users";
    ::chmod(dir_.path().c_str(), 0755);
    ASSERT_EQ(scratch_.Unreachable(), "");
    writer_ = scratch_.Add(Writer());
    // The group's folder (without the setgid bit: new files there take
    // their writer's group), and its main ini file, made by the installer.
    shared_ = dir_.file("BLDAT");
    std::filesystem::create_directory(shared_);
    ASSERT_EQ(::chown(shared_.c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(::chmod(shared_.c_str(), 0770), 0);
    ini_ = shared_ + "/BLINIT.INI";
    qeltest::WriteFileBytes(ini_, "[Login]\r\nEXEPfad=\r\n");
    ASSERT_EQ(::chown(ini_.c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(::chmod(ini_.c_str(), 0664), 0);
  }

  // Runs the writer as the user (umask 022: the users' default) and answers
  // its exit code.
  int WriteAs(uid_t user, const std::string& file, const std::string& prefix) {
    const mode_t old = ::umask(022);
    std::vector<std::string> args = qeltest::AsUser({user, user, {kSharedGroup}}, scratch_.path(),
                                                    {writer_, "profile", file, "Setup", prefix, "2"});
    const std::string program = args.front();
    args.erase(args.begin());
    platform::ProcessId process = 0;
    const bool started = platform::StartProcess(program, args, "", &process);
    ::umask(old);
    uint32_t exit_code = 255;
    EXPECT_TRUE(started && platform::WaitForProcess(process, 20000, &exit_code));
    return static_cast<int>(exit_code);
  }

  qeltest::TempDir dir_;
  qeltest::ScratchFolder scratch_;  // the writer, where the users reach it
  std::string writer_;
  std::string shared_;
  std::string ini_;
};

}  // namespace

TEST_F(ProfileGroupTest, UsersOfTheGroupTakeTurnsWritingTheSharedIniFile) {
  ASSERT_EQ(WriteAs(kUserA, ini_, "A"), 0);
  struct stat st = Stat(ini_);
  EXPECT_EQ(st.st_gid, kSharedGroup) << "the file stays the group's";
  EXPECT_EQ(st.st_mode & 07777, 0664u) << "with its rights";
  const struct stat lock = Stat(shared_ + "/.BLINIT.INI.lock");
  EXPECT_EQ(lock.st_gid, kSharedGroup);
  EXPECT_EQ(lock.st_mode & 07777, 0664u) << "the lock file takes the rights of the file it guards";
  // The other user of the group goes on, and the first one again.
  ASSERT_EQ(WriteAs(kUserB, ini_, "B"), 0);
  ASSERT_EQ(WriteAs(kUserA, ini_, "C"), 0);
  st = Stat(ini_);
  EXPECT_EQ(st.st_gid, kSharedGroup);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  const std::string text = qeltest::ReadFileBytes(ini_);
  for (const char* key : {"A0=0", "A1=1", "B0=0", "B1=1", "C0=0", "C1=1", "EXEPfad="})
    EXPECT_NE(text.find(key), std::string::npos) << key;
}

TEST_F(ProfileGroupTest, ARewriteByRootKeepsOwnerGroupAndRights) {
  // Root's steps in the group's folder take the installation user's rights.
  qeltest::ScopedSiteUser site(kSiteUser);
  ASSERT_EQ(::chown(ini_.c_str(), kUserA, kSharedGroup), 0);
  ASSERT_TRUE(platform::WritePrivateProfileString("Login", "Benutzer", "AB", ini_));
  const struct stat st = Stat(ini_);
  EXPECT_EQ(st.st_uid, kUserA);
  EXPECT_EQ(st.st_gid, kSharedGroup);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  // A registry hive the same way.
  qeltest::ScopedPlatformRoot root;
  ASSERT_TRUE(platform::RegSetString(platform::RegHive::kLocalMachine, "Software\\Qelmont Systems\\Config", "Dir",
                                     shared_));
  const std::string hive = root.path() + "/registry/HKEY_LOCAL_MACHINE.reg";
  ASSERT_EQ(::chown(hive.c_str(), kUserA, kSharedGroup), 0);
  ASSERT_EQ(::chmod(hive.c_str(), 0660), 0);
  ASSERT_TRUE(platform::RegSetString(platform::RegHive::kLocalMachine, "Software\\Qelmont Systems\\Config",
                                     "WorkStation", "7"));
  const struct stat hive_st = Stat(hive);
  EXPECT_EQ(hive_st.st_uid, kUserA);
  EXPECT_EQ(hive_st.st_gid, kSharedGroup);
  EXPECT_EQ(hive_st.st_mode & 07777, 0660u);
}

// A member of the group puts a link at the ini file, to a file of root's
// in a folder only root may enter: root's write neither reads nor writes
// that file, and makes no lock file beside it; the write fails. Root's own
// link (the administrator's) is followed as ever, its lock file beside the
// file it names.
TEST_F(ProfileGroupTest, AMembersLinkAtTheIniFileLeadsNowhere) {
  qeltest::ScopedSiteUser site(kSiteUser);
  const std::string vault = dir_.file("VAULT");
  std::filesystem::create_directory(vault);
  ASSERT_EQ(::chmod(vault.c_str(), 0700), 0);
  const std::string inside = vault + "/inside";
  const std::string secret = "[Secret]\r\nKey=root's only\r\n";
  qeltest::WriteFileBytes(inside, secret);
  ASSERT_EQ(::chmod(inside.c_str(), 0600), 0);
  std::filesystem::remove(ini_);
  std::filesystem::create_symlink(inside, ini_);
  ASSERT_EQ(::lchown(ini_.c_str(), kUserA, kSharedGroup), 0);

  EXPECT_FALSE(platform::WritePrivateProfileString("TarifJahr", "1", "22", ini_));
  EXPECT_EQ(qeltest::FolderNames(vault), std::vector<std::string>{"inside"}) << "no lock file beside the target";
  EXPECT_EQ(qeltest::ReadFileBytes(inside), secret);
  for (const std::string& name : qeltest::FolderNames(shared_)) {
    const std::string path = shared_ + "/" + name;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) {
      EXPECT_EQ(qeltest::ReadFileBytes(path).find("root's only"), std::string::npos) << name;
    }
  }
  EXPECT_TRUE(std::filesystem::is_symlink(ini_)) << "the link is left as it is";

  ASSERT_EQ(::lchown(ini_.c_str(), 0, 0), 0);
  ASSERT_TRUE(platform::WritePrivateProfileString("TarifJahr", "1", "22", ini_));
  EXPECT_NE(qeltest::ReadFileBytes(inside).find("1=22"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(vault + "/.inside.lock"));
}

// A writer killed while it writes leaves its new content's file behind
// (".<name>." and six random characters); the next writer of that file (who
// holds the lock, so nobody else is at it) clears it, and nothing else.
TEST(ProfileKilledWriter, TheNextWriterClearsWhatAKilledWriterLeft) {
  qeltest::TempDir dir;
  const std::string ini = dir.file("BIG.INI");
  qeltest::WriteFileBytes(ini, "[Data]\r\nKey=1\r\n");
  const std::string left = ".BIG.INI.x7Gq2Z";
  const std::vector<std::string> kept = {".BIG.INI.old", "BIG.INI.Ab12Cd", ".OTHER.INI.Ab12Cd", ".BIG.INI.Ab12C"};
  qeltest::WriteFileBytes(dir.file(left), std::string(100000, 'x'));
  for (const std::string& name : kept) qeltest::WriteFileBytes(dir.file(name), "keep");
  ASSERT_TRUE(platform::WritePrivateProfileString("Setup", "Next", "1", ini));
  const std::vector<std::string> names = qeltest::FolderNames(dir.path());
  EXPECT_EQ(std::count(names.begin(), names.end(), left), 0) << "the killed writer's file is cleared";
  for (const std::string& name : kept) EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
  EXPECT_NE(qeltest::ReadFileBytes(ini).find("Next=1"), std::string::npos);
  EXPECT_NE(qeltest::ReadFileBytes(ini).find("Key=1"), std::string::npos);

  // A registry hive the same way.
  qeltest::ScopedPlatformRoot root;
  ASSERT_TRUE(platform::RegSetString(platform::RegHive::kLocalMachine, "Software\\Qelmont Systems\\Config", "A", "1"));
  const std::string hives = root.path() + "/registry";
  const std::string hive_left = hives + "/.HKEY_LOCAL_MACHINE.reg.Q1w2E3";
  qeltest::WriteFileBytes(hive_left, std::string(1000, 'x'));
  ASSERT_TRUE(platform::RegSetString(platform::RegHive::kLocalMachine, "Software\\Qelmont Systems\\Config", "B", "2"));
  EXPECT_FALSE(std::filesystem::exists(hive_left));
}
