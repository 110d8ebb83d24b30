// The data loader's progress view driving the toolkit's bar and a label
// through the main window's adapters, on a hand-stepped clock.
#include "menu/window/DataLoaderProgressAdapters.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "forms/TQELImportHandler.h"
#include "tests/forms/support/fake_ticks.h"

using formstest::g_now;
using formstest::ScopedFakeTicks;

TEST(DataLoaderProgressAdapters, TheDataLoaderViewDrivesTheBarAndTheLabelThroughTheAdapters) {
  ScopedFakeTicks ticks(1000);
  QWidget window;
  auto* panel = new QWidget(&window);
  auto* label = new QLabel(panel);
  auto* bar = new TQELImportHandler(nullptr, panel);
  bar->SetMax(200);
  TQELImportHandlerLoaderBar barAdapter(bar);
  TQLabelLoaderLabel labelAdapter(label);
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  cDataLoaderViewProgress view(&labelAdapter, &barAdapter);
  EXPECT_TRUE(label->isHidden());
  EXPECT_TRUE(bar->isHidden());
  EXPECT_TRUE(panel->isEnabled());

  view.setFileName(u"MENU.DAT", 1000);
  view.start(1000);
  EXPECT_EQ(label->text(), QStringLiteral("MENU.DAT"));
  EXPECT_FALSE(label->isHidden());
  EXPECT_FALSE(bar->isHidden());
  EXPECT_FALSE(panel->isEnabled());
  g_now += 100;
  view.progress(500);
  EXPECT_EQ(bar->Pos(), 100);  // 500 of 1000 bytes on a bar of 200
  EXPECT_EQ(bar->value(), 100);
  view.progress(5000);
  EXPECT_EQ(bar->Pos(), 200);  // never beyond the maximum
  view.done();
  EXPECT_TRUE(label->isHidden());
  EXPECT_TRUE(bar->isHidden());
  EXPECT_TRUE(panel->isEnabled());

  delete bar;  // a bar that is gone is left alone
  EXPECT_EQ(barAdapter.Max(), 0);
  barAdapter.SetPos(5);
  delete label;
  labelAdapter.SetCaption(u"x");
}
