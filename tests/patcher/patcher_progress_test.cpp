// The progress window of a patch run (offscreen): its layout, the four
// levels of its bars, a close by the user in the middle of a run, and a run
// of a script without items.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include "core/lists/cPStringList.h"
#include "forms/TQELImportHandler.h"
#include "patcher/progress/TFrmPatchProgress.h"
#include "patcher/run/cQELPatch.h"
#include "patcher/worker/PatchProgress.h"
#include "tests/patcher/support/patch_test_support.h"

namespace {

using Bars = std::vector<std::pair<int32_t, int32_t>>;  // (max, pos) of the four bars

Bars BarsOf(TFrmPatchProgress* w) {
  return {{w->ImpPatches->Max(), w->ImpPatches->Pos()},
          {w->ImpDirs->Max(), w->ImpDirs->Pos()},
          {w->ImpFiles->Max(), w->ImpFiles->Pos()},
          {w->ImpRecords->Max(), w->ImpRecords->Pos()}};
}

class PatchProgressWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    TFrmPatchProgress::done();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

TEST_F(PatchProgressWindow, ShowsFourBarsInASmallToolWindowOnTop) {
  TFrmPatchProgress::initPatches(3);
  TFrmPatchProgress* w = TFrmPatchProgress::current();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), "Patchprogress");
  EXPECT_TRUE(w->windowFlags() & Qt::Tool);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w->size(), QSize(379, 76));
  EXPECT_EQ(w->Label4->text(), "Records");
  EXPECT_EQ(w->ImpRecords->geometry(), QRect(72, 59, 300, 9));
  EXPECT_EQ(BarsOf(w), (Bars{{3, 1}, {1, 1}, {1, 1}, {1, 1}}));

  TFrmPatchProgress::initDirs(2);
  TFrmPatchProgress::initFiles(4);
  TFrmPatchProgress::initRecords(10);
  TFrmPatchProgress::incRecord();
  TFrmPatchProgress::incRecord();
  EXPECT_EQ(BarsOf(w), (Bars{{3, 1}, {2, 1}, {4, 1}, {10, 3}}));
  TFrmPatchProgress::incFiles();
  EXPECT_EQ(BarsOf(w), (Bars{{3, 1}, {2, 1}, {4, 2}, {1, 1}})) << "the levels below start again";
  TFrmPatchProgress::incDirs();
  EXPECT_EQ(BarsOf(w), (Bars{{3, 1}, {2, 2}, {1, 1}, {1, 1}}));
  TFrmPatchProgress::incPatches();
  EXPECT_EQ(BarsOf(w), (Bars{{3, 2}, {1, 1}, {1, 1}, {1, 1}}));
  EXPECT_EQ(TFrmPatchProgress::current(), w) << "one window for the run";

  QPointer<TFrmPatchProgress> gone(w);
  TFrmPatchProgress::done();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(TFrmPatchProgress::current(), nullptr);
}

TEST_F(PatchProgressWindow, AWindowClosedDuringARunIsReplacedAtTheNextReport) {
  TFrmPatchProgress::initPatches(2);
  TFrmPatchProgress::initRecords(100);
  QPointer<TFrmPatchProgress> first(TFrmPatchProgress::current());
  ASSERT_FALSE(first.isNull());
  // The user closes the window; the close arrives in the pump of a report.
  QMetaObject::invokeMethod(first.data(), "close", Qt::QueuedConnection);
  TFrmPatchProgress::incRecord();
  // The next report shows a fresh window whose bars start from 0 to 1.
  TFrmPatchProgress::incRecord();
  TFrmPatchProgress* second = TFrmPatchProgress::current();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull()) << "the closed window is freed";
  EXPECT_EQ(second->ImpPatches->Max(), 1);
  TFrmPatchProgress::initRecords(5);
  EXPECT_EQ(BarsOf(second)[3], (std::pair<int32_t, int32_t>{5, 1}));
}

// Records the patches bar of the window at the first report of a run.
class FirstReport : public cPatchProgressWindowSink {
 public:
  void initPatches(int32_t count) override {
    cPatchProgressWindowSink::initPatches(count);
    if (TFrmPatchProgress* w = TFrmPatchProgress::current()) {
      shown = w->isVisible();
      patchesMax = w->ImpPatches->Max();
    }
  }
  bool shown = false;
  int32_t patchesMax = -1;
};

TEST_F(PatchProgressWindow, AScriptWithoutItemsShowsTheWindowAndClosesIt) {
  patchtest::ProgramFolder program;
  patchtest::BoxRecorder boxes;
  FirstReport sink;
  cQELPatch patch(String(u"/nonexistent/EMPTY.INI"));
  patch.doPatch(false, cPStringList());
  EXPECT_TRUE(sink.shown);
  EXPECT_EQ(sink.patchesMax, 0);
  EXPECT_EQ(TFrmPatchProgress::current(), nullptr) << "closed at the run's end";
}

}  // namespace
