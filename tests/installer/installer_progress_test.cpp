// The progress window of the run to the end (offscreen): caption, geometry,
// the bar's maximum and position while the actions run, its owner, and that
// it is gone after the run (and never shown for an empty queue).
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QProgressBar>
#include <QWidget>
#include <QWindow>

#include <vector>

#include "installer/actions/cSetupActions.h"
#include "include/tarnwick.h"
#include "installer/progress/TFrmProgress.h"
#include "platform/qt/message_box.h"
#include "tests/installer/support/installer_installation.h"
#include "tests/installer/support/spy_action.h"
#include "tests/testsupport/message_box_recorder.h"

namespace {

using qeltest::InstallerInstallation;
using qeltest::SpyAction;
using tarnwick::TFrmProgress;

// Walks every live widget and returns the first progress form, or null if there is none; a null
// answer after a run is how these tests see that the run freed its window.
TFrmProgress* FindProgressWindow() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* form = dynamic_cast<TFrmProgress*>(w)) return form;
  return nullptr;
}

// What an action sees of the window while it runs.
struct Seen {
  bool visible = false;
  QString title;
  QRect geometry;
  QRect bar;
  // The -1 defaults stay when an action finds no progress form, so a missing window fails the
  // maximum and value checks instead of passing as zero.
  int maximum = -1, value = -1, fontPixels = 0;
  QWidget* owner = nullptr;
  QWindow* transientParent = nullptr;
  bool tool = false;
};

// Each test gets a fresh installation and a message box recorder; seen_ collects one Seen per spy,
// in the order the queue ran them.
class ProgressWindow : public ::testing::Test {
 protected:
  // Queues n actions that record the window and answer result.
  void QueueSpies(int n, tarnwick::TActionResult result = tarnwick::arSuccess) {
    // Every spy joins the same singleton queue, so spies queued by separate calls run in the order
    // they were queued.
    for (int i = 0; i < n; ++i)
      tarnwick::cSetupActions::getInstance().addAction(new SpyAction([this, result] {
        Seen s;
        if (TFrmProgress* form = FindProgressWindow()) {
          s.visible = form->isVisible();
          s.title = form->windowTitle();
          s.geometry = form->geometry();
          s.bar = form->ProgressBar1->geometry();
          s.maximum = form->ProgressBar1->maximum();
          s.value = form->ProgressBar1->value();
          s.fontPixels = form->font().pixelSize();
          s.owner = form->OwnerWindow();
          s.transientParent = form->windowHandle() != nullptr ? form->windowHandle()->transientParent() : nullptr;
          // Checked while the window is up; a parent widget would make the form a child inside
          // that widget instead of an owned top-level window.
          EXPECT_EQ(form->parentWidget(), nullptr) << "owned, not a child";
          // Only the window-type bits are compared, so extra hint flags do not hide a Qt::Tool
          // type.
          s.tool = (form->windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
        }
        // Pushed even when no form was found, so the size checks count the actions that ran, not
        // the windows seen.
        seen_.push_back(s);
        return result;
      }));
  }

  InstallerInstallation inst_;
  qeltest::ScopedMessageBoxRecorder boxes_;
  std::vector<Seen> seen_;
};

TEST_F(ProgressWindow, ShowsTheRunAndIsGoneAfterIt) {
  QueueSpies(3);
  EXPECT_EQ(QELSetupExecNextAction(), 0) << "one step first: the window starts there";
  // The first of the three spies already ran alone, so the progress run records only the other
  // two.
  seen_.clear();
  // In these tests 3 is the answer when every action succeeded; a run with a failed action expects
  // 5, and an empty queue expects 4.
  EXPECT_EQ(QELSetupExecActionsWithProgressDlg(), 3);
  ASSERT_EQ(seen_.size(), 2u);
  for (size_t i = 0; i < seen_.size(); ++i) {
    const Seen& s = seen_[i];
    EXPECT_TRUE(s.visible);
    EXPECT_TRUE(s.tool);
    EXPECT_EQ(s.title, QStringLiteral("Installer..."));
    EXPECT_EQ(s.geometry.size(), QSize(280, 34));
    EXPECT_EQ(s.bar, QRect(8, 8, 265, 17));
    EXPECT_EQ(s.maximum, 3);
    // The maximum counts all three actions, including the one run beforehand: the first spy of
    // this run sees 1 and the second sees 2.
    EXPECT_EQ(s.value, static_cast<int>(i) + 1) << "the next action's index";
    EXPECT_EQ(s.fontPixels, 12);
    EXPECT_EQ(s.owner, nullptr);
  }
  EXPECT_EQ(FindProgressWindow(), nullptr) << "freed after the run";
  EXPECT_EQ(tarnwick::cSetupActions::getInstance().Count(), 0);
}

TEST_F(ProgressWindow, OwnedAndCentredByTheInstallersWindow) {
  QWidget installer;
  installer.setGeometry(100, 100, 800, 600);
  installer.show();
  // Passing the installer's native handle is what the next checks rely on for owner, transient
  // parent and centring.
  QELSetupUseWndHnd(platform::qt::HandleOf(&installer));
  QueueSpies(1);
  // This spy answers arFailed, so the run expects exactly one message box, owned by the
  // installer's window.
  QueueSpies(1, tarnwick::arFailed);
  EXPECT_EQ(QELSetupExecActionsWithProgressDlg(), 5);
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].owner, &installer);
  EXPECT_EQ(seen_[0].transientParent, installer.windowHandle()) << "kept above the installer's window";
  EXPECT_TRUE(seen_[0].tool) << "a tool window of its own, over the installer's";
  const QPoint offset = seen_[0].geometry.center() - installer.frameGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 8) << "centred (up to the window frame)";
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].owner, platform::qt::HandleOf(&installer));
}

