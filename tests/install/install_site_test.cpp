// The installation docs/ADMIN.md gives: scripts/install-site, run as root,
// here into scratch folders (program folder, data folder, machine folder,
// objects folder, tmpfiles and profile folders) for a scratch group and a
// scratch user the test makes and removes, never the machine's own. Then
// the installed programs run as that user, who logs in anew (the groups of
// the group database, as a login reads them), and as a user outside the
// group: the menu's suggestion mode, the engine demo, a program that loads
// the installed engine proxy, and the installed tarnwick-call with the
// installer library.
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testsupport/other_user.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/sanitizer.h"
#include "tests/testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kInstallSite = QEL_SOURCE_DIR "/scripts/install-site";
constexpr uid_t kOutsider = 41731;  // a numeric user in no group of the installation

std::string Quote(const std::string& word) { return qeltest::ShellQuote(word); }

// Whether the dynamic section (readelf -d) has no run path but one folder
// that holds the sanitizers' runtime (libclang_rt.asan-*.so).
bool OnlyTheSanitizerRunPath(const std::string& dynamic) {
  const std::string tag = "Library runpath: [";
  const size_t at = dynamic.find(tag);
  if (at == std::string::npos) return true;
  if (dynamic.find(tag, at + 1) != std::string::npos) return false;
  const size_t start = at + tag.size();
  const size_t end = dynamic.find(']', start);
  if (end == std::string::npos) return false;
  const std::string folder = dynamic.substr(start, end - start);
  if (folder.empty() || folder.find(':') != std::string::npos || !fs::is_directory(folder)) return false;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("libclang_rt.asan-", 0) == 0) return true;
  return false;
}

// Removes the scratch groups and users of earlier runs whose process died
// before it could (their names carry its process number).
void RemoveLeftovers() {
  std::vector<std::string> users, groups;
  setpwent();
  while (const passwd* p = getpwent())
    if (std::string(p->pw_name).rfind("qelinst", 0) == 0) users.push_back(p->pw_name);
  endpwent();
  setgrent();
  while (const group* g = getgrent())
    if (std::string(g->gr_name).rfind("qelinst", 0) == 0) groups.push_back(g->gr_name);
  endgrent();
  auto dead = [](const std::string& name) {
    const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + 7));
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
  };
  for (const std::string& u : users)
    if (dead(u)) qeltest::RunQuiet({"/usr/sbin/userdel", u});
  for (const std::string& g : groups)
    if (dead(g)) qeltest::RunQuiet({"/usr/sbin/groupdel", g});
}

struct Mode {
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};
Mode ModeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {static_cast<mode_t>(-1), 0, 0};
  return {st.st_mode & 07777, st.st_uid, st.st_gid};
}

