// Starting the program of a menu entry: the split of the program text, the
// two routes, the error box and programs fetched into the cache.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "core/cmdline/cQELCommandLineV2.h"
#include "core/text/codec.h"
#include "menu/exec/cMenuProgExecuter.h"
#include "menu/loader/DataLoaderRegistration.h"
#include "tests/menu/checks/support/log_lines.h"
#include "tests/menu/loader/support/loader_fixture.h"
#include "tests/menu/loader/support/test_servers.h"
#include "tests/testsupport/arg_record.h"
#include "tests/testsupport/message_box_recorder.h"

namespace {

using qeltest::AwaitArgRecord;

// The argument recorder from the build; tests link it into the program folder under the names the
// menu starts.
const std::string kRecorder = QEL_ARG_RECORDER;

TEST(ProgramText, SplitsAtTheFirstSlashElseAtTheLastBlank) {
  struct Case {
    String source, text, file, parameters;
  };
  // Without a slash the text splits at its last blank, so "Setup Files\SETUP.EXE" gives the file
  // G:\Setup and the parameters "Files\SETUP.EXE". A relayx.exe of any case is replaced by the
  // program it names, dropping parameters and trailing blanks. Trailing dots go, and exactly one
  // separator joins the source and the text.
  const Case cases[] = {
      {u"G:\\", u"SETUP\\SETUP.EXE /S /LANG=D", u"G:\\SETUP\\SETUP.EXE", u"/S /LANG=D"},
      {u"G:\\", u"SETUP\\SETUP.EXE SILENT", u"G:\\SETUP\\SETUP.EXE", u"SILENT"},
      {u"G:\\", u"Setup Files\\SETUP.EXE", u"G:\\Setup", u"Files\\SETUP.EXE"},
      {u"G:\\", u"TOOLS\\relayx.exe KV\\START.EXE", u"G:\\TOOLS\\KV\\START.EXE", u""},
      {u"G:\\", u"TOOLS\\RELAYX.EXE KV\\START.EXE  ", u"G:\\TOOLS\\KV\\START.EXE", u""},
      {u"G:\\", u"relayx.exe", u"G:\\relayx.exe", u""},
      {u"G:\\", u"SETUP\\SETUP.EXE.. /Q", u"G:\\SETUP\\SETUP.EXE", u"/Q"},
      {u"G:", u"\\SETUP.EXE", u"G:\\SETUP.EXE", u""},
      {u"/srv/prog/", u"SETUP\\X.EXE", u"/srv/prog\\SETUP\\X.EXE", u""},
      {u"/srv/prog", u"A B C", u"/srv/prog\\A B", u"C"},
  };
  for (const Case& c : cases) {
    const cMenuProgExecuter::TProgramCall call = cMenuProgExecuter::resolveProgramFile(c.source, c.text);
    EXPECT_EQ(call.programPart, c.file) << UnicodeToUtf8(c.text);
    EXPECT_EQ(call.parameters, c.parameters) << UnicodeToUtf8(c.text);
  }
}

TEST(ProgramText, TheShellResultFollowsTheLastError) {
  // Each pair is a last error and the shell result expected for it; 87 gives 0.
  const std::pair<uint32_t, int32_t> cases[] = {{2, 2}, {3, 3}, {5, 5}, {193, 11}, {1155, 31}, {32, 26}, {87, 0}};
  for (const auto& [error, result] : cases) EXPECT_EQ(cMenuProgExecuter::shellResultOfError(error), result) << error;
}

// A program folder read in place ("fileSystem=local"), the source folder
// being the program folder.
class ExecTest : public qeltest::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    record_ = dir_.file("record");
    // The recorder writes the working folder and its arguments to the file named by this variable.
    setenv("QEL_RECORD_FILE", record_.c_str(), 1);
    // The process arguments carry switches such as /oldload, so each test starts from the plain
    // "menu" and TearDown resets them.
    SetArguments({"menu"});
    const String local = u"local";
    // "local" reads the program folder in place, so no program is fetched into the cache here.
    UseOptions(ProgDir(), &local).initStartParams({u"menu"});
    registerStandardDataLoaders();
  }
  void TearDown() override {
    SetArguments({"menu"});
    LoaderTest::TearDown();
  }
  static void SetArguments(const std::vector<const char*>& arguments) {
    SetProcessArguments(static_cast<int>(arguments.size()), arguments.data());
  }
  // The recorder under that name in the program folder.
  void InstallRecorder(const std::string& relative) {
    const std::filesystem::path path(ProgFile(relative));
    std::filesystem::create_directories(path.parent_path());
    // A symlink keeps the recorder's own execute permission, so the direct route can start it.
    std::filesystem::create_symlink(kRecorder, path);
  }
  std::vector<std::string> Expected(std::vector<std::string> arguments) {
    // The recorder's first part is its working folder; the menu's current folder is expected
    // there.
    arguments.insert(arguments.begin(), std::filesystem::current_path().string());
    return arguments;
  }

  std::string record_;
};

