// The built menu against nginx-light on 127.0.0.1 (the loader tests' servers
// and test CA): its update folder on the server decides whether it hands over
// to Tolvane; the access log shows what it fetched. Each run ends without a
// screen (the menu answers 2 when it would open its window), so the test
// sees every way out and what it leaves in "SETUPCACHE".
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "menu/loader/DataLoader.h"
#include "menu/loader/DataLoaderCache.h"
#include "menu/loader/DataLoaderRegistration.h"
#include "menu/update/cUplifter.h"
#include "menu/window/cMenuProcess.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/process.h"
#include "core/text/codec.h"
#include "tests/menu/loader/support/loader_fixture.h"
#include "tests/menu/loader/support/test_servers.h"
#include "tests/testsupport/arg_record.h"
#include "tests/testsupport/message_box_recorder.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/scoped_environment.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/zip_fixture.h"

namespace {

const std::string kRecorder = QEL_ARG_RECORDER;
const std::string kProgramFolder = std::string(QEL_BUILD_DIR) + "/program";
constexpr const char* kKv = "setups/2022/kv/";
// The package's name as the list gives it; the server has it in lower case.
constexpr const char* kPackage = "MenuUpd.ZIP";

class MenuUpdateServerTest : public qeltest::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    std::filesystem::create_directories(dir_.file("certs"));
    ASSERT_TRUE(certificates_.Make(dir_.file("certs")));
    nginx_ = std::make_unique<qeltest::NginxServer>(dir_.file("nginx"), certificates_);
    ASSERT_TRUE(nginx_->started()) << nginx_->ErrorLog();
    WriteSettings({"Host=localhost:" + std::to_string(nginx_->port()), "CAFile=" + certificates_.ca});
    // Copies of the built programs without their debug information (the
    // package is made, fetched and checked quicker).
    ASSERT_EQ(qeltest::RunQuiet({"/usr/bin/objcopy", "--strip-debug", kProgramFolder + "/menu", ProgFile("menu")}), 0);
    ASSERT_EQ(qeltest::RunQuiet({"/usr/bin/objcopy", "--strip-debug", kProgramFolder + "/Tolvane", dir_.file("Tolvane")}),
              0);
    record_ = dir_.file("record");
  }

  // The update folder on the server: the list with that version and the
  // package (a stub menu recording its start, and the updater).
  void Publish(const std::string& version) {
    ASSERT_TRUE(qeltest::WriteZipStored(dir_.file("p.zip"),
                                        {{"Bin\\tolvane.EXE", qeltest::ReadFileBytes(dir_.file("Tolvane"))},
                                         {"menu", qeltest::ReadFileBytes(kRecorder)}}));
    const std::string package = qeltest::ReadFileBytes(dir_.file("p.zip"));
    nginx_->Put(std::string(kKv) + "kelmor/menuupd.zip", package);
    nginx_->Put(std::string(kKv) + "kelmor/filelist.txt", "[FileList]\r\n" + std::string(kPackage) +
                                                              "=2311,menu.exe," + std::to_string(package.size()) +
                                                              ",0,01.02.2026 10:00:00," + version + "\r\n");
  }

  // Runs the built menu with these parameters, without a screen; its exit
  // code (99 when it did not end within 30 s).
  uint32_t RunMenu(const std::vector<std::string>& arguments) {
    qeltest::ScopedEnvironment noQt("QT_QPA_PLATFORM", nullptr);
    qeltest::ScopedEnvironment noDisplay("DISPLAY", nullptr);
    qeltest::ScopedEnvironment noWayland("WAYLAND_DISPLAY", nullptr);
    qeltest::ScopedEnvironment recordTo("QEL_RECORD_FILE", &record_);
    platform::ProcessId menu = 0;
    if (!platform::StartProcess(ProgFile("menu"), arguments, dir_.path(), &menu)) return 98;
    uint32_t code = 99;
    if (!platform::WaitForProcess(menu, 30000, &code)) return 99;
    return code;
  }

  int PackageRequests(int expected) const { return nginx_->Requests("GET", "/" + std::string(kKv) + "kelmor/menuupd.zip", expected); }
  int ListRequests(int expected) const { return nginx_->Requests("GET", "/" + std::string(kKv) + "kelmor/filelist.txt", expected); }
  std::vector<std::string> CacheFiles() const {
    std::vector<std::string> names;
    if (!std::filesystem::exists(ProgFile("SETUPCACHE"))) return names;
    for (const auto& entry : std::filesystem::directory_iterator(ProgFile("SETUPCACHE")))
      names.push_back(entry.path().filename().string());
    return names;
  }
  bool Exists(const std::string& relative) const {
    struct stat st;
    return stat(ProgFile(relative).c_str(), &st) == 0;
  }

  // A test user who may read the program folder (root's, mode 0755) but not
  // write it, with a home folder and a platform root of its own. False when
  // the test cannot switch users.
  bool MakeReadOnlyUser() {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) return false;
    for (const std::string& folder : {dir_.path(), UnicodeToUtf8(ProgDir())}) ::chmod(folder.c_str(), 0755);
    ::chmod(ProgFile("menu").c_str(), 0755);
    ::chmod(ProgFile("menu.ini").c_str(), 0644);
    ::chmod(certificates_.ca.c_str(), 0644);
    for (std::string folder = certificates_.ca; folder.size() > dir_.path().size();) {
      folder = folder.substr(0, folder.rfind('/'));
      ::chmod(folder.c_str(), 0755);
    }
    for (const std::string& folder : {home_, user_root_}) {
      std::filesystem::create_directories(folder);
      if (::chown(folder.c_str(), kUser, kUser) != 0) return false;
    }
    return true;
  }
  std::string AsUser() const {
    return "/usr/bin/setpriv --reuid=" + std::to_string(kUser) + " --regid=" + std::to_string(kUser) +
           " --clear-groups -- /usr/bin/env -u XDG_CACHE_HOME -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY"
           " HOME=" + home_ + " QEL_PLATFORM_ROOT=" + user_root_ + " ";
  }

  static constexpr uid_t kUser = 41301;
  qeltest::TestCertificates certificates_;
  std::unique_ptr<qeltest::NginxServer> nginx_;
  std::string record_;
  std::string home_ = dir_.file("home");
  std::string user_root_ = dir_.file("home/platform");
};

