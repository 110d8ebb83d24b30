// The check gate before an entry's program starts: the boxes in and out of
// the expert mode, entries without a set, new installations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/text/codec.h"
#include "menu/translate/cMenuTranslater.h"
#include "menu/visible/cMenuMenuAndChecks.h"
#include "tests/testsupport/arg_record.h"
#include "tests/menu/visible/support/menu_fixture.h"
#include "tests/testsupport/message_box_recorder.h"

using namespace visibletest;

namespace {

class CheckGate : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = out_.file("record");
    setenv("QEL_RECORD_FILE", record_.c_str(), 1);
    // The setup programs are the platform's argument recorder.
    for (const char* program : {"A/SETUP", "B/SETUP", "C/SETUP"}) {
      const std::filesystem::path path = std::filesystem::path(folder_.progDir()) / program;
      std::filesystem::create_directories(path.parent_path());
      std::filesystem::create_symlink(QEL_ARG_RECORDER, path);
    }
    folder_.Installed("ok.txt");
    folder_.AddSet(1, CheckList(MustExist(u"missing.txt")));
    folder_.AddSet(2, CheckList(MustExist(u"ok.txt")));
    folder_.AddSet(3, CheckList(MustExist(u"missing.txt", SetupCheckTypeBit(sctNew))));
    folder_.WriteCheckList();
    folder_.WriteMenu({
        {1, -1, u"Fällt", u"A\\SETUP.EXE /S", 1, 0, u"Échoue"},
        {2, -1, u"Geht", u"B\\SETUP.EXE /S", 2},
        {3, -1, u"Satz fehlt", u"C\\SETUP.EXE /S", 7},
        {4, -1, u"Neu", u"A\\SETUP.EXE /N", 3, 0, u"", true},
        {5, -1, u"Update", u"A\\SETUP.EXE /U", 3},
    });
    menu_ = std::make_unique<cMenuMenuAndChecks>(folder_.MenuFile());
  }

  // Whether the entry's program started (its parameters recorded).
  bool Started(const std::string& parameter) {
    const std::vector<std::string> record = qeltest::AwaitArgRecord(record_);
    std::filesystem::remove(record_);
    return record.size() == 2 && record[1] == parameter;
  }
  bool NothingStarted() { return !qeltest::FileAppearsWithin(record_, 100); }

  MenuFolder folder_;
  qeltest::TempDir out_;
  std::string record_;
  std::unique_ptr<cMenuMenuAndChecks> menu_;
};

}  // namespace

TEST_F(CheckGate, AFailingSetStopsTheStartWithItsText) {
  qeltest::ScopedMessageBoxRecorder boxes;
  menu_->executeProgram(4711, 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  const auto& box = boxes.boxes[0];
  EXPECT_EQ(box.caption, u"Fällt");
  EXPECT_EQ(box.owner, 4711u);
  EXPECT_EQ(box.flags, platform::kMbOk | platform::kMbIconInformation);
  EXPECT_EQ(box.text, u"Der Setup kann nicht ausgeführt werden!\r\n\r\nDatei " +
                          folder_.context().Exe(u"missing.txt") + u" ist nicht vorhanden");
  EXPECT_TRUE(NothingStarted());
}

TEST_F(CheckGate, ExpertModeAsksAndStartsOnlyOnYes) {
  menu_->setExpertModus(true);
  qeltest::ScopedMessageBoxRecorder boxes;
  boxes.answer = platform::kIdNo;
  menu_->executeProgram(7, menu_->fullList().GetItem(0));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].flags, platform::kMbYesNo | platform::kMbIconQuestion);
  EXPECT_EQ(boxes.boxes[0].text, u"Der Setup dürfte eigentlich nicht ausgeführt werden!\r\n\r\nDatei " +
                                     folder_.context().Exe(u"missing.txt") +
                                     u" ist nicht vorhanden\r\n\r\nSoll der Setup trotzdem ausgeführt werden?");
  EXPECT_TRUE(NothingStarted());
  boxes.answer = platform::kIdYes;
  menu_->executeProgram(7, menu_->fullList().GetItem(0));
  EXPECT_EQ(boxes.boxes.size(), 2u);
  EXPECT_TRUE(Started("/S"));
}

TEST_F(CheckGate, PassingOrMissingSetsStartWithoutQuestion) {
  qeltest::ScopedMessageBoxRecorder boxes;
  menu_->executeProgram(0, 1);
  EXPECT_TRUE(Started("/S"));
  menu_->executeProgram(0, 2);  // FIdxDefinition 7, no set 7
  EXPECT_TRUE(Started("/S"));
  EXPECT_TRUE(boxes.boxes.empty());
  // An entry of a missing set is shown and never suggested.
  EXPECT_NE(menu_->visibleList().FindById(3), nullptr);
  TStringList lines;
  menu_->fillDefaultEle(lines);
  EXPECT_EQ(lines.Count(), 0);
}

TEST_F(CheckGate, NewInstallationsRunTheirChecksAsNew) {
  qeltest::ScopedMessageBoxRecorder boxes;
  menu_->executeProgram(0, 4);  // update entry: the check for new ones is skipped
  EXPECT_TRUE(Started("/U"));
  menu_->executeProgram(0, 3);  // new installation: the check runs and fails
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, u"Neu");
  EXPECT_TRUE(NothingStarted());
  // The visible list filters by update checks only.
  EXPECT_NE(menu_->visibleList().FindById(4), nullptr);
}

TEST_F(CheckGate, TheCaptionFollowsTheDialogLanguage) {
  // The translator's language comes from "menu.ini" beside the program, else
  // from the user's language.
  setenv("LC_ALL", "fr_CH.UTF-8", 1);
  cMenuTranslater::releaseInstance();
  qeltest::ScopedMessageBoxRecorder boxes;
  menu_->executeProgram(0, 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, u"Échoue");
  unsetenv("LC_ALL");
  cMenuTranslater::releaseInstance();
}