class InstallSite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qeltest::CanRunAsOtherUsers())
      GTEST_SKIP() << "needs root: the installation makes a group and a user and runs programs as others";
    ASSERT_EQ(scratch_.Unreachable(), "");
    RemoveLeftovers();
    static std::atomic<int> run{0};
    const std::string name = "qelinst" + std::to_string(::getpid()) + "x" + std::to_string(run++);
    group_ = name;
    user_ = name + "u";
    site_user_ = name + "s";
    home_ = scratch_.file("home");
    // The administrator's user, whom the installation puts into its group.
    ASSERT_EQ(qeltest::RunQuiet({"/usr/sbin/useradd", "--system", "--no-create-home", "--home-dir", home_, "--shell",
                                 "/usr/sbin/nologin", "--user-group", user_}),
              0);
    made_user_ = true;
    const passwd* p = ::getpwnam(user_.c_str());
    ASSERT_NE(p, nullptr);
    uid_ = p->pw_uid;
    fs::create_directory(home_);
    ASSERT_EQ(::chown(home_.c_str(), uid_, p->pw_gid), 0);
    ::chmod(home_.c_str(), 0700);
    outsider_home_ = scratch_.file("outsider");
    fs::create_directory(outsider_home_);
    ASSERT_EQ(::chown(outsider_home_.c_str(), kOutsider, kOutsider), 0);
    // The menu description of the distribution medium: the demo's.
    ASSERT_EQ(qeltest::RunQuiet({QEL_BUILD_DIR "/demo/qel_menu_demo_tool", scratch_.file("medium")}), 0);
    demo_ = scratch_.Add(QEL_BUILD_DIR "/demo/qel_demo");
    proxyHost_ = scratch_.Add(QEL_BUILD_DIR "/tests/proxy/proxy_host");
  }

  void TearDown() override {
    if (made_user_) qeltest::RunQuiet({"/usr/sbin/userdel", user_});
    if (::getpwnam(site_user_.c_str()) != nullptr) qeltest::RunQuiet({"/usr/sbin/userdel", site_user_});
    if (::getgrnam(group_.c_str()) != nullptr) qeltest::RunQuiet({"/usr/sbin/groupdel", group_});
  }

  // The folders of the installation, each a parameter of the script.
  std::string Prefix() const { return scratch_.file("opt"); }
  std::string Program() const { return Prefix() + "/program"; }
  std::string Data() const { return scratch_.file("srv/BLDAT"); }
  std::string Machine() const { return scratch_.file("etc"); }
  std::string Objects() const { return scratch_.file("run"); }
  std::string Tmpfiles() const { return scratch_.file("tmpfiles.d"); }
  std::string Profile() const { return scratch_.file("profile.d"); }
  std::string Debug() const { return scratch_.file("debug"); }

  // The manual's command, with the scratch folders, group and users, the
  // tariff year 24, and more options; `wrap` goes in front of it.
  qeltest::ShellOutcome Install(const std::vector<std::string>& more = {}, const std::string& wrap = "") const {
    std::vector<std::string> argv = {
        kInstallSite, "--build", QEL_BUILD_DIR, "--prefix", Prefix(), "--group", group_, "--site-user", site_user_,
        "--data", Data(), "--menu-data", scratch_.file("medium/MENUDATA"), "--tariff-year", "24", "--user", user_,
        "--machine-folder", Machine(), "--object-folder", Objects(), "--tmpfiles", Tmpfiles(), "--profile", Profile(),
        "--debug-folder", Debug()};
    argv.insert(argv.end(), more.begin(), more.end());
    return qeltest::RunShell(wrap + qeltest::ShellCommand(argv) + " 2>&1");
  }

  qeltest::ShellOutcome Remove(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> argv = {Prefix() + "/sbin/install-site", "--remove", "--prefix", Prefix()};
    argv.insert(argv.end(), more.begin(), more.end());
    return qeltest::RunShell(qeltest::ShellCommand(argv) + " 2>&1");
  }

  // The files the manifest lists as installed.
  std::vector<std::string> ManifestFiles() const {
    std::vector<std::string> files;
    const std::string text = qeltest::ReadFileBytes(Prefix() + "/install-site.manifest");
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      if (line.rfind("file ", 0) == 0) files.push_back(line.substr(5));
      at = end + 1;
    }
    return files;
  }

  gid_t Gid() const {
    const group* g = ::getgrnam(group_.c_str());
    return g != nullptr ? g->gr_gid : static_cast<gid_t>(-1);
  }

  // The user as a new login sees it: the groups of the group database.
  qeltest::TestUser Member() const {
    const passwd* p = ::getpwnam(user_.c_str());
    std::vector<gid_t> groups(64);
    int n = static_cast<int>(groups.size());
    ::getgrouplist(user_.c_str(), p->pw_gid, groups.data(), &n);
    groups.resize(static_cast<size_t>(std::max(n, 0)));
    return {p->pw_uid, p->pw_gid, groups};
  }

  // A login shell of the user (the installation's profile part read): the
  // menu's suggestion mode from the program folder, the engine demo on the
  // data folder, a program outside the program folder on the engine proxy
  // (QuitIdxForProcess of a task never registered: 0 from the engine, -120
  // when the proxy finds none), and the installer library through
  // tarnwick-call.
  qeltest::ShellOutcome RunPrograms(const qeltest::TestUser& user, const std::string& home) const {
    const std::string script =
        ". " + Quote(Profile() + "/qelmont.sh") + "\n" + "HOME=" + Quote(home) +
        "; export HOME\n"
        "echo \"umask $(umask)\"\n"
        "cd " + Quote(Program()) + "\n" +
        "menu doUpdate=0 vorschlagCheck=1 \"vorschlagCheckFileName=$HOME/vorschlag.txt\"\n"
        "echo \"menu exit $?\"\n" +
        Quote(demo_) + " " + Quote(Program() + "/libVORNIX32.so") + " " + Quote(Data()) + " 2>&1\n" +
        "echo \"demo exit $?\"\n"
        "printf 'load %s\\ncall QuitIdxForProcess\\n' " + Quote(Prefix() + "/proxy/libVORNIX32.so") + " | " +
        Quote(proxyHost_) + " | tr '\\n' ' ' | sed 's/^/proxy: /'; echo\n" +
        "printf 'QELSetupInitializeExt u8:5 s8:22\\nQELSetupGetBlDatDir\\nQELSetupGetAllTarifJahre\\n' | " +
        "tarnwick-call" + " " + Quote(Prefix() + "/installer/libTarnwick.so") +
        " | tr '\\n' ' ' | sed 's/^/tarnwick-call: /'; echo\n";
    return qeltest::RunScriptAs(user, script, scratch_.path());
  }

  qeltest::ScratchFolder scratch_;
  std::string group_, user_, site_user_, home_, outsider_home_, demo_, proxyHost_;
  uid_t uid_ = 0;
  bool made_user_ = false;
};

