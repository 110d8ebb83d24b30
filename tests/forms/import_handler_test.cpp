// The progress bar: the repaint throttle on a hand-stepped clock, the
// position and its painting, the close question while working (boxes
// recorded and answered by script), the close-query hooks of several bars,
// a copy worker driving the bar, a PNG.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/streams/TStream.h"
#include "dataset/copy/TUrCopyWorker.h"
#include "forms/TQELImportHandler.h"
#include "platform/qt/form.h"
#include "platform/qt/message_box.h"
#include "platform/qt/window_message.h"
#include "platform/ui_hooks.h"
#include "tests/forms/support/fake_ticks.h"
#include "tests/forms/support/forms_test_support.h"
#include "tests/testsupport/message_box_recorder.h"

using BoxRecorder = qeltest::ScopedMessageBoxRecorder;
using formstest::g_now;
using formstest::ScopedFakeTicks;
using formstest::U8;
using platform::qt::TForm;

namespace {

// Counts the rounds of message processing (and still processes them).
class ScopedPumpCounter {
 public:
  ScopedPumpCounter() {
    previous_ = platform::SetMessagePump([this] {
      ++count;
      if (previous_) previous_();
    });
  }
  ~ScopedPumpCounter() { platform::SetMessagePump(previous_); }
  int count = 0;

 private:
  std::function<void()> previous_;
};

// A form with a bar it owns.
struct BarForm {
  BarForm() : bar(new TQELImportHandler(&form)) {
    form.resize(300, 60);
    bar->setGeometry(10, 10, 280, 20);
  }
  TForm form;
  TQELImportHandler* bar;
};

}  // namespace

TEST(ImportHandler, StepModeRepaintsAfterMoreThanShowModFactorSteps) {
  ScopedFakeTicks ticks(1000);
  ScopedPumpCounter pump;
  TQELImportHandler bar;
  EXPECT_EQ(bar.ShowModFactor(), 100);
  EXPECT_TRUE(bar.UseMarqueeIntervalForPosUpdate());
  bar.SetUseMarqueeIntervalForPosUpdate(false);
  bar.SetMax(1000);
  const int afterSetMax = pump.count;
  EXPECT_EQ(afterSetMax, 1);
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(bar.IncPosition()) << i;
  EXPECT_EQ(bar.value(), 0);
  EXPECT_EQ(pump.count, afterSetMax);
  EXPECT_TRUE(bar.IncPosition());  // the 101st
  EXPECT_EQ(bar.value(), 101);
  EXPECT_EQ(bar.StepSum(), 0);
  EXPECT_EQ(pump.count, afterSetMax + 1);
  EXPECT_EQ(bar.changeShowModFactor(1), 100);
  EXPECT_FALSE(bar.IncPosition());
  EXPECT_TRUE(bar.IncPosition());
}

TEST(ImportHandler, TimeModeRepaintsAfterMoreThanTheIntervalAlsoAcrossTheWrap) {
  ScopedFakeTicks ticks(1000);
  TQELImportHandler bar;
  bar.SetMax(1000000);
  EXPECT_EQ(bar.MarqueeInterval(), 10);
  EXPECT_TRUE(bar.IncPosition());  // 1000 ms since the tick 0 of creation
  struct Step {
    uint32_t now;
    bool repaint;
  };
  const Step steps[] = {
      {1005, false}, {1010, false},  // not more than 10 ms
      {1011, true},  {1011, false},  // one repaint per interval
      {0xFFFFFFFAu, true},           // far ahead
      {0x00000003u, false},          // 9 ms later, across the wrap
      {0x00000005u, true},           // 11 ms
  };
  for (const Step& s : steps) {
    g_now = s.now;
    EXPECT_EQ(bar.IncPosByVal(3), s.repaint) << s.now;
  }
  bar.SetMarqueeInterval(0);
  EXPECT_FALSE(bar.IncPosition());  // the same millisecond
  ++g_now;
  EXPECT_TRUE(bar.IncPosition());
}