TEST_F(ExecTest, TheProgramGetsItsSwitchesInTheMenusWorkingFolder) {
  InstallRecorder("SETUP/SETUP");
  menutest::LogLines log(u"qel.install.progexecuter");
  // "SETUP\SETUP.EXE" reaches the recorder installed as SETUP/SETUP.
  cMenuProgExecuter::executeProgram(0, u"SETUP\\SETUP.EXE /S /LANG=D");
  EXPECT_EQ(AwaitArgRecord(record_), Expected({"/S", "/LANG=D"}));
  EXPECT_EQ(log.Count(u"CallProgramm"), 1);
  // The default route logs the call and one DoLoad32; under /oldload only the shell route is
  // taken, so DoLoad32 is not logged.
  EXPECT_EQ(log.Count(u"DoLoad32"), 1);
}

TEST_F(ExecTest, RelayxStartsTheProgramItNamesWithoutParameters) {
  InstallRecorder("TOOLS/KV/START");
  cMenuProgExecuter::executeProgram(0, u"TOOLS\\relayx.exe KV\\START.EXE");
  EXPECT_EQ(AwaitArgRecord(record_), Expected({}));
}

TEST_F(ExecTest, ShellCharactersArriveLiterally) {
  InstallRecorder("SETUP/SETUP");
  cMenuProgExecuter::executeProgram(0, u"SETUP\\SETUP.EXE /X ; $(id) | `id` > out");
  EXPECT_EQ(AwaitArgRecord(record_), Expected({"/X", ";", "$(id)", "|", "`id`", ">", "out"}));
  // Each shell character arrives as its own argument, and no "out" file is created, so nothing was
  // passed through a shell to be redirected.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "out"));
}

TEST_F(ExecTest, OldLoadStartsThroughTheShellOnly) {
  InstallRecorder("SETUP/SETUP");
  SetArguments({"menu", "/oldload"});
  menutest::LogLines log(u"qel.install.progexecuter");
  cMenuProgExecuter::executeProgram(0, u"SETUP\\SETUP.EXE /S");
  EXPECT_EQ(AwaitArgRecord(record_), Expected({"/S"}));
  EXPECT_EQ(log.Count(u"CallProgramm"), 1);
  EXPECT_EQ(log.Count(u"DoLoad32"), 0);
}

TEST_F(ExecTest, AProgramThatCannotStartGivesTheBoxCaptionedWithTheText) {
  qeltest::ScopedMessageBoxRecorder boxes;
  // Without a slash the text splits at the last blank into a file that does not exist. 1234 is the
  // owner the box must get, and the caption is the program text as given.
  cMenuProgExecuter::executeProgram(1234, u"Setup Files\\SETUP.EXE");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  const auto& box = boxes.boxes[0];
  EXPECT_EQ(box.caption, u"Setup Files\\SETUP.EXE");
  EXPECT_EQ(box.owner, 1234u);
  EXPECT_EQ(box.text, ProgDir() + u"\\Setup Files\\SETUP.EXE\r\nProgrammloaderror: 2\r\nLastError: 2");
  // No record file within 50 ms shows nothing was started.
  EXPECT_FALSE(qeltest::FileAppearsWithin(record_, 50));
}

