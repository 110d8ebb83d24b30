// The built menu against nginx-light on 127.0.0.1 (the loader tests' servers
// and test CA): its update folder on the server decides whether it hands over
// to Tolvane; the access log shows what it fetched. Each run ends without a
// screen (the menu answers 2 when it would open its window), so the test
// sees every way out and what it leaves in "SETUPCACHE".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "menu/loader/DataLoader.h"
#include "menu/window/cMenuProcess.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/process.h"
#include "core/text/codec.h"
#include "tests/menu/loader/support/loader_fixture.h"
#include "tests/menu/loader/support/test_servers.h"
#include "tests/testsupport/arg_record.h"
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

  qeltest::TestCertificates certificates_;
  std::unique_ptr<qeltest::NginxServer> nginx_;
  std::string record_;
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

}  // namespace
