// The built menu where no display answers (none named, or one nobody
// serves, and no QT_QPA_PLATFORM): it never reaches Qt's start. A refused
// update package is reported once on stderr ("menu: <text>", the package's
// native path) and in the log, and deleted; the menu then says why it has
// no window and ends with 2.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/scoped_environment.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/x_display.h"
#include "tests/testsupport/zip_fixture.h"

namespace {

const std::string kProgramFolder = std::string(QEL_BUILD_DIR) + "/program";

class MenuHeadlessProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ForceDirectories(prog_ + "/Kelmor"));
    ASSERT_EQ(qeltest::RunQuiet({"/usr/bin/objcopy", "--strip-debug", kProgramFolder + "/menu", prog_ + "/menu"}), 0);
    qeltest::WriteFileBytes(prog_ + "/menu.properties", "appender.LOG=FileWriter\r\nappender.LOG.file=" + log_ +
                                                            "\r\ncategory.root=info, LOG\r\n");
    // A package of another size than the list gives: refused.
    ASSERT_TRUE(qeltest::WriteZipStored(dir_.file("p.zip"), {{"menu", "new menu"}}));
    const std::string package = qeltest::ReadFileBytes(dir_.file("p.zip"));
    qeltest::WriteFileBytes(prog_ + "/Kelmor/MENUUPD.ZIP", package);
    qeltest::WriteFileBytes(prog_ + "/Kelmor/FILELIST.TXT", "[FileList]\r\nMENUUPD.ZIP=2311,menu.exe," +
                                                                std::to_string(package.size() + 1) +
                                                                ",0,01.02.2026 10:00:00,1.0.0.1\r\n");
  }

  // Runs the menu with that DISPLAY ("" none) and the arguments, its stderr
  // in stderr_; answers its exit code.
  int Run(const std::string& display, const std::vector<std::string>& arguments = {"fileSystem=local"}) {
    qeltest::ScopedEnvironment noPlatform("QT_QPA_PLATFORM", nullptr), noWayland("WAYLAND_DISPLAY", nullptr),
        x("DISPLAY", display.empty() ? nullptr : &display);
    std::vector<std::string> argv = {prog_ + "/menu"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return qeltest::RunWithStderr(argv, stderr_, dir_.path());
  }

  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
  std::string prog_ = dir_.file("QEL Menu");
  std::string log_ = dir_.file("menu.log");
  std::string stderr_ = dir_.file("stderr");
};

TEST_F(MenuHeadlessProgram, BoxesGoToStderrAndTheLogAndTheMenuEndsWithTwo) {
  const std::string displays[] = {"", qeltest::UnservedDisplay()};
  for (const std::string& display : displays) {
    SCOPED_TRACE("DISPLAY=" + display);
    EXPECT_EQ(Run(display), 2);
    const std::string without =
        "; without a screen the menu runs its suggestion mode (vorschlagCheck=1) and --help\n";
    const std::string noWindow =
        display.empty() ? "menu: no display for the main window (DISPLAY is not set)" + without
                        : "menu: the display \"" + display + "\" does not answer: no main window" + without;
    EXPECT_EQ(qeltest::ReadFileBytes(stderr_), "menu: Cannot download file " + prog_ + "/TMPUpdate/MENUUPD.ZIP\n" + noWindow);
    struct stat st;
    EXPECT_NE(stat((prog_ + "/TMPUpdate/MENUUPD.ZIP").c_str(), &st), 0) << "the refused package is deleted";
    const std::string log = qeltest::ReadFileBytes(log_);
    EXPECT_NE(log.find("Cannot download file " + prog_ + "/TMPUpdate/MENUUPD.ZIP"), std::string::npos) << log;
    platform::DeleteFile(log_);
  }
}

// What the advice names runs without a screen and ends by itself; it names
// no setting that opens the window where nobody can close it.
TEST_F(MenuHeadlessProgram, TheAdviceWithoutAScreenNamesWhatRunsWithoutOne) {
  // The suggestion mode's menu in the working folder: one entry without
  // checks, so nothing is suggested.
  ASSERT_TRUE(platform::ForceDirectories(dir_.file("MENUDATA")));
  qeltest::WriteFileBytes(dir_.file("MENUDATA/QELFOLIO.TXT"), "1\t-1\tSetups\t\t\t\t\t0\t1\t1\t1\t0\t\t\t\t\t0\t0\r\n");
  EXPECT_EQ(Run("", {"doUpdate=0", "fileSystem=local"}), 2);
  const std::string advice = qeltest::ReadFileBytes(stderr_);
  EXPECT_EQ(advice.find("QT_QPA_PLATFORM"), std::string::npos) << advice;
  const std::vector<std::string> named[] = {{"vorschlagCheck=1"}, {"--help"}};
  for (const std::vector<std::string>& way : named) {
    SCOPED_TRACE(way[0]);
    EXPECT_NE(advice.find(way[0]), std::string::npos) << advice;
    std::vector<std::string> arguments = {"doUpdate=0", "fileSystem=local"};
    arguments.insert(arguments.end(), way.begin(), way.end());
    const int code = Run("", arguments);
    EXPECT_TRUE(code == 0 || code == 1) << code << ": " << qeltest::ReadFileBytes(stderr_);
  }
}

}  // namespace
