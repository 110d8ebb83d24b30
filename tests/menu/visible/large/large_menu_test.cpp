// Large and deeply linked menus through the suggestion mode (in process),
// with generated menu descriptions and check lists.
//
// The menus here are as large as the description's size limit lets them be
// (a chain of 200,000 entries, 200,000 entries with a check set each); the
// suggestion mode answers for them within a few seconds. Their ctest
// TIMEOUT (CMakeLists.txt) is what fails a build of the menu and its tree
// that grows faster than n log n: such a build takes minutes here.
//
// The linked check list is proven by work counted instead: the number of
// check runs of a list whose sets each link to the next set twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "menu/visible/cMenuMenuAndChecks.h"
#include "menu/visible/cMenuVorschlagChecker.h"
#include "tests/menu/checks/support/test_kinds.h"
#include "tests/menu/visible/support/menu_fixture.h"

using namespace visibletest;

namespace {

std::u16string Text(int32_t n) { return Utf8ToUnicode(std::to_string(n)); }

class LargeMenu : public ::testing::Test {
 protected:
  void SetUp() override { folder_.InstalledVersion("old.exe", 22, 1, 0, 6); }
  void TearDown() override { cMenuMenuAndChecks::releaseInstance(); }

  // The suggestion mode's exit code and file.
  int Suggest(std::string* lines) {
    const std::string file = out_.file("vorschlag.txt");
    const int code = cMenuVorschlagChecker::runSuggestionMode(Utf8ToUnicode(file));
    *lines = qeltest::ReadFileBytes(file);
    return code;
  }

  MenuFolder folder_;
  qeltest::TempDir out_;
};

}  // namespace

TEST_F(LargeMenu, ChainOfEntriesWithChildrenBeforeTheirParents) {
  // Entry n is the parent of entry n - 1, the highest id is the top: the file
  // (sorted by id) names every child before its parent, 200,000 deep.
  constexpr int32_t kDepth = 200000;
  std::vector<Entry> entries;
  entries.push_back({1, 2, u"Setup", u"A\\SETUP.EXE", 1});
  for (int32_t id = 2; id <= kDepth; ++id) entries.push_back({id, id == kDepth ? -1 : id + 1, u"Ebene " + Text(id)});
  folder_.WriteMenu(entries);
  folder_.AddSet(1, CheckList(NewerThan(u"22.1.0.7", u"old.exe")));
  folder_.WriteCheckList();

  std::string lines;
  EXPECT_EQ(Suggest(&lines), 1);
  EXPECT_EQ(lines, "\xEF\xBB\xBFSetup\t22.1.0.6\t22.1.0.7\r\n");
  // The whole chain is shown: its leaf passes its update checks.
  EXPECT_EQ(cMenuMenuAndChecks::getInstance()->visibleList().Count(), kDepth);
}

TEST_F(LargeMenu, FlatEntriesWithACheckSetEach) {
  // 200,000 setups under ten menus, each with one of 1,000 sets; every set
  // is empty (it passes its update checks and recommends nothing) but the
  // last, which recommends its setup.
  constexpr int32_t kSetups = 200000;
  constexpr int32_t kSets = 1000;
  std::vector<Entry> entries;
  for (int32_t m = 1; m <= 10; ++m) entries.push_back({m, -1, u"Menü " + Text(m)});
  for (int32_t i = 0; i < kSetups; ++i) {
    const int32_t id = 100 + i;
    entries.push_back({id, 1 + i % 10, u"Setup " + Text(id), u"S\\SETUP.EXE", 1 + i % kSets});
  }
  folder_.WriteMenu(entries);
  for (int32_t s = 1; s < kSets; ++s) folder_.AddSet(s, CheckList());
  folder_.AddSet(kSets, CheckList(NewerThan(u"22.1.0.7", u"old.exe")));
  folder_.WriteCheckList();

  std::string lines;
  EXPECT_EQ(Suggest(&lines), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), kSetups / kSets);
  EXPECT_EQ(cMenuMenuAndChecks::getInstance()->visibleList().Count(), 10 + kSetups);
}

TEST_F(LargeMenu, SetsLinkingToTheNextSetTwiceRunEachSetOnce) {
  // Set k runs a passing check, then links to set k + 1 twice; the entry's
  // set 100 links to set 1 and then recommends. Each set does the same
  // wherever it is reached, so each runs once per evaluation: 16 passing
  // checks, where running every link would take 2^16 - 1.
  constexpr int32_t kSets = 16;
  menutest::RegisterTestKinds();
  menutest::RunLog().clear();
  using menutest::LinkCheck;
  using menutest::PassCheck;
  constexpr TSetupCheckTypes kAll = kAllSetupCheckTypes;
  folder_.AddSet(100, CheckList(std::make_unique<LinkCheck>(kAll, 1),
                                std::make_unique<menutest::RecommendCheck>(kAll)));
  for (int32_t k = 1; k < kSets; ++k) {
    folder_.AddSet(k, CheckList(std::make_unique<PassCheck>(kAll), std::make_unique<LinkCheck>(kAll, k + 1),
                                std::make_unique<LinkCheck>(kAll, k + 1)));
  }
  folder_.AddSet(kSets, CheckList(std::make_unique<PassCheck>(kAll)));
  folder_.WriteCheckList();
  folder_.WriteMenu({{1, -1, u"Verknüpft", u"V\\SETUP.EXE", 100}});

  std::string lines;
  EXPECT_EQ(Suggest(&lines), 1);
  EXPECT_EQ(lines, "\xEF\xBB\xBFVerknüpft\t\t\r\n");
  // Two evaluations (the update checks of the visible menu, the suggestion
  // run), each running every set once.
  const auto passes = std::count(menutest::RunLog().begin(), menutest::RunLog().end(), u"T-ok");
  EXPECT_EQ(passes, 2 * kSets);
}