TEST(ImportHandler, AMillionCallsOnAFrozenClockPumpOnceAtMost) {
  ScopedFakeTicks ticks(777);
  TQELImportHandler bar;
  bar.SetMax(500);
  ScopedPumpCounter pump;
  int repaints = 0;
  for (int i = 0; i < 1000000; ++i) repaints += bar.IncPosition() ? 1 : 0;
  EXPECT_LE(pump.count, 1);
  EXPECT_LE(repaints, 1);
  EXPECT_EQ(bar.Pos(), 1000000);
  EXPECT_EQ(bar.value(), 1);  // painted at the first call only
}

TEST(ImportHandler, PositionStepSumMaximumAndSetMax) {
  ScopedFakeTicks ticks(5000);
  TQELImportHandler bar;
  bar.SetMax(10);
  bar.IncPosByVal(-50);
  EXPECT_EQ(bar.StepSum(), 0);  // never below 0
  EXPECT_EQ(bar.Pos(), -50);
  EXPECT_EQ(bar.value(), 0);

  g_now += 100;
  bar.SetPos(10);  // at the maximum the bar is full
  EXPECT_EQ(bar.Pos(), 10);
  EXPECT_EQ(bar.value(), bar.maximum());
  EXPECT_EQ(bar.Max(), 10);
  g_now += 100;
  bar.SetPos(15);  // beyond it: the position runs on, the bar stays full
  EXPECT_EQ(bar.Pos(), 15);
  EXPECT_EQ(bar.value(), 10);

  bar.StartWork();
  bar.IncPosByVal(5);
  bar.SetMax(20);  // during the work: the position starts again
  EXPECT_EQ(bar.Pos(), 0);
  EXPECT_EQ(bar.StepSum(), 0);
  EXPECT_EQ(bar.value(), 0);
  EXPECT_TRUE(bar.InWork());
  bar.IncMax(5);
  EXPECT_EQ(bar.Max(), 25);
  EXPECT_EQ(bar.Pos(), 0);
  g_now += 100;
  bar.SetMaxPosOne(4);
  EXPECT_EQ(bar.Pos(), 1);
  EXPECT_EQ(bar.value(), 1);

  bar.SetMax(0);  // an empty work shows an empty bar, never Qt's busy bar
  EXPECT_GT(bar.maximum(), bar.minimum());
  EXPECT_EQ(bar.value(), 0);
  bar.EndWork();
}

TEST(ImportHandler, ACloseDuringTheWorkAsksInsideIncPosByVal) {
  ScopedFakeTicks ticks(100);
  BarForm f;
  int ownQueries = 0;
  f.form.OnCloseQuery = [&](TForm*, bool&) { ++ownQueries; };
  int aborts = 0, starts = 0, ends = 0;
  f.bar->OnAbort = [&](TQELImportHandler*) { ++aborts; };
  f.bar->OnStartWork = [&](TQELImportHandler*) { ++starts; };
  f.bar->OnEndWork = [&](TQELImportHandler*) { ++ends; };
  formstest::ShowAndWait(&f.form);
  BoxRecorder boxes;
  boxes.answer = platform::kIdYes;

  f.bar->SetMax(100);
  f.bar->StartWork();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(f.form.CloseQueryHookCount(), 1);
  EXPECT_TRUE(f.bar->IncPosition());  // the first repaint
  platform::qt::PostWindowMessage(&f.form, platform::qt::kWmClose);
  g_now += 5;
  EXPECT_FALSE(f.bar->IncPosition());  // no repaint due: nothing processed
  EXPECT_TRUE(boxes.boxes.empty());
  g_now += 20;
  EXPECT_TRUE(f.bar->IncPosition());  // the repaint processes the close
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(U8(boxes.boxes[0].text), "Wollen Sie das Bearbeiten wirklich abbrechen?");
  EXPECT_EQ(U8(boxes.boxes[0].caption), "Bearbeiten beenden!");
  EXPECT_EQ(boxes.boxes[0].flags, platform::kMbYesNo | platform::kMbIconQuestion);
  EXPECT_EQ(boxes.boxes[0].owner, platform::qt::HandleOf(f.bar));
  EXPECT_EQ(ownQueries, 1);  // the form's own handler asked first
  EXPECT_TRUE(f.form.isVisible());
  EXPECT_FALSE(f.bar->DoTheWork());
  EXPECT_TRUE(f.bar->InWork());
  EXPECT_EQ(aborts, 1);

  // The worker has not ended the work yet: the second question.
  boxes.answer = platform::kIdNo;
  f.form.Close();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(U8(boxes.boxes[1].text), "Es ist eventuell eine Exception aufgetreten! Vorgang abbrechen?");
  EXPECT_EQ(U8(boxes.boxes[1].caption), "Exception !");
  EXPECT_TRUE(f.form.isVisible());
  boxes.answer = platform::kIdYes;
  f.form.Close();
  EXPECT_FALSE(f.form.isVisible());
  EXPECT_EQ(aborts, 1);

  // After the work the form's own handler alone decides: no question.
  f.bar->EndWork();
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(f.bar->InWork());
  EXPECT_EQ(f.form.CloseQueryHookCount(), 0);
  f.form.show();
  f.form.Close();
  EXPECT_EQ(boxes.boxes.size(), 3u);
  EXPECT_FALSE(f.form.isVisible());
  EXPECT_EQ(ownQueries, 4);
}

