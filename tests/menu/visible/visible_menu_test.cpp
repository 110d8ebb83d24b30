// The update-filtered menu: entries hidden by their checks, parents without
// shown children, jumps to hidden entries, and the order in which the
// "shown" answers are computed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "menu/visible/cMenuMenuAndChecks.h"
#include "menu/visible/cMenuTreeItem.h"
#include "tests/menu/visible/support/menu_fixture.h"

using namespace visibletest;

namespace {

// The ids of a list, in order.
std::vector<int32_t> Ids(const cMenuList& list) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < list.Count(); ++i) ids.push_back(list.GetItem(i)->FId);
  return ids;
}

class VisibleMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Installed("ok.txt");
    folder_.AddSet(1, CheckList(MustExist(u"missing.txt")));  // fails
    folder_.AddSet(2, CheckList(MustExist(u"ok.txt")));       // passes
  }
  std::vector<int32_t> Visible(const std::vector<Entry>& entries) {
    folder_.WriteMenu(entries);
    folder_.WriteCheckList();
    cMenuMenuAndChecks menu(folder_.MenuFile());
    EXPECT_EQ(menu.FMenuList, &menu.FVisibleMenuList);
    return Ids(menu.visibleList());
  }

  MenuFolder folder_;
};

}  // namespace

TEST_F(VisibleMenu, EntriesFailingTheirUpdateChecksAndTheirParentsDisappear) {
  const std::vector<Entry> entries = {
      {1, -1, u"Alles verborgen", u""},
      {2, 1, u"Fällt 1", u"A\\SETUP.EXE", 1},
      {3, 1, u"Fällt 2", u"B\\SETUP.EXE", 1},
      {4, -1, u"Teilweise", u""},
      {5, 4, u"Geht", u"C\\SETUP.EXE", 2},
      {6, 4, u"Fällt", u"D\\SETUP.EXE", 1},
      {7, 4, u"Unterebene ohne Programm", u""},
      {8, 7, u"Fällt tief", u"E\\SETUP.EXE", 1},
      {9, -1, u"Satz fehlt", u"F\\SETUP.EXE", 7},
      {10, 99, u"Ohne Eltern", u"G\\SETUP.EXE"},
      {11, -1, u"Blatt ohne Programm", u""},
      {12, 10, u"Kind einer Waise", u""},
  };
  EXPECT_EQ(Visible(entries), (std::vector<int32_t>{4, 5, 9, 11}));
}

TEST_F(VisibleMenu, ChildrenBeforeTheirParentsAreStillPlaced) {
  // The list is sorted by id; a child with a smaller id than its parent is
  // placed in a later pass.
  const std::vector<Entry> entries = {
      {1, 3, u"Kind", u"A\\SETUP.EXE", 2},
      {2, 1, u"Enkel", u"B\\SETUP.EXE", 2},
      {3, -1, u"Eltern", u""},
  };
  EXPECT_EQ(Visible(entries), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(VisibleMenu, JumpsToHiddenEntriesDependOnTheOrder) {
  // E1 jumps to E2, E2 to E3, E3 fails its checks.
  const std::vector<Entry> e1First = {
      {1, -1, u"E1", u"20"},
      {2, -1, u"E2", u"30", 0, 20},
      {3, -1, u"E3", u"A\\SETUP.EXE", 1, 30},
  };
  EXPECT_EQ(Visible(e1First), (std::vector<int32_t>{1, 2}));
  const std::vector<Entry> e2First = {
      {2, -1, u"E1", u"20"},
      {1, -1, u"E2", u"30", 0, 20},
      {3, -1, u"E3", u"A\\SETUP.EXE", 1, 30},
  };
  EXPECT_EQ(Visible(e2First), (std::vector<int32_t>{}));
}

TEST_F(VisibleMenu, JumpsToShownOrMissingTargetsStay) {
  const std::vector<Entry> entries = {
      {1, -1, u"A springt zu B", u"6", 0, 5},
      {2, -1, u"B springt zu A", u"5", 0, 6},
      {3, -1, u"Ins Leere", u"77"},
      {4, -1, u"Zu einem Programm", u"8"},
      {5, -1, u"Programm", u"A\\SETUP.EXE", 2, 8},
  };
  EXPECT_EQ(Visible(entries), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(VisibleMenu, ExpertModeShowsTheFullList) {
  folder_.WriteMenu({{1, -1, u"Fällt", u"A\\SETUP.EXE", 1}, {2, -1, u"Geht", u"B\\SETUP.EXE", 2}});
  folder_.WriteCheckList();
  cMenuMenuAndChecks menu(folder_.MenuFile());
  EXPECT_EQ(menu.FParId, -1);
  EXPECT_EQ(Ids(*menu.FMenuList), (std::vector<int32_t>{2}));
  menu.setExpertModus(true);
  EXPECT_TRUE(menu.FExpert);
  EXPECT_EQ(Ids(*menu.FMenuList), (std::vector<int32_t>{1, 2}));
  menu.setExpertModus(false);
  EXPECT_EQ(Ids(*menu.FMenuList), (std::vector<int32_t>{2}));
}

TEST_F(VisibleMenu, WithoutCheckListEveryEntryPasses) {
  folder_.WriteMenu({{1, -1, u"Fällt sonst", u"A\\SETUP.EXE", 1}});
  cMenuMenuAndChecks menu(folder_.MenuFile());
  EXPECT_EQ(Ids(menu.visibleList()), (std::vector<int32_t>{1}));
  TStringList lines;
  menu.fillDefaultEle(lines);
  EXPECT_EQ(lines.Count(), 0);
}

TEST_F(VisibleMenu, AMenuFileThatCannotBeFetchedRaises) {
  EXPECT_THROW(cMenuMenuAndChecks menu(folder_.MenuFile()), Exception);
  EXPECT_THROW(cMenuMenuAndChecks::getInstance(), Exception);
  folder_.WriteMenu({{1, -1, u"Eins", u""}});
  // The options' menu file is the one under the program folder.
  cMenuMenuAndChecks* menu = cMenuMenuAndChecks::getInstance();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->fullList().Count(), 1);
  EXPECT_EQ(cMenuMenuAndChecks::getInstance(), menu);
  cMenuMenuAndChecks::releaseInstance();
}

TEST(MenuTree, ADeepChainIsAnsweredAndFreedWithoutRecursion) {
  // 300,000 nodes, each the only child of the one before, the last hidden:
  // far deeper than the program's stack would take one call per level.
  constexpr int32_t kDepth = 300000;
  std::vector<cMenuItem> entries(kDepth);
  for (int32_t i = 0; i < kDepth; ++i) entries[static_cast<size_t>(i)].FId = i;
  auto root = std::make_unique<cMenuTreeItem>(&entries[0]);
  cMenuTreeItem* last = root.get();
  cMenuTreeItem* beforeLast = nullptr;
  for (int32_t i = 1; i < kDepth; ++i) {
    auto* node = new cMenuTreeItem(&entries[static_cast<size_t>(i)]);
    last->FSubItems.Add(node);
    beforeLast = last;
    last = node;
  }
  last->FVisible = false;
  EXPECT_FALSE(root->shouldShow());  // no shown leaf below
  EXPECT_EQ(beforeLast->FShouldShow, sstNo);
  root.reset();
}
