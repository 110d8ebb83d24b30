// The failure report: the line appended to "patchfai.txt" in the program
// folder, the box, the kept last error, and what happens when the log cannot
// be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "patcher/report/PatchFailure.h"
#include "platform/win/win_error.h"
#include "tests/patcher/support/patch_test_support.h"
#include "tests/testsupport/site_user.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using patchtest::BoxRecorder;
using patchtest::ProgramFolder;
using patchtest::U16;
using patchtest::U8;

const std::regex kStamp(" [0-3][0-9]\\.[01][0-9]\\.20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$");

// The line without its time stamp, after checking the stamp's form.
std::string WithoutStamp(const std::string& line) {
  std::smatch m;
  EXPECT_TRUE(std::regex_search(line, m, kStamp)) << line;
  return m.empty() ? line : line.substr(0, static_cast<size_t>(m.position(0)));
}

TEST(PatchFailureReport, AppendsALineAndShowsTheBox) {
  ProgramFolder folder;
  BoxRecorder boxes;
  platform::SetLastError(0);
  ShowPatchFailure(u"P1", u"Feldpositionen stimmen nicht: 10, 20, 5", 0);
  platform::SetLastError(32);
  ShowPatchFailure(u"P2", u"cPatchFile.openWorkFile: Kann Datei nicht öffnen: C:\\X.DAT", 32);
  EXPECT_EQ(platform::GetLastError(), 32u);

  const auto lines = folder.FailureLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(WithoutStamp(lines[0]), "P1 Feldpositionen stimmen nicht: 10, 20, 5 0");
  // Windows-1252 in the file: "ö" is one byte.
  EXPECT_EQ(WithoutStamp(lines[1]), "P2 cPatchFile.openWorkFile: Kann Datei nicht \xF6" "ffnen: C:\\X.DAT 32");

  ASSERT_EQ(boxes.boxes.size(), 2u);
  const auto& box = boxes.boxes[0];
  EXPECT_EQ(box.caption, u"");
  EXPECT_EQ(box.flags, platform::kMbOk | platform::kMbIconQuestion);
  EXPECT_EQ(box.text.rfind(u"Patch failed!", 0), 0u);
  for (const char16_t* piece : {u"Support", u"support", u"supporto", u"Tel."})
    EXPECT_NE(box.text.find(piece), std::u16string::npos) << U8(piece);
  EXPECT_NE(box.text.find(u"\r\n\r\nP1 Feldpositionen stimmen nicht: 10, 20, 5 0"), std::u16string::npos);
  EXPECT_EQ(box.text, PatchFailureBoxText(u"P1 Feldpositionen stimmen nicht: 10, 20, 5 0"));
}

TEST(PatchFailureReport, KeepsTheLastErrorAlsoWhenTheLogFails) {
  ProgramFolder folder;
  BoxRecorder boxes;
  // A folder in the place of the log: the append fails.
  ASSERT_TRUE(std::filesystem::create_directory(folder.file("patchfai.txt")));
  platform::SetLastError(1234);
  ShowPatchFailure(u"P3", u"writeRec failed: FALSE", 5);
  EXPECT_EQ(platform::GetLastError(), 1234u);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, u"Fatal: Write to patchfai.txt failed");
  EXPECT_EQ(boxes.boxes[0].caption, u"");
  EXPECT_EQ(boxes.boxes[0].flags, platform::kMbOk);
  // The report's own box still follows.
  EXPECT_NE(boxes.boxes[1].text.find(u"P3 writeRec failed: FALSE 5"), std::u16string::npos);
}

TEST(PatchFailureReport, FieldPositionsGoToTheLogTheBoxAndTheLogger) {
  ProgramFolder folder;
  BoxRecorder boxes;
  patchtest::PatchLogLines log;
  platform::SetLastError(0);
  ReportFieldPositions(u"P1", {10, 20, 5});
  const auto lines = folder.FailureLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(WithoutStamp(lines[0]), "P1 Feldpositionen stimmen nicht: 10, 20, 5 0");
  EXPECT_EQ(boxes.boxes.size(), 1u);
  ASSERT_EQ(log.lines().size(), 1u) << U8(log.lines().empty() ? u"" : log.lines()[0]);
  const std::u16string& warning = log.lines()[0];
  EXPECT_EQ(warning.rfind(u"warn ", 0), 0u) << U8(warning);
  EXPECT_NE(warning.find(u"Feldpositionen stimmen nicht"), std::u16string::npos) << U8(warning);
  for (const char16_t* n : {u"10", u"20", u"5"}) EXPECT_NE(warning.find(n), std::u16string::npos) << U8(warning);
}

}  // namespace

// The program folder of a group's installation may be written by the
// group: a member's link at the log, to a file of root's, is not written
// through; the box says the log could not be written.
TEST(PatchFailureReport, AMembersLinkAtTheLogIsNotWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (a link of another user)";
  ProgramFolder folder;
  BoxRecorder boxes;
  qeltest::ScopedSiteUser site(41995);
  ASSERT_EQ(::chown(folder.path().c_str(), 0, 41997), 0);
  ASSERT_EQ(::chmod(folder.path().c_str(), 02770), 0);
  qeltest::TempDir outside;
  const std::string secret = outside.file("secret");
  qeltest::WriteFileBytes(secret, "root's own");
  ::chmod(secret.c_str(), 0600);
  ASSERT_EQ(::symlink(secret.c_str(), folder.file("patchfai.txt").c_str()), 0);
  ASSERT_EQ(::lchown(folder.file("patchfai.txt").c_str(), 41996, 41997), 0);
  ShowPatchFailure(u"P4", u"writeRec failed: FALSE", 5);
  EXPECT_EQ(qeltest::ReadFileBytes(secret), "root's own");
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, u"Fatal: Write to patchfai.txt failed");
}