TEST_F(InstallSite, OneCommandLaysOutTheInstallationWithItsRightsAndASecondRunChangesNothing) {
  const qeltest::ShellOutcome first = Install();
  ASSERT_EQ(first.exit_code, 0) << first.output;
  const gid_t gid = Gid();
  ASSERT_NE(gid, static_cast<gid_t>(-1)) << "the group is made";
  EXPECT_NE(Member().groups, std::vector<gid_t>{}) << "the user is put into it";
  bool member = false;
  for (gid_t g : Member().groups) member = member || g == gid;
  EXPECT_TRUE(member) << "the user's next login has the group";

  // Folders and files: owner, group and rights.
  struct Expected {
    std::string path;
    mode_t mode;
    bool groupOwned;  // the installation's group, else root's
  };
  const Expected expected[] = {
      {Prefix(), 0755, false},
      {Program(), 0755, false},
      {Program() + "/menu", 0755, false},
      {Program() + "/Tolvane", 0755, false},
      {Program() + "/libVORNIX32.so", 0644, false},
      {Program() + "/libMendra32.so", 0644, false},
      {Program() + "/menu.ini", 0644, false},
      {Prefix() + "/install-site.manifest", 0644, false},
      {Prefix() + "/sbin/install-site", 0755, false},
      {Prefix() + "/man/man1/menu.1", 0644, false},
      {Prefix() + "/man/man1/Tolvane.1", 0644, false},
      {Prefix() + "/man/man1/tarnwick-call.1", 0644, false},
      {Prefix() + "/man/man8/install-site.8", 0644, false},
      {Prefix() + "/man/man8/IdxCheck.8", 0644, false},
      {Program() + "/menu.properties", 0644, false},
      {Program() + "/Tolvane.properties", 0644, false},
      {Program() + "/MENUDATA", 0755, false},
      {Program() + "/MENUDATA/QELFOLIO.TXT", 0644, false},
      {Program() + "/MENUDATA/CHKLIST.TXT", 0644, false},
      {Prefix() + "/installer", 0755, false},
      {Prefix() + "/installer/libTarnwick.so", 0644, false},
      {Prefix() + "/installer/libVORNIX32.so", 0644, false},
      {Prefix() + "/installer/tarnwick-call", 0755, false},
      {Prefix() + "/proxy/libVORNIX32.so", 0644, false},
      {Machine(), 02775, true},
      {Machine() + "/win.ini", 0664, true},
      {Machine() + "/site.conf", 0644, false},
      {Objects(), 02770, true},
      {Data(), 02770, true},
      {Data() + "/BLINIT.INI", 0640, true},
      {Profile() + "/qelmont.sh", 0644, false},
  };
  for (const Expected& e : expected) {
    const Mode m = ModeOf(e.path);
    EXPECT_EQ(m.mode, e.mode) << e.path;
    EXPECT_EQ(m.uid, 0u) << e.path;
    EXPECT_EQ(m.gid, e.groupOwned ? gid : 0u) << e.path;
  }
  EXPECT_EQ(qeltest::ReadFileBytes(Tmpfiles() + "/qelmont.conf"), "d " + Objects() + " 2770 root " + group_ + " -\n");
  EXPECT_EQ(qeltest::ReadFileBytes(Machine() + "/win.ini"), "[QELDir]\r\nIniDirectory=" + Data() + "\r\n");
  EXPECT_EQ(qeltest::ReadFileBytes(Data() + "/BLINIT.INI"), "[Login]\r\nEXEPfad=" + Program() + "\r\nBLPfad=" + Data() +
                                                                "\r\n[Network]\r\nLockFile=" + Data() +
                                                                "/LOCK.DAT\r\n[TarifJahr]\r\nJahr24=24\r\n");
  EXPECT_EQ(qeltest::ReadFileBytes(Data() + "/BLINITZZ.INI"), "[Login]\r\nOffTarifJahr=24\r\n");
  EXPECT_EQ(qeltest::ReadFileBytes(Program() + "/menu.ini"), "[DataLoader]\r\nFileSystem=local\r\n");
  // The installation's own user: no login, the group its only group; named
  // in site.conf for root's programs.
  const passwd* site = ::getpwnam(site_user_.c_str());
  ASSERT_NE(site, nullptr);
  EXPECT_NE(site->pw_uid, 0u);
  EXPECT_EQ(site->pw_gid, gid);
  EXPECT_EQ(std::string(site->pw_shell), "/usr/sbin/nologin");
  EXPECT_NE(qeltest::ReadFileBytes(Machine() + "/site.conf").find("\nuser=" + site_user_ + "\n"), std::string::npos);
  // The profile part: the commands on the path, the manual pages on the
  // manual's path.
  const std::string profile = qeltest::ReadFileBytes(Profile() + "/qelmont.sh");
  EXPECT_NE(profile.find("PATH=\"$PATH:" + Program() + ":" + Prefix() + "/installer:" + Prefix() + "/sbin\""),
            std::string::npos) << profile;
  EXPECT_NE(profile.find("MANPATH=\"" + Prefix() + "/man:${MANPATH:-}\""), std::string::npos) << profile;

  // Every installed program and library: no run path (nothing is looked
  // for in the build tree or anywhere but the system's folders), and no
  // debug information beside it (only asked for, and elsewhere). The
  // sanitize build links the sanitizers' shared runtime, found by a run
  // path to the compiler's runtime folder: that one run path, and no other,
  // is allowed there.
  int binaries = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Prefix())) {
    EXPECT_NE(entry.path().extension(), ".debug") << entry.path();
    if (!entry.is_regular_file()) continue;
    const std::string file = entry.path().string();
    if (qeltest::ReadFileBytes(file).rfind("\x7F" "ELF", 0) != 0) continue;
    ++binaries;
    const qeltest::ShellOutcome dynamic = qeltest::RunShell("readelf -d " + Quote(file));
    EXPECT_EQ(dynamic.output.find("RPATH"), std::string::npos) << file << "\n" << dynamic.output;
    if (qeltest::kAddressSanitizer) {
      EXPECT_TRUE(OnlyTheSanitizerRunPath(dynamic.output)) << file << "\n" << dynamic.output;
    } else {
      EXPECT_EQ(dynamic.output.find("RUNPATH"), std::string::npos) << file << "\n" << dynamic.output;
    }
  }
  EXPECT_FALSE(fs::exists(Debug())) << "no debug information without --debug-info";
  EXPECT_EQ(binaries, 9) << "menu, Tolvane, engine, IdxCheck, patcher; installer library, its proxy, tarnwick-call; "
                            "proxy";

  // Again: nothing changes, nothing fails.
  const std::string blinit = qeltest::ReadFileBytes(Data() + "/BLINIT.INI");
  const qeltest::ShellOutcome second = Install();
  ASSERT_EQ(second.exit_code, 0) << second.output;
  EXPECT_EQ(Gid(), gid);
  for (const Expected& e : expected) EXPECT_EQ(ModeOf(e.path).mode, e.mode) << e.path;
  EXPECT_EQ(qeltest::ReadFileBytes(Data() + "/BLINIT.INI"), blinit);
  EXPECT_EQ(qeltest::ReadFileBytes(Machine() + "/win.ini"), "[QELDir]\r\nIniDirectory=" + Data() + "\r\n");
}