TEST_F(ProgressWindow, TheInstallersWindowMayGoDuringTheRun) {
  auto* installer = new QWidget();
  installer->show();
  QELSetupUseWndHnd(platform::qt::HandleOf(installer));
  // This action deletes the owning widget mid-run; the spy after it then sees the form still
  // visible, with its owner read as null.
  tarnwick::cSetupActions::getInstance().addAction(new SpyAction([installer] {
    delete installer;
    return tarnwick::arSuccess;
  }));
  QueueSpies(1);
  EXPECT_EQ(QELSetupExecActionsWithProgressDlg(), 3);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_TRUE(seen_[0].visible) << "the window stays for the rest of the run";
  EXPECT_EQ(seen_[0].owner, nullptr);
  EXPECT_EQ(FindProgressWindow(), nullptr);
}

TEST_F(ProgressWindow, AWindowHandleOfAnotherProcessOwnsNothing) {
  // A handle that matches no widget of this process: the window still shows, but unowned.
  QELSetupUseWndHnd(0x4711);
  QueueSpies(1);
  EXPECT_EQ(QELSetupExecActionsWithProgressDlg(), 3);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_TRUE(seen_[0].visible);
  EXPECT_EQ(seen_[0].owner, nullptr);
}

// Counts the progress windows shown.
class ShowCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning false lets the Show event go on to the widget; only progress forms are counted.
    if (event->type() == QEvent::Show && dynamic_cast<TFrmProgress*>(watched) != nullptr) ++shown;
    return false;
  }
  int shown = 0;
};

TEST_F(ProgressWindow, AnEmptyQueueShowsNoWindow) {
  ShowCounter counter;
  // Filtering on the application catches Show events of every object, including the form that the
  // empty run would create.
  qApp->installEventFilter(&counter);
  EXPECT_EQ(QELSetupExecActionsWithProgressDlg(), 4);
  QueueSpies(1);
  EXPECT_EQ(QELSetupExecActionsWithProgressDlg(), 3);
  qApp->removeEventFilter(&counter);
  EXPECT_EQ(counter.shown, 1) << "only the run with an action";
}

}  // namespace