TEST_F(MenuUpdateServerTest, ANewerMenuOnTheServerIsFetchedAndTolvaneRestartsIt) {
  const std::string oldMenu = qeltest::ReadFileBytes(ProgFile("menu"));
  Publish("1.0.0.1");  // the built menu carries 1.0.0.0
  EXPECT_EQ(RunMenu({"G:\\", "vorschlagCheckFileName=a b.txt"}), 0u);
  EXPECT_EQ(ListRequests(1), 1);
  EXPECT_EQ(PackageRequests(1), 1);
  // The stub menu of the package, started by Tolvane from the program folder.
  EXPECT_EQ(qeltest::AwaitArgRecord(record_),
            (std::vector<std::string>{UnicodeToUtf8(ProgDir()), "G:\\", "vorschlagCheckFileName=a b.txt", "doUpdate=0"}));
  EXPECT_EQ(qeltest::ReadFileBytes(ProgFile("menu")), qeltest::ReadFileBytes(kRecorder));
  EXPECT_NE(qeltest::ReadFileBytes(ProgFile("menu")), oldMenu);
  EXPECT_TRUE(Exists("TMPUpdate/Tolvane"));
  EXPECT_FALSE(Exists(std::string("TMPUpdate/") + kPackage));  // Tolvane deleted it
  // The hand-over is one of the menu's ends: the list it fetched is gone.
  EXPECT_EQ(CacheFiles(), std::vector<std::string>{});
}