TEST(ImportHandler, NoKeepsTheWorkGoingAndAnIdleBarAsksNothing) {
  BarForm f;
  formstest::ShowAndWait(&f.form);
  BoxRecorder boxes;
  boxes.answer = platform::kIdNo;
  int aborts = 0;
  f.bar->OnAbort = [&](TQELImportHandler*) { ++aborts; };
  f.bar->AskForClose();  // idle: no question
  EXPECT_TRUE(boxes.boxes.empty());
  f.bar->SetInWork(true);
  f.bar->AskForClose();
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(f.bar->DoTheWork());
  EXPECT_TRUE(f.form.isVisible());
  f.bar->Abort();
  f.bar->Abort();  // once
  EXPECT_EQ(aborts, 1);
  EXPECT_FALSE(f.bar->DoTheWork());
  f.bar->SetInWork(false);
  f.form.Close();
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_FALSE(f.form.isVisible());
}

TEST(ImportHandler, TheDialogHandlerReplacesTheQuestionsAndAbortFiresOnce) {
  BarForm f;
  BoxRecorder boxes;
  int aborts = 0, dialogs = 0;
  f.bar->OnAbort = [&](TQELImportHandler*) { ++aborts; };
  f.bar->OnShowAbortDialog = [&](TQELImportHandler* sender) {
    ++dialogs;
    sender->Abort();
  };
  f.bar->StartWork();
  EXPECT_FALSE(f.bar->CanCloseQuery());  // still working when asked
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(aborts, 1);
  EXPECT_TRUE(f.bar->CanCloseQuery());
  EXPECT_TRUE(boxes.boxes.empty());
  f.bar->EndWork();
}

TEST(ImportHandler, BarsRemoveOnlyTheirOwnHooks) {
  TForm form;
  int ownQueries = 0;
  form.OnCloseQuery = [&](TForm*, bool&) { ++ownQueries; };
  auto* one = new TQELImportHandler(&form);
  auto* two = new TQELImportHandler(&form);
  BoxRecorder boxes;
  boxes.answer = platform::kIdNo;

  two->EndWork();  // without StartWork, as a copy worker after a failure
  EXPECT_EQ(form.CloseQueryHookCount(), 0);
  one->StartWork();
  two->StartWork();
  one->StartWork();  // a second start adds no second hook
  EXPECT_EQ(form.CloseQueryHookCount(), 2);
  one->EndWork();  // ended first, started first
  EXPECT_EQ(form.CloseQueryHookCount(), 1);
  form.CloseQuery();
  EXPECT_EQ(boxes.boxes.size(), 1u);  // two still asks
  two->EndWork();
  EXPECT_EQ(form.CloseQueryHookCount(), 0);

  two->StartWork();
  delete two;  // freed while working: its hook goes with it
  EXPECT_EQ(form.CloseQueryHookCount(), 0);
  EXPECT_TRUE(form.CloseQuery());
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(ownQueries, 2);
  one->StartWork();  // the form frees a working bar with itself
}

