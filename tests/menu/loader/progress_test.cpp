// The progress sink and the window's view over a fake bar and label.
#include <gtest/gtest.h>

#include "menu/loader/DataLoaderViewProgress.h"
#include "support/loader_fixture.h"

namespace qeltest {
namespace {

// setFileName records no event. start(0) announces max(0, 1000) = 1000 together with the name, and
// start(2500) announces 2500, so five calls give four events.
TEST(DataLoaderProgress, StartAnnouncesTheLargerOfTheGivenAndTheStoredSize) {
  RecordingSink sink;
  sink.setFileName(u"\\Setup\\Data\\X.ZIP", 1000);
  sink.start(0);
  sink.start(2500);
  sink.progress(7);
  sink.done();
  ASSERT_EQ(sink.events.size(), 4u);
  EXPECT_EQ(sink.events[0].name, u"\\Setup\\Data\\X.ZIP");
  EXPECT_EQ(sink.events[0].value, 1000);
  EXPECT_EQ(sink.events[1].value, 2500);
  EXPECT_EQ(sink.events[2].kind, 'p');
  EXPECT_EQ(sink.events[2].value, 7);
  EXPECT_EQ(sink.events[3].kind, 'd');
}

// The sink present before any setProgress is a silent one. setProgress returns the previous sink,
// and null brings the silent one back.
TEST(DataLoaderProgress, SetProgressAnswersThePreviousSinkAndNeverLeavesNone) {
  cDataLoaderProgress* silent = cDataLoaderProgress::getProgress();
  ASSERT_NE(silent, nullptr);
  RecordingSink sink;
  EXPECT_EQ(cDataLoaderProgress::setProgress(&sink), silent);
  EXPECT_EQ(cDataLoaderProgress::getProgress(), &sink);
  EXPECT_EQ(cDataLoaderProgress::setProgress(nullptr), &sink);
  EXPECT_EQ(cDataLoaderProgress::getProgress(), silent);
}

// A bar and a label that remember their state and every position set.
class FakeBar : public IDataLoaderProgressBar {
 public:
  int32_t max = 100;
  bool visible = true;
  bool parentEnabled = false;
  std::vector<int32_t> positions;
  int32_t Max() const override { return max; }
  // Each position is appended, so tests can check the whole sequence of SetPos calls, not only the
  // last.
  void SetPos(int32_t position) override { positions.push_back(position); }
  void SetVisible(bool v) override { visible = v; }
  void SetParentEnabled(bool e) override { parentEnabled = e; }
};

class FakeLabel : public IDataLoaderProgressLabel {
 public:
  String caption;
  bool visible = true;
  void SetCaption(const String& c) override { caption = c; }
  void SetVisible(bool v) override { visible = v; }
};

TEST(DataLoaderViewProgress, ShowsTheTransferOnTheBarAndBlocksItsParentMeanwhile) {
  FakeBar bar;
  FakeLabel label;
  // The constructor hides bar and label and enables the parent; start shows both and disables the
  // parent until done.
  cDataLoaderViewProgress view(&label, &bar);
  EXPECT_FALSE(bar.visible);
  EXPECT_FALSE(label.visible);
  EXPECT_TRUE(bar.parentEnabled);

  view.setFileName(u"MENUDATA\\QELFOLIO.TXT", 0);
  view.start(1000);
  EXPECT_TRUE(bar.visible);
  EXPECT_TRUE(label.visible);
  EXPECT_EQ(label.caption, u"MENUDATA\\QELFOLIO.TXT");
  EXPECT_FALSE(bar.parentEnabled);
  // FImpMax is the bar's Max and FMax32 the announced size, so a position is progress * 100 /
  // 1000: 500 gives 50, and 999 gives 99 by truncation.
  EXPECT_EQ(view.FImpMax, 100);
  EXPECT_EQ(view.FMax32, 1000);
  ASSERT_EQ(bar.positions, std::vector<int32_t>{0});

  view.progress(500);
  view.progress(999);
  view.progress(1000);
  view.progress(5000);  // more than announced: the bar stays full
  EXPECT_EQ(bar.positions, (std::vector<int32_t>{0, 50, 99, 100, 100}));

  view.done();
  EXPECT_FALSE(bar.visible);
  EXPECT_FALSE(label.visible);
  EXPECT_TRUE(bar.parentEnabled);
}

TEST(DataLoaderViewProgress, HoldsTheBarWhileTheSizeIsUnknown) {
  FakeBar bar;
  FakeLabel label;
  cDataLoaderViewProgress view(&label, &bar);
  // With a size of 0 there is nothing to scale by, so no position follows the initial 0. The
  // parent still stays disabled until done.
  view.start(0);
  view.progress(500);
  view.progress(1 << 30);
  EXPECT_EQ(bar.positions, std::vector<int32_t>{0});
  EXPECT_FALSE(bar.parentEnabled);
  view.done();
  EXPECT_TRUE(bar.parentEnabled);
}

TEST(DataLoaderViewProgress, LargeFilesAreComputedIn64Bits) {
  FakeBar bar;
  bar.max = 1000000;
  FakeLabel label;
  cDataLoaderViewProgress view(&label, &bar);
  // Half of 6 GiB is 3221225472; times the max of 1000000 this overflows 32 bits, and the product
  // over the size must still give 500000.
  const int64_t size = int64_t{6} << 30;  // 6 GiB
  view.start(size);
  view.progress(size / 2);
  EXPECT_EQ(bar.positions.back(), 500000);
}

}  // namespace
}  // namespace qeltest