TEST_F(InstallSite, AMemberOfTheGroupWorksWithTheInstallationAUserOutsideIsRefused) {
  const qeltest::ShellOutcome install = Install();
  ASSERT_EQ(install.exit_code, 0) << install.output;
  const gid_t gid = Gid();

  // The member: the suggestion mode finds the installed menu older than the
  // setup; the engine demo runs on the data folder; what they make belongs
  // to the group, which may write it.
  const qeltest::ShellOutcome member = RunPrograms(Member(), home_);
  EXPECT_NE(member.output.find("umask 0002"), std::string::npos) << member.output;
  EXPECT_NE(member.output.find("menu exit 1"), std::string::npos) << member.output;
  EXPECT_NE(member.output.find("demo exit 0"), std::string::npos) << member.output;
  EXPECT_EQ(qeltest::ReadFileBytes(home_ + "/vorschlag.txt"), "\xEF\xBB\xBF" "Buchhaltung\t1.0.0.0\t1.1.0.0\r\n");
  for (const char* file : {"ARTIKEL.DAT", "ARTIKEL.idx", "LOCK.DAT"}) {
    const Mode m = ModeOf(Data() + "/" + file);
    EXPECT_EQ(m.uid, uid_) << file;
    EXPECT_EQ(m.gid, gid) << file;
    EXPECT_EQ(m.mode & 0060, 0060u) << file;
  }
  int objects = 0;
  for (const auto& entry : fs::directory_iterator(Objects())) {
    ++objects;
    EXPECT_EQ(ModeOf(entry.path().string()).gid, gid) << entry.path();
  }
  EXPECT_GT(objects, 0) << "the engine's objects lie in the installation's objects folder";
  const std::string log = qeltest::ReadFileBytes(home_ + "/.local/state/qelmont/menu.log");
  EXPECT_NE(log.find("qel.modules"), std::string::npos) << "the menu logs into the user's folder:\n" << log;
  // The engine proxy finds the installation's engine; the installer
  // library finds the data folder.
  EXPECT_NE(member.output.find("proxy: ok 0 \n"), std::string::npos) << member.output;
  EXPECT_NE(member.output.find("tarnwick-call: OK 1 OK " + Data() + " OK 24%0D%0A \n"), std::string::npos)
      << member.output;

  // The user outside the group reaches neither the data folder nor the
  // objects folder: the engine refuses the task with the message docs/ADMIN.md
  // names, the proxy finds no engine; the menu still reads its program
  // folder.
  const qeltest::ShellOutcome outsider = RunPrograms({kOutsider, kOutsider, {}}, outsider_home_);
  EXPECT_NE(outsider.output.find("umask 0022"), std::string::npos) << outsider.output;
  EXPECT_NE(outsider.output.find("CreateNewTask: Objektordner " + Objects() + " nicht verwendbar: keine Rechte darin"),
            std::string::npos)
      << outsider.output;
  // By name, with the remedy.
  EXPECT_NE(outsider.output.find("Gruppe " + group_ + "; Benutzer "), std::string::npos) << outsider.output;
  EXPECT_NE(outsider.output.find("Abhilfe: der Administrator nimmt den Benutzer "), std::string::npos)
      << outsider.output;
  EXPECT_NE(outsider.output.find("usermod -aG " + group_ + " "), std::string::npos) << outsider.output;
  EXPECT_NE(outsider.output.find("FAILED: InitIdxForProcess answered -100\ndemo exit 1\n"), std::string::npos)
      << outsider.output;
  EXPECT_NE(outsider.output.find("proxy: ok -120 \n"), std::string::npos) << outsider.output;
}