TEST_F(MenuUpdateServerTest, TheSameVersionOrDoUpdateZeroFetchNoPackage) {
  const std::string menu = qeltest::ReadFileBytes(ProgFile("menu"));
  Publish("1.0.0.0");
  EXPECT_EQ(RunMenu({"G:\\"}), 2u);  // no update: on to the window, which has no screen
  EXPECT_EQ(ListRequests(1), 1);
  Publish("1.0.0.1");
  EXPECT_EQ(RunMenu({"G:\\", "doUpdate=0"}), 2u);
  EXPECT_EQ(ListRequests(1), 1);  // "doUpdate=0" does not even read the list
  EXPECT_EQ(PackageRequests(0), 0);
  EXPECT_FALSE(qeltest::FileAppearsWithin(record_, 20));
  EXPECT_EQ(qeltest::ReadFileBytes(ProgFile("menu")), menu);
  EXPECT_FALSE(Exists("TMPUpdate"));
  EXPECT_EQ(CacheFiles(), std::vector<std::string>{});
}

TEST_F(MenuUpdateServerTest, TheSuggestionModeNeverLooksForAnUpdate) {
  Publish("1.0.0.1");
  // No self-update in the suggestion mode; the menu file it needs is not on
  // the server, so it answers with its error code.
  const uint32_t code = RunMenu({"G:\\", "vorschlagCheck=1", "vorschlagCheckFileName=" + dir_.file("answer.txt")});
  EXPECT_EQ(code, 2u);
  EXPECT_EQ(ListRequests(0), 0);
  EXPECT_EQ(PackageRequests(0), 0);
  EXPECT_EQ(CacheFiles(), std::vector<std::string>{});
}

// Whichever way the menu ends, its process object goes last and takes the
// run's cache files with it (the runs above fetch nothing into the cache:
// only a started entry does, so it is watched here in-process).
TEST_F(MenuUpdateServerTest, TheEndOfTheRunErasesWhatItFetchedIntoTheCache) {
  nginx_->Put(std::string(kKv) + "setup/setup.exe", "setup program");
  WriteProgFile("SETUPCACHE/kept.txt", "not of this run");
  UseOptions(ProgDir());
  {
    cMenuProcess run;
    const String local = cDataLoader::getDataLoader()->resolveFileName(ProgDir() + u"/SETUP/SETUP.EXE");
    EXPECT_EQ(qeltest::ReadFileBytes(UnicodeToUtf8(local)), "setup program");
    EXPECT_EQ(CacheFiles().size(), 2u);
  }
  EXPECT_EQ(CacheFiles(), std::vector<std::string>{"kept.txt"});
}

// "--help" and "-h" print the command line the menu reads and end with 0
// before anything else: no request to the server, no folder made.
TEST_F(MenuUpdateServerTest, HelpPrintsTheParametersAndDoesNothingElse) {
  Publish("1.0.0.1");
  for (const char* help : {"--help", "-h"}) {
    const qeltest::ShellOutcome out =
        qeltest::RunShell("cd '" + dir_.path() + "' && '" + ProgFile("menu") + "' 'G:\\' " + help);
    EXPECT_EQ(out.exit_code, 0) << help << ": " << out.output;
    for (const char* parameter : {"Usage: menu [/oldload] [<source folder> [<menu file>]] [name=value ...]",
                                  "doUpdate=0", "vorschlagCheck=1", "vorschlagCheckFileName=<file>",
                                  "fileSystem=local", "fileSystem=ftp", "-h, --help"})
      EXPECT_NE(out.output.find(parameter), std::string::npos) << parameter << " in " << out.output;
  }
  EXPECT_EQ(ListRequests(0), 0);
  EXPECT_FALSE(Exists("SETUPCACHE"));
  EXPECT_FALSE(Exists("TMPUpdate"));
}

