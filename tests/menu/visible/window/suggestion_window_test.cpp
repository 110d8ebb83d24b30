// The suggestion window, offscreen: not shown without rows, every row
// checked, and "Schnellinstallation" starting the checked rows' setups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "menu/visible/TFrmSetupVorschlaege.h"
#include "menu/visible/cMenuMenuAndChecks.h"
#include "tests/testsupport/arg_record.h"
#include "tests/menu/tariff/support/dialog_driver.h"
#include "tests/menu/visible/support/menu_fixture.h"

using namespace visibletest;

namespace {

class SuggestionWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = out_.file("record");
    // Setups started through those links record their arguments in this file. The tests either
    // await it or check that it never appears.
    setenv("QEL_RECORD_FILE", record_.c_str(), 1);
    for (const char* program : {"A/SETUP", "B/SETUP"}) {
      const std::filesystem::path path = std::filesystem::path(folder_.progDir()) / program;
      std::filesystem::create_directories(path.parent_path());
      std::filesystem::create_symlink(QEL_ARG_RECORDER, path);
    }
    folder_.InstalledVersion("old.exe", 22, 1, 0, 6);
    folder_.AddSet(1, CheckList(NewerThan(u"22.1.0.7", u"old.exe")));
    folder_.AddSet(2, CheckList(NewerThan(u"22.1.0.5", u"old.exe")));
    folder_.WriteCheckList();
  }
  // Releases the shared menu instance so that the next test reads its own folder afresh.
  void TearDown() override { cMenuMenuAndChecks::releaseInstance(); }

  MenuFolder folder_;
  qeltest::TempDir out_;
  std::string record_;
  dialogtest::DialogDriver driver_;
};

}  // namespace

TEST_F(SuggestionWindow, WithoutSuggestionsItIsNotShown) {
  // The only entry is in set 2, so there is no row: showDialog returns without opening a window,
  // and the driver sees none.
  folder_.WriteMenu({{1, -1, u"Aktuell", u"A\\SETUP.EXE /A", 2}});
  TFrmSetupVorschlaege::showDialog(nullptr);
  EXPECT_EQ(driver_.unexpected(), 0);
  EXPECT_EQ(driver_.ran(), 0);
}

TEST_F(SuggestionWindow, EveryRowIsCheckedAndCloseStartsNothing) {
  folder_.WriteMenu({
      {1, -1, u"Aktuell", u"B\\SETUP.EXE /B", 2},
      {2, -1, u"Setup A", u"A\\SETUP.EXE /A", 1},
      {3, -1, u"Setup B", u"B\\SETUP.EXE /B", 1},
  });
  // Starts at -1 so the check after showDialog proves the callback ran.
  int rows = -1;
  driver_.Next<TFrmSetupVorschlaege>([&](TFrmSetupVorschlaege* window) {
    EXPECT_EQ(window->Caption(), u"Setup-Vorschlag");
    TQELListView* list = window->LstViewSetups;
    rows = list->ItemCount();
    ASSERT_EQ(rows, 2);
    EXPECT_EQ(list->ColumnCaption(0), u"Setupname");
    EXPECT_EQ(list->ColumnCaption(1), u"Installierte Version");
    EXPECT_EQ(list->ColumnCaption(2), u"Version des Setups");
    EXPECT_EQ(list->Item(0)->Caption, u"Setup A");
    // The installed version of old.exe comes first, then the version the set names.
    EXPECT_EQ(list->Item(0)->SubItems, (std::vector<String>{u"22.1.0.6", u"22.1.0.7"}));
    // Entry 1 ("Aktuell") sits at index 0 of the full list, so Setup A is 1.
    EXPECT_EQ(list->Item(0)->Data, 1);  // the index in the full list
    EXPECT_EQ(list->Item(1)->Data, 2);
    EXPECT_TRUE(list->Item(0)->Checked);
    EXPECT_TRUE(list->Item(1)->Checked);
    window->ButClose->click();
  });
  TFrmSetupVorschlaege::showDialog(nullptr);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(driver_.pending(), 0);
  // Nothing was started, so no record file appears within 100 ms.
  EXPECT_FALSE(qeltest::FileAppearsWithin(record_, 100));
}

TEST_F(SuggestionWindow, FastInstallStartsTheCheckedRowsOnly) {
  folder_.WriteMenu({
      {1, -1, u"Setup A", u"A\\SETUP.EXE /A", 1},
      {2, -1, u"Setup B", u"B\\SETUP.EXE /B", 1},
  });
  driver_.Next<TFrmSetupVorschlaege>([&](TFrmSetupVorschlaege* window) {
    // Unchecking row 0 (Setup A) leaves only Setup B to start.
    window->LstViewSetups->Item(0)->Checked = false;
    window->ButFastInstall->click();
  });
  TFrmSetupVorschlaege::showDialog(nullptr);  // returns: the window closed
  EXPECT_EQ(driver_.pending(), 0);
  const std::vector<std::string> record = qeltest::AwaitArgRecord(record_);
  // Element 1 is B's first argument "/B"; element 0 is not checked.
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[1], "/B");
  EXPECT_EQ(driver_.unexpected(), 0);
}