// The build may be read-only (another user's, a mounted medium): nothing is
// written into it. A step that fails says which are done, and a re-run with
// the same command completes the installation.
TEST_F(InstallSite, InstallsFromAReadOnlyBuildAndAFailedStepSaysWhatIsDoneAndAReRunCompletesIt) {
  const std::string readOnly = "unshare --mount sh -c " +
                               Quote("mount --bind -o ro " + Quote(QEL_BUILD_DIR) + " " + Quote(QEL_BUILD_DIR) +
                                     " && exec \"$0\" \"$@\"") +
                               " ";
  const qeltest::ShellOutcome first = Install({}, readOnly);
  ASSERT_EQ(first.exit_code, 0) << first.output;
  EXPECT_TRUE(fs::is_regular_file(Program() + "/menu"));

  // The administrator's win.ini names another data folder: step 3 stops.
  const std::string other = "[QELDir]\r\nIniDirectory=/elsewhere\r\n";
  qeltest::WriteFileBytes(Machine() + "/win.ini", other);
  const qeltest::ShellOutcome stopped = Install();
  EXPECT_EQ(stopped.exit_code, 1) << stopped.output;
  EXPECT_NE(stopped.output.find("nennt den Datenordner \"/elsewhere\""), std::string::npos) << stopped.output;
  EXPECT_NE(stopped.output.find("Erledigt: 1, 2 (von 1 Gruppe"), std::string::npos) << stopped.output;
  EXPECT_NE(stopped.output.find("ein erneuter Aufruf mit denselben Angaben erledigt den Rest"), std::string::npos)
      << stopped.output;
  EXPECT_EQ(qeltest::ReadFileBytes(Machine() + "/win.ini"), other) << "the administrator's file is kept";

  ASSERT_EQ(::unlink((Machine() + "/win.ini").c_str()), 0);
  const qeltest::ShellOutcome again = Install();
  EXPECT_EQ(again.exit_code, 0) << again.output;
  EXPECT_EQ(qeltest::ReadFileBytes(Machine() + "/win.ini"), "[QELDir]\r\nIniDirectory=" + Data() + "\r\n");
}

