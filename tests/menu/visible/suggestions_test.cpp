// The suggestion lines and the command-line suggestion mode in process (the
// built program is run in suggestion_program_test.cpp).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/text/codec.h"
#include "menu/visible/cMenuMenuAndChecks.h"
#include "menu/visible/cMenuVorschlagChecker.h"
#include "tests/menu/checks/support/log_lines.h"
#include "tests/menu/visible/support/menu_fixture.h"
#include "tests/testsupport/message_box_recorder.h"

using namespace visibletest;

namespace {

class Suggestions : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.InstalledVersion("old.exe", 22, 1, 0, 6);
    folder_.InstalledVersion("same.exe", 22, 1, 0, 7);
    folder_.AddSet(1, CheckList(NewerThan(u"22.1.0.7", u"old.exe")));
    folder_.AddSet(2, CheckList(NewerThan(u"22.1.0.7", u"same.exe")));
    folder_.AddSet(3, CheckList(MustExist(u"missing.txt"), NewerThan(u"22.1.0.7", u"old.exe")));
    folder_.WriteCheckList();
  }
  // The suggestion mode leaves a cMenuMenuAndChecks instance behind. Releasing it makes the next
  // test read its own files.
  void TearDown() override { cMenuMenuAndChecks::releaseInstance(); }

  MenuFolder folder_;
  qeltest::TempDir out_;
};

}  // namespace

TEST_F(Suggestions, LinesOfTheRecommendedSetups) {
  // Entry 5 names a set that does not exist and entry 6 is a jump, so neither is suggested. Entry
  // 7's parent 99 does not exist, so it is hidden but still suggested.
  folder_.WriteMenu({
      {1, -1, u"Übersicht", u""},
      {2, 1, u"Setup alt", u"A\\SETUP.EXE", 1},
      {3, 1, u"Setup aktuell", u"B\\SETUP.EXE", 2},
      {4, 1, u"Vorher fehlt eine Datei", u"C\\SETUP.EXE", 3},
      {5, 1, u"Satz fehlt", u"D\\SETUP.EXE", 7},
      {6, 1, u"Sprung mit Satz", u"2", 1},
      {7, 99, u"Waise mit Satz", u"E\\SETUP.EXE", 1},
  });
  cMenuMenuAndChecks menu(folder_.MenuFile());
  TStringList lines;
  menu.fillDefaultEle(lines);
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines.Strings(0), u"Setup alt\t22.1.0.6\t22.1.0.7");
  // Objects holds the index in the full list, which follows the order in the file: entry 2 is at
  // index 1 and entry 7 at index 6.
  EXPECT_EQ(lines.Objects(0), 1);  // the index in the full list
  EXPECT_EQ(lines.Strings(1), u"Waise mit Satz\t22.1.0.6\t22.1.0.7");  // not shown, still suggested
  EXPECT_EQ(lines.Objects(1), 6);
}

TEST_F(Suggestions, ModeWritesTheFileAndAnswersTheExitCode) {
  folder_.WriteMenu({{1, -1, u"Setup alt", u"A\\SETUP.EXE", 1}, {2, -1, u"Setup aktuell", u"B\\SETUP.EXE", 2}});
  const std::string file = out_.file("vorschlag.txt");
  EXPECT_EQ(cMenuVorschlagChecker::runSuggestionMode(Utf8ToUnicode(file)), 1);
  EXPECT_EQ(qeltest::ReadFileBytes(file), "\xEF\xBB\xBFSetup alt\t22.1.0.6\t22.1.0.7\r\n");
  // Released between the runs so the second run reads the rewritten menu, not the cached one.
  cMenuMenuAndChecks::releaseInstance();

  folder_.WriteMenu({{2, -1, u"Setup aktuell", u"B\\SETUP.EXE", 2}});
  EXPECT_EQ(cMenuVorschlagChecker::runSuggestionMode(Utf8ToUnicode(file)), 0);
  EXPECT_EQ(qeltest::ReadFileBytes(file), "\xEF\xBB\xBF");
  cMenuMenuAndChecks::releaseInstance();
  // Without a file name nothing is written.
  EXPECT_EQ(cMenuVorschlagChecker::runSuggestionMode(u""), 0);
  EXPECT_EQ(qeltest::FolderNames(out_.path()), (std::vector<std::string>{"vorschlag.txt"}));
}

TEST_F(Suggestions, ErrorsEndWithCodeTwoAndLeaveTheFileAlone) {
  const std::string file = out_.file("vorschlag.txt");
  qeltest::WriteFileBytes(file, "alt");
  // Captures the lines logged under this category, so the error messages can be counted.
  menutest::LogLines log(u"qel.install.menu");
  // The menu file cannot be fetched.
  EXPECT_EQ(cMenuVorschlagChecker::runSuggestionMode(Utf8ToUnicode(file)), 2);
  EXPECT_EQ(qeltest::ReadFileBytes(file), "alt");
  EXPECT_EQ(log.Count(u"Setup-Vorschläge nicht ermittelt"), 1);
  // The output cannot be written (its folder is missing).
  folder_.WriteMenu({{1, -1, u"Setup alt", u"A\\SETUP.EXE", 1}});
  EXPECT_EQ(cMenuVorschlagChecker::runSuggestionMode(Utf8ToUnicode(out_.file("none/vorschlag.txt"))), 2);
  EXPECT_EQ(log.Count(u"kann nicht geschrieben werden"), 1);
  EXPECT_EQ(qeltest::FolderNames(out_.path()), (std::vector<std::string>{"vorschlag.txt"}));
}

TEST_F(Suggestions, BoxesOfTheModeGoToTheLogWithTheirDefaultAnswer) {
  // A check list with an unknown kind shows a box while it is read.
  folder_.WriteMenu({{1, -1, u"Setup alt", u"A\\SETUP.EXE", 1}});
  std::string bytes = qeltest::ReadFileBytes(folder_.progDir() + "/MENUDATA/CHKLIST.TXT");
  const std::u16string known = u"Datei-Version/Datum vergleichen";
  std::string from, to;
  // The check list stores text as UTF-16 little-endian. Each character is rebuilt as its low byte
  // then its high byte, so the kind's name can be found in the raw bytes.
  for (char16_t c : known) from += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  to = from;
  // Changing the first character turns the name into an unknown kind, which shows a box while the
  // list is read.
  to[0] = 'X';
  bytes.replace(bytes.find(from), from.size(), to);
  qeltest::WriteFileBytes(folder_.progDir() + "/MENUDATA/CHKLIST.TXT", bytes);
  menutest::LogLines log(u"qel.install.menu");
  qeltest::ScopedMessageBoxRecorder outer;  // the mode puts its own handler in front of it
  EXPECT_EQ(cMenuVorschlagChecker::runSuggestionMode(u""), 0);
  // The mode's own handler takes the box and logs it, so the outer recorder sees nothing.
  EXPECT_TRUE(outer.boxes.empty());
  EXPECT_EQ(log.Count(u"cSetupInstallChecks.clone failed"), 1);
}