// A user who may not write the program folder (root's, as the engine loader
// wants it) fetches into its own cache folder, with the same rules: the
// menu reads its update list and goes on as for anybody else.
TEST_F(MenuUpdateServerTest, AUserWhoMayNotWriteTheProgramFolderFetchesIntoItsCacheFolder) {
  if (!MakeReadOnlyUser()) GTEST_SKIP() << "needs root and setpriv to run the menu as a test user";
  Publish("1.0.0.0");
  const qeltest::ShellOutcome out = qeltest::RunShell(AsUser() + "'" + ProgFile("menu") + "' 'G:\\'");
  EXPECT_EQ(out.exit_code, 2) << "on to the window, which has no screen: " << out.output;
  EXPECT_EQ(ListRequests(1), 1) << out.output;
  EXPECT_EQ(out.output.find("cannot create a file"), std::string::npos) << out.output;
  EXPECT_EQ(out.output.find("warning"), std::string::npos) << out.output;
  EXPECT_FALSE(Exists("SETUPCACHE"));
  const std::string cache = home_ + "/.cache/qelmont/SETUPCACHE";
  ASSERT_TRUE(std::filesystem::is_directory(cache));
  EXPECT_TRUE(std::filesystem::is_empty(cache)) << "the end of the run erases what it fetched";
}

// The same user and a newer menu on the server: the update cannot replace
// the program files, the user is told so in one box, nothing is downloaded
// and the menu goes on. Run in a child process that becomes the test user.
TEST_F(MenuUpdateServerTest, AUserWhoMayNotWriteTheProgramFolderIsToldOnceAndTheMenuGoesOn) {
  if (!MakeReadOnlyUser()) GTEST_SKIP() << "needs root and setpriv to run the check as a test user";
  Publish("1.0.0.1");
  const std::string boxes_file = home_ + "/boxes";
  ::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kUser, kUser, kUser) != 0 ||
        ::setresuid(kUser, kUser, kUser) != 0)
      ::_exit(90);
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("QEL_PLATFORM_ROOT", user_root_.c_str(), 1);
    UseOptions(ProgDir());
    registerStandardDataLoaders();
    std::string texts;
    bool handed = true;
    {
      qeltest::ScopedMessageBoxRecorder boxes;
      cQELCmdLineParaList params;
      params.Add(u"menu");
      handed = cUplifter::checkForUpdate(params, cFileVersion(1, 0, 0, 0));
      for (const auto& box : boxes.boxes) texts += UnicodeToUtf8(box.text) + "\n";
    }
    cDataLoader::freeDataLoaders();
    cDataLoaderCachedFiles::freeInstance();
    qeltest::WriteFileBytes(boxes_file, texts);
    ::_exit(handed ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "no hand-over to the updater";
  EXPECT_EQ(qeltest::ReadFileBytes(boxes_file),
            "Das Menü kann sich nicht auf die Version 1.0.0.1 aktualisieren: Dieser Benutzer darf im Ordner " +
                UnicodeToUtf8(ProgDir()) + " nicht schreiben. Das Menü läuft mit seiner bisherigen Version weiter.\n");
  EXPECT_EQ(ListRequests(1), 1);
  EXPECT_EQ(PackageRequests(0), 0);
  EXPECT_FALSE(Exists("TMPUpdate"));
}

// An update list the server cannot send is no answer: a certificate nobody
// trusts or a closed port is logged and printed as a warning, not taken as
// "no update"; the menu goes on without a box.
TEST_F(MenuUpdateServerTest, AListTheServerCannotSendIsAWarning) {
  Publish("1.0.0.1");
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    const char* reason;
  };
  const Case cases[] = {
      {"untrusted certificate", {"Host=localhost:" + std::to_string(nginx_->port())}, "certificate"},
      {"closed port", {"Host=127.0.0.1:" + std::to_string(qeltest::FreeLoopbackPort()), "ConnectTimeout=5"},
       "onnect"},
  };
  for (const Case& c : cases) {
    WriteSettings(c.settings);
    UseOptions(ProgDir());
    registerStandardDataLoaders();
    qeltest::ScopedMessageBoxRecorder boxes;
    cQELCmdLineParaList params;
    params.Add(u"menu");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(cUplifter::checkForUpdate(params, cFileVersion(1, 0, 0, 0))) << c.name;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("menu: warning: no update check: Fehler beim Laden von https://"), std::string::npos)
        << c.name << ": " << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.name << ": " << err;
    EXPECT_TRUE(boxes.boxes.empty()) << c.name;
    cDataLoader::freeDataLoaders();
    cDataLoaderCachedFiles::freeInstance();
  }
  EXPECT_EQ(PackageRequests(0), 0);
}

}  // namespace
