// Where the programs find machine-wide and per-user settings: the
// local-machine hive (and win.ini, the drive table) in the machine folder,
// the current user's hive in the user's own folder, and root folders that
// another user made or that anybody may write refused by name.
//
// The data-folder search runs in the helper config_probe as root and as
// numeric test users with setpriv (no accounts needed), the users' copies
// of the helpers in a scratch folder they can reach; those cases are
// skipped with a message where the test does not run as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/path.h"
#include "platform/win/profile.h"
#include "platform/win/registry.h"
#include "platform/root.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

namespace {

const char kConfig[] = "Software\\Qelmont Systems\\Config";
constexpr uid_t kGroupUser = 41201;
constexpr uid_t kOtherUser = 41202;
constexpr gid_t kInstallationGroup = 41210;

std::string Probe() { return std::string(QEL_TEST_HELPER_DIR) + "/config_probe"; }
std::string Writer() { return std::string(QEL_TEST_HELPER_DIR) + "/../platform/config_writer"; }

// Sets or removes an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// The data folder the search finds (registry and win.ini only), asked of a
// fresh config_probe run by the command line `run`.
qeltest::ShellOutcome FindDataFolder(const std::string& run) {
  return qeltest::RunShell("printf 'find 0 0 1\\nexit\\n' | " + run);
}

// The command line that runs the program of `argv` (with env's settings in
// front) as the user, with the installation's group.
std::string AsUser(uid_t user, gid_t group, const std::vector<std::string>& argv,
                   const qeltest::ScratchFolder& scratch) {
  return qeltest::ShellCommand(qeltest::AsUser({user, user, {group}}, scratch.path(), argv));
}

void MakeFolder(const std::string& path, uid_t owner, gid_t group, mode_t mode) {
  std::filesystem::create_directories(path);
  ASSERT_EQ(::chown(path.c_str(), owner, group), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The machine folder and the user's configuration folder of a test, with
// QEL_PLATFORM_ROOT unset: the split the programs see on an installation.
class ConfigRootsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(dir_.path().c_str(), 0755);
    machine_ = dir_.file("etc/qelmont");
    user_config_ = dir_.file("home/.config");
  }

  bool Root() const { return qeltest::CanRunAsOtherUsers(); }

  qeltest::TempDir dir_;
  std::string machine_;
  std::string user_config_;
  ScopedEnv no_test_root_{"QEL_PLATFORM_ROOT", nullptr};
  ScopedEnv machine_root_{"QEL_MACHINE_ROOT", nullptr};
};

}  // namespace

// Machine-wide data goes to the machine folder, the current user's hive to
// the user's XDG folder; QEL_PLATFORM_ROOT puts both into one folder.
TEST_F(ConfigRootsTest, MachineWideAndPerUserSettingsLieApart) {
  ScopedEnv machine("QEL_MACHINE_ROOT", machine_.c_str());
  ScopedEnv xdg("XDG_CONFIG_HOME", user_config_.c_str());
  EXPECT_EQ(platform::PlatformRoot(), machine_);
  EXPECT_EQ(platform::UserRoot(), user_config_ + "/qelmont");
  ASSERT_TRUE(platform::RegSetString(platform::RegHive::kLocalMachine, kConfig, "Dir", "/srv/dornake/BLDAT"));
  ASSERT_TRUE(platform::RegSetString(platform::RegHive::kCurrentUser, kConfig, "WorkStation", "7"));
  ASSERT_TRUE(platform::WriteProfileString("QELDir", "IniDirectory", "/srv/x"));
  ASSERT_TRUE(platform::SetDriveMapping("C:", "/srv/dornake"));
  for (const char* file : {"registry/HKEY_LOCAL_MACHINE.reg", "win.ini", "drives"})
    EXPECT_TRUE(std::filesystem::exists(machine_ + "/" + file)) << file;
  EXPECT_FALSE(std::filesystem::exists(machine_ + "/registry/HKEY_CURRENT_USER.reg"));
  EXPECT_TRUE(std::filesystem::exists(user_config_ + "/qelmont/registry/HKEY_CURRENT_USER.reg"));
  EXPECT_FALSE(std::filesystem::exists(user_config_ + "/qelmont/registry/HKEY_LOCAL_MACHINE.reg"));

  ScopedEnv test_root("QEL_PLATFORM_ROOT", dir_.file("one").c_str());
  EXPECT_EQ(platform::PlatformRoot(), dir_.file("one"));
  EXPECT_EQ(platform::UserRoot(), dir_.file("one"));
}

