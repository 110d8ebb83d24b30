// The unpacking of an update package over the menu's folder, with its
// messages, and the wait for the menu's program file.
#include "updater/cSetupExtractor.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/text/codec.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "tests/testsupport/message_box_recorder.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/time_scale.h"
#include "tests/testsupport/zip_fixture.h"

namespace {

using qeltest::ReadFileBytes;
using qeltest::WriteFileBytes;

bool Exists(const std::string& path) {
  platform::FileAttributes a;
  return platform::GetFileAttributes(path, &a);
}

class SetupExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::ForceDirectories(dest_)); }

  // Unpacks the package into dest_ and answers the boxes shown.
  void Extract() { cSetupExtractor::extractZipFile(Utf8ToUnicode(zip_), Utf8ToUnicode(dest_)); }

  String Box(const std::string& text) const { return Utf8ToUnicode(text); }

  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
  std::string zip_ = dir_.file("TMPUpdate-package.zip");
  std::string dest_ = dir_.file("menu folder");
  qeltest::ScopedMessageBoxRecorder boxes_;
};

TEST_F(SetupExtractorTest, AnItemStillHeldIsReportedAndTheOthersAreReplaced) {
  WriteFileBytes(dest_ + "/b.dll", "old b");
  ASSERT_TRUE(qeltest::WriteZip(zip_, {{"a.txt", "new a"}, {"b.dll", "new b"}, {"Sub\\c.txt", "new c", 0640}}));
  // A reader that lets nobody write holds b.dll.
  platform::FileHandle held =
      platform::CreateFile(dest_ + "/b.dll", platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting,
                           platform::kFileAttributeNormal);
  ASSERT_NE(held, platform::kInvalidFileHandle);
  Extract();
  platform::CloseHandle(held);

  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, Box("Cannot extract file 1 to " + dest_ + "/b.dll"));
  EXPECT_EQ(boxes_.boxes[0].caption, Box(zip_));
  EXPECT_EQ(ReadFileBytes(dest_ + "/a.txt"), "new a");
  EXPECT_EQ(ReadFileBytes(dest_ + "/b.dll"), "old b");
  EXPECT_EQ(ReadFileBytes(dest_ + "/Sub/c.txt"), "new c");
  EXPECT_FALSE(Exists(zip_));
  // Nothing staged is left behind.
  EXPECT_EQ(qeltest::FolderNames(dest_), (std::vector<std::string>{"Sub", "a.txt", "b.dll"}));
}

TEST_F(SetupExtractorTest, NamesLeavingTheFolderAreRefused) {
  ASSERT_TRUE(qeltest::WriteZip(zip_, {{"..\\x.exe", "evil"}, {"/tmp/abs.txt", "evil"}, {"ok.txt", "fine"}}));
  Extract();
  EXPECT_EQ(boxes_.Count(u"Cannot extract file 0 to "), 1);
  EXPECT_EQ(boxes_.Count(u"Cannot extract file 1 to "), 1);
  EXPECT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_FALSE(Exists(dir_.file("x.exe")));
  EXPECT_EQ(ReadFileBytes(dest_ + "/ok.txt"), "fine");
}

TEST_F(SetupExtractorTest, ADamagedPackageReplacesNothingAndIsDeleted) {
  WriteFileBytes(dest_ + "/a.txt", "old a");
  ASSERT_TRUE(qeltest::WriteZipStored(zip_, {{"a.txt", "new a"}, {"b.txt", "payload DAMAGEME payload"}}));
  ASSERT_TRUE(qeltest::DamageFileBytes(zip_, "DAMAGEME"));
  Extract();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, Box("Cannot open zipFileName " + zip_));
  EXPECT_EQ(ReadFileBytes(dest_ + "/a.txt"), "old a");
  EXPECT_EQ(qeltest::FolderNames(dest_), std::vector<std::string>{"a.txt"});
  EXPECT_FALSE(Exists(zip_));
}

TEST_F(SetupExtractorTest, APackageThatIsNoArchiveIsReportedAndDeleted) {
  WriteFileBytes(zip_, "this is no zip file");
  Extract();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, Box("Cannot open zipFileName " + zip_));
  EXPECT_FALSE(Exists(zip_));
}