TEST_F(ExecTest, AFileOutsideTheCacheIsNeverMadeRunnable) {
  // A program without execute permission in the program folder: both routes
  // refuse it, and with no desktop opener the shell finds no association.
  WriteProgFile("SETUP/SETUP", qeltest::ReadFileBytes(kRecorder));
  ASSERT_EQ(chmod(ProgFile("SETUP/SETUP").c_str(), 0644), 0);
  const char* path = getenv("PATH");
  const std::string oldPath = path != nullptr ? path : "";
  // With PATH set to the test folder no desktop opener is found. PATH is restored before the
  // assertions, so a failed ASSERT cannot leave it changed.
  setenv("PATH", dir_.path().c_str(), 1);
  qeltest::ScopedMessageBoxRecorder boxes;
  cMenuProgExecuter::executeProgram(0, u"SETUP\\SETUP.EXE /S");
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find(u"\r\nProgrammloaderror: 31\r\nLastError: 1155"), String::npos);
  struct stat st;
  ASSERT_EQ(stat(ProgFile("SETUP/SETUP").c_str(), &st), 0);
  // The mode is still 0644: the failed start did not add execute bits to a file outside the cache.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The program folder on an HTTPS server (nginx with a test CA).
class ExecHttpsTest : public ExecTest {
 protected:
  void SetUp() override {
    // Calls LoaderTest::SetUp, not ExecTest::SetUp, so the options below are read without "local"
    // and programs are fetched from the server.
    qeltest::LoaderTest::SetUp();
    record_ = dir_.file("record");
    setenv("QEL_RECORD_FILE", record_.c_str(), 1);
    SetArguments({"menu"});
    std::filesystem::create_directories(dir_.file("certs"));
    ASSERT_TRUE(certificates_.Make(dir_.file("certs")));
    nginx_ = std::make_unique<qeltest::NginxServer>(dir_.file("nginx"), certificates_);
    ASSERT_TRUE(nginx_->started()) << nginx_->ErrorLog();
    // The settings point the loader at the nginx port and trust the test CA; they are written
    // before UseOptions reads them.
    WriteSettings({"Host=localhost:" + std::to_string(nginx_->port()), "CAFile=" + certificates_.ca});
    UseOptions(ProgDir()).initStartParams({u"menu"});
    registerStandardDataLoaders();
  }

  qeltest::TestCertificates certificates_;
  std::unique_ptr<qeltest::NginxServer> nginx_;
};

TEST_F(ExecHttpsTest, AFetchedProgramStartsFromTheCacheRunnableForItsOwnerOnly) {
  nginx_->Put("setups/2022/kv/setup/setup", qeltest::ReadFileBytes(kRecorder));
  menutest::LogLines log(u"qel.install.progexecuter");
  cMenuProgExecuter::executeProgram(0, u"SETUP\\SETUP.EXE /S /LANG=D");
  // The program text maps to setups/2022/kv/setup/setup on the server, fetched once.
  EXPECT_EQ(AwaitArgRecord(record_), Expected({"/S", "/LANG=D"}));
  EXPECT_EQ(nginx_->Requests("GET", "/setups/2022/kv/setup/setup", 1), 1);
  const std::string cached = ProgFile("SETUPCACHE/_SETUP_SETUP");
  EXPECT_EQ(log.Count(u"DoLoad32 " + Utf8ToUnicode(cached)), 1);
  struct stat st;
  ASSERT_EQ(stat(cached.c_str(), &st), 0);
  // Of the three execute bits only the owner's is set on the cached copy.
  EXPECT_EQ(st.st_mode & 0111, 0100u);
}

TEST_F(ExecHttpsTest, AFailedFetchReachesTheCaller) {
  qeltest::ScopedMessageBoxRecorder boxes;
  // A failed fetch throws to the caller instead of showing the error box.
  EXPECT_ANY_THROW(cMenuProgExecuter::executeProgram(0, u"MISSING\\SETUP.EXE"));
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