// Without any setting the machine folder is /etc/qelmont, and the user folder
// comes from HOME, else from the user database - never from /tmp.
TEST_F(ConfigRootsTest, DefaultFolders) {
  ScopedEnv machine("QEL_MACHINE_ROOT", nullptr);
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv cache("XDG_CACHE_HOME", nullptr);
  EXPECT_EQ(platform::PlatformRoot(), "/etc/qelmont");
  {
    ScopedEnv home("HOME", "/home/anna/");
    EXPECT_EQ(platform::UserRoot(), "/home/anna/.config/qelmont");
    EXPECT_EQ(platform::UserCacheRoot(), "/home/anna/.cache/qelmont");
  }
  ScopedEnv home("HOME", nullptr);
  const std::string root = platform::UserRoot();
  EXPECT_EQ(root.rfind("/tmp", 0), std::string::npos) << root;
  if (!root.empty()) {
    EXPECT_EQ(root.substr(root.size() - 16), "/.config/qelmont");
  }
}

// What a folder must be to be used: a table of owners and rights.
TEST_F(ConfigRootsTest, ARootFolderMustBelongToRootOrTheUserAndNotBeWritableByOthers) {
  if (!Root()) GTEST_SKIP() << "needs root to give folders to other users";
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    bool used;
  };
  const Case cases[] = {
      {"own", ::geteuid(), 0700, true},
      {"group-writable", 0, 02775, true},
      {"another-user", kOtherUser, 0755, false},
      {"world-writable", 0, 0777, false},
      {"world-writable-sticky", 0, 01777, false},
  };
  for (const Case& c : cases) {
    const std::string folder = dir_.file(c.name);
    MakeFolder(folder, c.owner, kInstallationGroup, c.mode);
    ::testing::internal::CaptureStderr();
    platform::SetLastError(0);
    const bool used = platform::CheckRootFolder(folder);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(used, c.used) << c.name;
    if (c.used) continue;
    EXPECT_EQ(platform::GetLastError(), 5u) << c.name;
    EXPECT_NE(err.find("the folder " + folder + " is not used"), std::string::npos) << err;
  }
  EXPECT_TRUE(platform::CheckRootFolder(dir_.file("missing"))) << "made when first written";
  qeltest::WriteFileBytes(dir_.file("plain"), "");
  EXPECT_FALSE(platform::CheckRootFolder(dir_.file("plain")));
}

