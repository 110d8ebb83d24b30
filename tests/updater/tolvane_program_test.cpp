// The program Tolvane run whole: it unpacks the package and restarts the
// menu the package brought (a stub that records how it was started).
#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "tests/testsupport/arg_record.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/scoped_environment.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/x_display.h"
#include "tests/testsupport/zip_fixture.h"

namespace {

using qeltest::ReadFileBytes;
using qeltest::WriteFileBytes;

const std::string kTolvane = std::string(QEL_BUILD_DIR) + "/program/Tolvane";
const std::string kStubMenu = std::string(QEL_BUILD_DIR) + "/tests/platform/arg_recorder";

class TolvaneProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ForceDirectories(dest_));
    platform::SetEnvironmentVariable("QEL_RECORD_FILE", &record_);
  }
  void TearDown() override {
    platform::SetEnvironmentVariable("QEL_RECORD_FILE", nullptr);
  }

  // Runs Tolvane to its end, its stderr (the headless boxes) in stderr_;
  // answers its exit code.
  int Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kTolvane};
    argv.insert(argv.end(), args.begin(), args.end());
    return qeltest::RunWithStderr(argv, stderr_);
  }

  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
  std::string dest_ = dir_.file("QEL Menu");
  std::string zip_ = dir_.file("menu-update.zip");
  std::string record_ = dir_.file("record");
  std::string stderr_ = dir_.file("stderr");
};

TEST_F(TolvaneProgramTest, UnpacksDeletesThePackageAndRestartsTheNewMenuWithItsParameters) {
  WriteFileBytes(dest_ + "/menu", "old menu");
  ASSERT_TRUE(qeltest::WriteZip(zip_, {{"MENU.EXE", ""}, {"menu", ReadFileBytes(kStubMenu)}, {"NEWS/", ""}}));
  // The package's first item names the program by its Windows name: it is a
  // file of its own beside "menu" on this platform; the second is the menu.
  EXPECT_EQ(Run({"runas", "zipFile=" + zip_, "destDir=" + dest_,
                 "embedded=G:\\ vorschlagCheckFileName=\"a b.txt\" doUpdate=1"}),
            0);
  EXPECT_EQ(qeltest::AwaitArgRecord(record_),
            (std::vector<std::string>{dest_, "G:\\", "vorschlagCheckFileName=a b.txt", "doUpdate=0"}));
  platform::FileAttributes a;
  EXPECT_FALSE(platform::GetFileAttributes(zip_, &a));
  EXPECT_TRUE(platform::GetFileAttributes(dest_ + "/NEWS", &a) && a.is_directory);
  EXPECT_EQ(ReadFileBytes(stderr_), "");
}

TEST_F(TolvaneProgramTest, WithoutAPackageItShowsItsUsageAndStartsTheMenuAllTheSame) {
  WriteFileBytes(dest_ + "/menu", ReadFileBytes(kStubMenu));
  ASSERT_EQ(chmod((dest_ + "/menu").c_str(), 0755), 0);
  WriteFileBytes(zip_, "kept");
  EXPECT_EQ(Run({"runas", "destDir=" + dest_}), 0);
  EXPECT_EQ(qeltest::AwaitArgRecord(record_), (std::vector<std::string>{dest_, "doUpdate=0"}));
  EXPECT_EQ(ReadFileBytes(zip_), "kept");
  EXPECT_NE(ReadFileBytes(stderr_).find("Tolvane.exe runas <zipFileName> <pathToBrellock>"), std::string::npos);
}

TEST_F(TolvaneProgramTest, ADamagedPackageReplacesNothingAndTheOldMenuStarts) {
  WriteFileBytes(dest_ + "/menu", ReadFileBytes(kStubMenu));
  ASSERT_EQ(chmod((dest_ + "/menu").c_str(), 0755), 0);
  ASSERT_TRUE(qeltest::WriteZipStored(zip_, {{"menu", "broken DAMAGEME menu"}}));
  ASSERT_TRUE(qeltest::DamageFileBytes(zip_, "DAMAGEME"));
  EXPECT_EQ(Run({"runas", "zipFile=" + zip_, "destDir=" + dest_}), 0);
  EXPECT_EQ(qeltest::AwaitArgRecord(record_), (std::vector<std::string>{dest_, "doUpdate=0"}));
  EXPECT_EQ(ReadFileBytes(dest_ + "/menu"), ReadFileBytes(kStubMenu));
  EXPECT_NE(ReadFileBytes(stderr_).find("Cannot open zipFileName " + zip_), std::string::npos);
}

// Where no display answers (none named, or one nobody serves) the boxes go
// to stderr, each once as "Tolvane: <caption>: <text>" with native paths,
// and Tolvane ends as always: with 0, the menu restarted.
TEST_F(TolvaneProgramTest, WithoutADisplayThatAnswersItsBoxesGoToStderrOnce) {
  ASSERT_TRUE(platform::SetDriveMapping("C", dir_.path()));
  WriteFileBytes(dest_ + "/menu", ReadFileBytes(kStubMenu));
  ASSERT_EQ(chmod((dest_ + "/menu").c_str(), 0755), 0);
  const std::string displays[] = {"", qeltest::UnservedDisplay()};
  for (const std::string& display : displays) {
    SCOPED_TRACE("DISPLAY=" + display);
    ASSERT_TRUE(qeltest::WriteZip(zip_, {{"..\\x.exe", "evil"}, {"ok.txt", "fine"}}));
    qeltest::ScopedEnvironment noPlatform("QT_QPA_PLATFORM", nullptr), noWayland("WAYLAND_DISPLAY", nullptr),
        x("DISPLAY", display.empty() ? nullptr : &display);
    // The menu names both paths the Windows way.
    EXPECT_EQ(Run({"runas", "zipFile=C:\\menu-update.zip", "destDir=C:\\QEL Menu"}), 0);
    EXPECT_EQ(qeltest::AwaitArgRecord(record_), (std::vector<std::string>{dest_, "doUpdate=0"}));
    EXPECT_EQ(ReadFileBytes(stderr_), "Tolvane: " + zip_ + ": Cannot extract file 0 to " + dest_ + "/../x.exe\n");
    EXPECT_EQ(ReadFileBytes(dest_ + "/ok.txt"), "fine");
    platform::DeleteFile(record_);
  }
}

}  // namespace