// An older installation's menu.ini (without the source) gets the setting
// that makes the menu read the installed description; the rest of it stays.
// A tariff year BLINIT.INI lacks is added to it.
TEST_F(InstallSite, AReRunWithMenuDataAndATariffYearCompletesTheSettingsOfAnOlderInstallation) {
  ASSERT_EQ(Install().exit_code, 0);
  qeltest::WriteFileBytes(Program() + "/menu.ini", "[Opt]\r\nSprache=1\r\n[DataLoader]\r\nHost=example.org\r\n");
  const std::string blinit = qeltest::ReadFileBytes(Data() + "/BLINIT.INI");
  const qeltest::ShellOutcome again = Install({"--tariff-year", "7"});
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_EQ(qeltest::ReadFileBytes(Program() + "/menu.ini"),
            "[Opt]\r\nSprache=1\r\n[DataLoader]\r\nFileSystem=local\r\nHost=example.org\r\n");
  EXPECT_EQ(qeltest::ReadFileBytes(Data() + "/BLINIT.INI"), blinit + "Jahr07=07\r\n");
  const qeltest::ShellOutcome member = RunPrograms(Member(), home_);
  EXPECT_NE(member.output.find("menu exit 1"), std::string::npos) << member.output;
  EXPECT_NE(member.output.find("OK 07%0D%0A24%0D%0A \n"), std::string::npos) << member.output;
}