TEST_F(SetupExtractorTest, MissingParametersOrPackageUnpackNothing) {
  WriteFileBytes(zip_, "kept");
  cSetupExtractor::extractZipFile(u"", Utf8ToUnicode(dest_));
  cSetupExtractor::extractZipFile(Utf8ToUnicode(zip_), u"");
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0].text, u"Tolvane.exe runas <zipFileName> <pathToBrellock>");
  EXPECT_EQ(boxes_.boxes[0].flags, platform::kMbOk | platform::kMbIconInformation);
  EXPECT_EQ(ReadFileBytes(zip_), "kept");

  const std::string missing = dir_.file("gone.zip");
  cSetupExtractor::extractZipFile(Utf8ToUnicode(missing), Utf8ToUnicode(dest_));
  EXPECT_EQ(boxes_.boxes.back().text, Box("ZipFile " + missing + " not found!"));
}

// The menu holds its program file (read access, read sharing only) and lets
// go after `holdMs` (scaled clock), or at the end of the scope when holdMs is
// 0 (a menu that never ends while the updater works).
class HeldMenu {
 public:
  HeldMenu(const std::string& file, uint32_t holdMs) {
    handle_ = platform::CreateFile(file, platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting,
                                   platform::kFileAttributeNormal);
    if (holdMs > 0)
      thread_ = std::thread([this, holdMs] {
        platform::Sleep(holdMs);
        platform::CloseHandle(handle_);
      });
  }
  ~HeldMenu() {
    if (thread_.joinable())
      thread_.join();
    else
      platform::CloseHandle(handle_);
  }
  bool held() const { return handle_ != platform::kInvalidFileHandle; }

 private:
  platform::FileHandle handle_;
  std::thread thread_;
};

TEST_F(SetupExtractorTest, AMenuLettingGoWithinTwoSecondsIsReplacedWithoutABox) {
  qeltest::ScopedTimeScale fast(0.1);
  WriteFileBytes(dest_ + "/menu", "old menu");
  ASSERT_TRUE(qeltest::WriteZip(zip_, {{"menu", "new menu"}}));
  {
    HeldMenu menu(dest_ + "/menu", 500);
    ASSERT_TRUE(menu.held());
    Extract();
  }
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(ReadFileBytes(dest_ + "/menu"), "new menu");
}

TEST_F(SetupExtractorTest, AMenuHoldingOnIsReportedAndOnlyItsFileRefused) {
  qeltest::ScopedTimeScale fast(0.01);
  WriteFileBytes(dest_ + "/menu", "old menu");
  ASSERT_TRUE(qeltest::WriteZip(zip_, {{"menu", "new menu"}, {"menu.ini", "new ini"}}));
  {
    HeldMenu menu(dest_ + "/menu", 0);
    ASSERT_TRUE(menu.held());
    const uint64_t start = platform::TickCount64();
    Extract();
    EXPECT_GE(platform::TickCount64() - start, 2000u);
  }
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0].text, u"Cannot write to menu.exe");
  EXPECT_EQ(boxes_.boxes[0].flags, platform::kMbOk);
  EXPECT_EQ(boxes_.boxes[1].text, Box("Cannot extract file 0 to " + dest_ + "/menu"));
  EXPECT_EQ(ReadFileBytes(dest_ + "/menu"), "old menu");
  EXPECT_EQ(ReadFileBytes(dest_ + "/menu.ini"), "new ini");
}

TEST(MenuRestart, ParametersComeBackInOrderWithTheUpdateSwitchedOff) {
  EXPECT_EQ(cSetupExtractor::menuRestartArguments(u""), std::vector<std::string>{"doUpdate=0"});
  EXPECT_EQ(cSetupExtractor::menuRestartArguments(u"G:\\ vorschlagCheckFileName=\"a b.txt\" doUpdate=1 fileSystem=ftp"),
            (std::vector<std::string>{"G:\\", "vorschlagCheckFileName=a b.txt", "fileSystem=ftp", "doUpdate=0"}));
}

}  // namespace