// A setup run as root writes the data folder into the machine's hive; a user
// of the installation's group finds it there and writes its own settings into
// its own folder.
TEST_F(ConfigRootsTest, RootWritesTheMachineSettingsThatAGroupUserReads) {
  if (!Root()) GTEST_SKIP() << "needs root to run the programs as a test user";
  MakeFolder(machine_, 0, kInstallationGroup, 02775);
  {
    ScopedEnv machine("QEL_MACHINE_ROOT", machine_.c_str());
    ScopedEnv xdg("XDG_CONFIG_HOME", dir_.file("root-home/.config").c_str());
    ASSERT_TRUE(platform::RegSetString(platform::RegHive::kLocalMachine, kConfig, "Dir", "/srv/dornake/BLDAT"));
  }
  const std::string home = dir_.file("u1");
  MakeFolder(home, kGroupUser, kGroupUser, 0700);
  qeltest::ScratchFolder scratch;
  ASSERT_EQ(scratch.Unreachable(), "");
  const std::vector<std::string> env = {"-u", "XDG_CONFIG_HOME", "QEL_MACHINE_ROOT=" + machine_, "HOME=" + home};
  std::vector<std::string> probe = env, write = env;
  probe.push_back(scratch.Add(Probe()));
  write.insert(write.end(), {scratch.Add(Writer()), "registry", kConfig, "Value", "1"});
  qeltest::ShellOutcome run = FindDataFolder(AsUser(kGroupUser, kInstallationGroup, probe, scratch));
  EXPECT_EQ(run.output, "=/srv/dornake/BLDAT\n");

  // Its own values lie in its own folder, not in the machine's.
  run = qeltest::RunShell(AsUser(kGroupUser, kInstallationGroup, write, scratch));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string hive = home + "/.config/qelmont/registry/HKEY_CURRENT_USER.reg";
  struct stat st {};
  ASSERT_EQ(::stat(hive.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kGroupUser);
  EXPECT_FALSE(std::filesystem::exists(machine_ + "/registry/HKEY_CURRENT_USER.reg"));
  run = FindDataFolder(AsUser(kGroupUser, kInstallationGroup, probe, scratch));
  EXPECT_EQ(run.output, "=/srv/dornake/BLDAT\n");
}

// A machine folder that another user made (the old fallback into /tmp let
// one user choose another's BLINIT.INI), or that anybody may write, is not
// read: the search finds nothing there and says which folder it refused.
TEST_F(ConfigRootsTest, AMachineFolderOfAnotherUserIsRefusedByName) {
  if (!Root()) GTEST_SKIP() << "needs root to give folders to other users";
  for (const bool world_writable : {false, true}) {
    const std::string folder = dir_.file(world_writable ? "open" : "foreign");
    std::filesystem::create_directories(folder);
    {
      ScopedEnv machine("QEL_MACHINE_ROOT", folder.c_str());
      ASSERT_TRUE(platform::RegSetString(platform::RegHive::kLocalMachine, kConfig, "Dir", "/home/mallory/BLDAT"));
      ASSERT_TRUE(platform::WriteProfileString("QELDir", "IniDirectory", "/home/mallory/BLDAT"));
    }
    if (world_writable) ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    else ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
    const std::string home = dir_.file("roothome");
    const qeltest::ShellOutcome run =
        FindDataFolder("/usr/bin/env -u XDG_CONFIG_HOME QEL_MACHINE_ROOT=" + folder + " HOME=" + home + " " + Probe());
    EXPECT_NE(run.output.find("the folder " + folder + " is not used: " +
                              (world_writable ? "others may write it" : "it belongs to user 41202")),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\n=\n"), std::string::npos) << "nothing taken from it: " << run.output;
    EXPECT_EQ(run.output.find("mallory"), std::string::npos) << run.output;
  }
}

// A user without a home folder (a service without HOME, no entry in the user
// database) has no per-user settings; nothing goes to /tmp.
TEST_F(ConfigRootsTest, NoHomeFolderMeansNoUserSettingsAndNothingInTmp) {
  if (!Root()) GTEST_SKIP() << "needs root to run the programs as a test user";
  const std::string tmp_fallback = "/tmp/qelmont-" + std::to_string(kOtherUser);
  qeltest::ScratchFolder scratch;
  ASSERT_EQ(scratch.Unreachable(), "");
  const qeltest::ShellOutcome run = FindDataFolder(AsUser(
      kOtherUser, kOtherUser, {"-u", "HOME", "-u", "XDG_CONFIG_HOME", "QEL_MACHINE_ROOT=" + machine_, scratch.Add(Probe())},
      scratch));
  EXPECT_NE(run.output.find("the folder (none) is not used: the user has no home folder"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("\n=\n"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(tmp_fallback));
}