// --remove takes away every file the manifest names (with the debug
// information asked for), the tmpfiles entry, the profile part and the
// objects folder; the data folder, a menu.ini the administrator changed and
// the group stay. Without --debug-info nothing lies under the debug folder;
// with it each program's debug file lies there by its build id.
TEST_F(InstallSite, RemoveTakesAwayWhatWasInstalledAndKeepsTheDataAndChangedSettings) {
  const qeltest::ShellOutcome install = Install({"--debug-info"});
  ASSERT_EQ(install.exit_code, 0) << install.output;
  int debugFiles = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Prefix())) {
    if (!entry.is_regular_file() || qeltest::ReadFileBytes(entry.path().string()).rfind("\x7F" "ELF", 0) != 0)
      continue;
    const qeltest::ShellOutcome id = qeltest::RunShell("readelf -n " + Quote(entry.path().string()) +
                                                       " | awk '/Build ID:/ { print $3 }'");
    ASSERT_GT(id.output.size(), 3u) << entry.path();
    const std::string hex = id.output.substr(0, id.output.size() - 1);
    const std::string debug = Debug() + "/.build-id/" + hex.substr(0, 2) + "/" + hex.substr(2) + ".debug";
    EXPECT_TRUE(fs::is_regular_file(debug)) << entry.path() << " " << debug;
    ++debugFiles;
  }
  EXPECT_EQ(debugFiles, 9);
  const std::vector<std::string> files = ManifestFiles();
  EXPECT_GT(files.size(), 20u);
  qeltest::WriteFileBytes(Program() + "/menu.ini", "[DataLoader]\r\nFileSystem=local\r\nHost=example.org\r\n");
  qeltest::WriteFileBytes(Data() + "/KUNDEN.DAT", "records");

  const qeltest::ShellOutcome removed = Remove();
  ASSERT_EQ(removed.exit_code, 0) << removed.output;
  for (const std::string& file : files) EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
  for (const std::string& gone : {Tmpfiles() + "/qelmont.conf", Profile() + "/qelmont.sh", Objects(),
                                  Machine() + "/win.ini", Machine() + "/site.conf", Prefix() + "/install-site.manifest",
                                  Program() + "/menu", Program() + "/MENUDATA", Prefix() + "/installer"})
    EXPECT_FALSE(fs::exists(gone)) << gone;
  EXPECT_EQ(qeltest::ReadFileBytes(Program() + "/menu.ini"), "[DataLoader]\r\nFileSystem=local\r\nHost=example.org\r\n");
  EXPECT_NE(removed.output.find("menu.ini ist geändert und bleibt"), std::string::npos) << removed.output;
  EXPECT_EQ(qeltest::ReadFileBytes(Data() + "/KUNDEN.DAT"), "records");
  EXPECT_TRUE(fs::is_regular_file(Data() + "/BLINIT.INI"));
  EXPECT_NE(Gid(), static_cast<gid_t>(-1)) << "the group stays";
  EXPECT_EQ(fs::directory_iterator(Debug() + "/.build-id"), fs::directory_iterator()) << "no debug file left";
}

// A re-run removes what the older version installed and this one does not
// (listed in its manifest, and the debug files the versions before the
// manifest put beside the programs); an administrator's own file stays.
TEST_F(InstallSite, AnUpgradeRemovesTheFilesTheOlderVersionInstalledAndThisOneDoesNot) {
  ASSERT_EQ(Install().exit_code, 0);
  const std::string manifest = Prefix() + "/install-site.manifest";
  qeltest::WriteFileBytes(manifest, qeltest::ReadFileBytes(manifest) + "file " + Program() + "/OLDTOOL\n");
  qeltest::WriteFileBytes(Program() + "/OLDTOOL", "older version");
  qeltest::WriteFileBytes(Program() + "/menu.debug", "older layout");
  qeltest::WriteFileBytes(Program() + "/NOTIZEN.TXT", "the administrator's");
  const qeltest::ShellOutcome upgrade = Install();
  ASSERT_EQ(upgrade.exit_code, 0) << upgrade.output;
  EXPECT_FALSE(fs::exists(Program() + "/OLDTOOL"));
  EXPECT_FALSE(fs::exists(Program() + "/menu.debug"));
  EXPECT_EQ(qeltest::ReadFileBytes(Program() + "/NOTIZEN.TXT"), "the administrator's");
  EXPECT_EQ(qeltest::ReadFileBytes(manifest).find("OLDTOOL"), std::string::npos);
}