TEST(ImportHandler, ABarWithoutAFormWorksWithoutAHook) {
  QWidget window;
  TQELImportHandler bar(nullptr, &window);
  EXPECT_EQ(bar.GetOwnerForm(), nullptr);
  bar.StartWork();
  EXPECT_TRUE(bar.DoTheWork());
  bar.EndWork();
  EXPECT_FALSE(bar.InWork());
}

TEST(ImportHandler, ACopyWorkerDrivesTheBarAndACloseStopsIt) {
  ScopedFakeTicks ticks(1000);
  BarForm f;
  formstest::ShowAndWait(&f.form);
  std::vector<uint8_t> bytes(300000, 0x41);
  TMemoryStream input;
  input.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  input.SetPosition(0);
  TMemoryStream output;
  {
    TUrCopyWorker worker;
    worker.SetReader(std::make_unique<TCopyInputStream>(&input));
    worker.SetWriter(std::make_unique<TCopyOutputStream>(&output));
    worker.SetProgress(f.bar);
    EXPECT_TRUE(worker.DoCopy());
  }
  EXPECT_EQ(f.bar->Max(), 300000);
  EXPECT_EQ(f.bar->Pos(), 300000);
  EXPECT_EQ(f.bar->value(), 300000);  // EndWork paints the last position
  EXPECT_FALSE(f.bar->InWork());
  EXPECT_EQ(f.form.CloseQueryHookCount(), 0);

  // The user closes the window during the next copy and says Yes.
  BoxRecorder boxes;
  boxes.answer = platform::kIdYes;
  input.SetPosition(0);
  output.SetSize(0);
  TUrCopyWorker worker;
  worker.SetReader(std::make_unique<TCopyInputStream>(&input));
  worker.SetWriter(std::make_unique<TCopyOutputStream>(&output));
  worker.SetProgress(f.bar);
  g_now += 1000;
  // SetMax processes pending messages before the work starts: the close
  // comes once the work runs.
  f.bar->OnStartWork = [&](TQELImportHandler*) { platform::qt::PostWindowMessage(&f.form, platform::qt::kWmClose); };
  EXPECT_FALSE(worker.DoCopy());
  EXPECT_EQ(boxes.Count(u"Wollen Sie das Bearbeiten wirklich abbrechen?"), 1);
  EXPECT_LT(output.Size(), 300000);
  EXPECT_TRUE(f.form.isVisible());
  EXPECT_EQ(f.form.CloseQueryHookCount(), 0);
}

TEST(ImportHandler, ABarAtSixtyPercentIsSavedAsPng) {
  ScopedFakeTicks ticks(1000);
  BarForm f;
  f.bar->SetMax(100);
  f.bar->SetPos(60);
  formstest::ShowAndWait(&f.form);
  // The bar's chunk (the highlight colour) fills about 60 % of its width.
  const QImage saved = formstest::SavePicture(&f.form, "progress_bar");
  ASSERT_FALSE(saved.isNull());
  const QColor chunk = f.bar->palette().color(QPalette::Highlight);
  const int y = f.bar->geometry().center().y();
  int filled = 0;
  for (int x = f.bar->geometry().left(); x <= f.bar->geometry().right(); ++x) {
    const QColor c = saved.pixelColor(x, y);
    if (std::abs(c.red() - chunk.red()) + std::abs(c.green() - chunk.green()) + std::abs(c.blue() - chunk.blue()) < 60)
      ++filled;
  }
  EXPECT_GT(filled, 280 * 50 / 100);
  EXPECT_LT(filled, 280 * 70 / 100);
}