// What a member of the group can put at the names of the settings files in
// the folders the group may write (win.ini, BLINIT.INI): a FIFO, a link to a
// file only root may read or write. A re-run never blocks on it, never
// writes or reads through it, and says what is in the way.
TEST_F(InstallSite, APlantedFifoOrLinkAtASettingsFileIsNeitherFollowedNorWaitedFor) {
  ASSERT_EQ(Install().exit_code, 0);
  const std::string sentinel = scratch_.file("root-only");
  const std::string secret = "[QELDir]\r\nIniDirectory=" + Data() + "\r\n";  // would pass the check if read
  struct Case {
    const char* what;
    std::string name;
    bool fifo;  // else a symbolic link to the sentinel
  };
  const Case cases[] = {
      {"FIFO at win.ini", Machine() + "/win.ini", true},
      {"link at win.ini", Machine() + "/win.ini", false},
      {"FIFO at BLINIT.INI", Data() + "/BLINIT.INI", true},
      {"link at BLINIT.INI", Data() + "/BLINIT.INI", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qeltest::WriteFileBytes(sentinel, secret);
    ASSERT_EQ(::chmod(sentinel.c_str(), 0600), 0);
    const std::string kept = qeltest::ReadFileBytes(c.name);
    ASSERT_EQ(::unlink(c.name.c_str()), 0);
    ASSERT_EQ(c.fifo ? ::mkfifo(c.name.c_str(), 0666) : ::symlink(sentinel.c_str(), c.name.c_str()), 0);
    const qeltest::ShellOutcome run = Install({}, "timeout 60 ");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find(c.name + " ist keine gewöhnliche Datei"), std::string::npos) << run.output;
    EXPECT_EQ(qeltest::ReadFileBytes(sentinel), secret);
    EXPECT_EQ(ModeOf(sentinel).mode, 0600u);
    ::unlink(c.name.c_str());
    qeltest::WriteFileBytes(c.name, kept);
  }
}

// A member flips the missing win.ini's name between nothing, a FIFO and a
// link to root's file while root runs install-site again: every run ends
// within its bound, root's file is never written, and win.ini, when made,
// is a regular file of its own.
TEST_F(InstallSite, AReRunBesideAPlanterAtTheMissingWinIniEndsAndWritesNothingThroughIt) {
  ASSERT_EQ(Install().exit_code, 0);
  const std::string sentinel = scratch_.file("root-only");
  qeltest::WriteFileBytes(sentinel, "root's");
  ASSERT_EQ(::chmod(sentinel.c_str(), 0600), 0);
  const std::string winIni = Machine() + "/win.ini";
  const std::string stop = scratch_.file("stop");
  const std::string planter = "while [ ! -e " + Quote(stop) + " ]; do mkfifo " + Quote(winIni) +
                              " 2>/dev/null; rm -f " + Quote(winIni) + "; ln -s " + Quote(sentinel) + " " +
                              Quote(winIni) + " 2>/dev/null; rm -f " + Quote(winIni) + "; done";
  for (int round = 0; round < 5; ++round) {
    ::unlink(winIni.c_str());
    ::unlink(stop.c_str());
    qeltest::RunShell("(" + planter + ") >/dev/null 2>&1 & echo $! >" + Quote(scratch_.file("planter.pid")));
    const qeltest::ShellOutcome run = Install({}, "timeout 60 ");
    qeltest::WriteFileBytes(stop, "");
    qeltest::RunShell("while kill -0 $(cat " + Quote(scratch_.file("planter.pid")) + ") 2>/dev/null; do sleep 0.05; done");
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 1) << run.exit_code << "\n" << run.output;
    EXPECT_EQ(qeltest::ReadFileBytes(sentinel), "root's");
    EXPECT_EQ(ModeOf(sentinel).mode, 0600u);
    // The planter's last step removes its own; what is there is install-site's.
    struct stat st {};
    if (::lstat(winIni.c_str(), &st) == 0) {
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(qeltest::ReadFileBytes(winIni), "[QELDir]\r\nIniDirectory=" + Data() + "\r\n");
    }
  }
}

}  // namespace
