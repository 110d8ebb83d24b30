// The main window after each modal dialog of the menu, on a real X server
// (Xvfb) with real input: every click is made by xdotool through the X
// server, as a user's mouse would. After a dialog ends, the main window
// must take clicks again: each click on one of its controls must show its
// effect (a level down, back up, the data language, the window closed).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "menu/tariff/TFrmSetTarJahr.h"
#include "menu/tariff/TFrmTarJahrExistiertNicht.h"
#include "menu/ui/TFrmExpertPassword.h"
#include "menu/visible/TFrmSetupVorschlaege.h"
#include "menu/visible/cMenuMenuAndChecks.h"
#include "menu/window/TFrmFolio.h"
#include "tests/menu/visible/support/menu_fixture.h"
#include "tests/menu/window/xvfb/x_session.h"
#include "tests/testsupport/message_box_recorder.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

using namespace visibletest;

namespace {

constexpr int kStepMs = 5000;

// The visible top-level window of class T that X shows already, or null.
template <class T>
T* Shown() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->windowHandle() == nullptr || !w->windowHandle()->isExposed()) continue;
    if (T* t = dynamic_cast<T*>(w)) return t;
  }
  return nullptr;
}

template <class T>
bool Gone() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && dynamic_cast<T*>(w) != nullptr) return false;
  return true;
}

// A mouse click on the middle of the widget, through the X server.
void Click(QWidget* w) {
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
  const QPoint p = w->mapToGlobal(w->rect().center());
  ASSERT_EQ(qeltest::RunQuiet({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(p.x()), std::to_string(p.y()),
                               "click", "1"}),
            0)
      << "xdotool (Debian package xdotool) failed";
}

// One step of a scripted session: once `ready` holds, `act` runs.
struct Step {
  std::string what;  // what `ready` waits for
  std::function<bool()> ready;
  std::function<void()> act;
};

// Runs the steps in order from a timer, so that they run also inside the
// loops of the modal dialogs they open. Answers "" when every step ran,
// else what the first step that did not become ready within 5 s waited for
// (its dialogs are then closed).
std::string RunSteps(const std::vector<Step>& steps) {
  size_t next = 0;
  std::string stuck;
  QEventLoop loop;
  QElapsedTimer waited;
  waited.start();
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (next == steps.size()) return loop.quit();
    if (steps[next].ready()) {
      const Step& step = steps[next++];
      waited.restart();
      step.act();
      return;
    }
    if (waited.elapsed() < kStepMs) return;
    stuck = steps[next].what;
    next = steps.size();
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  timer.start(20);
  loop.exec();
  return stuck;
}

class ModalInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xtest::SessionError().empty()) GTEST_SKIP() << xtest::SessionError();
    // "Setup A" below "Setups" is newer than what is installed: the window
    // suggests it at its start.
    folder_.InstalledVersion("old.exe", 22, 1, 0, 6);
    folder_.AddSet(1, CheckList(NewerThan(u"22.1.0.7", u"old.exe")));
    folder_.WriteCheckList();
    folder_.WriteMenu({{.id = 1, .parent = -1, .caption = u"Setups"},
                       {.id = 2, .parent = 1, .caption = u"Setup A", .program = u"A\\SETUP.EXE /A", .checkSet = 1}});
  }
  void TearDown() override {
    delete window_;
    cMenuMenuAndChecks::releaseInstance();
  }

  // The shown button of that caption.
  platform::qt::TSpeedButton* Button(const char* caption) const {
    for (platform::qt::TSpeedButton* b : window_->RaisingButtons)
      if (b->isVisible() && b->text() == QString::fromUtf8(caption)) return b;
    return nullptr;
  }
  // Shows a dialog from the event loop (its modal loop then runs there).
  static void Later(std::function<void()> show) { QTimer::singleShot(0, std::move(show)); }

  qeltest::ScopedPlatformRoot root_;
  MenuFolder folder_;
  qeltest::ScopedMessageBoxRecorder boxes_;
  TFrmFolio* window_ = nullptr;
};

TEST_F(ModalInput, AfterEachDialogTheMainWindowTakesClicks) {
  window_ = platform::qt::CreateForm<TFrmFolio>();
  window_->show();
  TFrmFolio* w = window_;
  const std::vector<Step> steps = {
      {"the suggestion window \"Setup-Vorschlag\" at the start", [] { return Shown<TFrmSetupVorschlaege>(); },
       [] { Click(Shown<TFrmSetupVorschlaege>()->ButClose); }},
      {"the suggestion window closed", [] { return Gone<TFrmSetupVorschlaege>(); }, [&] { Click(Button("Setups")); }},
      {"\"Setups\" clicked after \"Setup-Vorschlag\": its level with \"Zurück\"", [w] { return w->ButBack->isVisible(); },
       [w] { Click(w->ChkExpertModus); }},
      {"the expert-code dialog", [] { return Shown<TFrmExpertPassword>(); },
       [] { Click(Shown<TFrmExpertPassword>()->ButCancel); }},
      {"the expert-code dialog cancelled", [w] { return Gone<TFrmExpertPassword>() && !w->ChkExpertModus->isChecked(); },
       [w] { Click(w->ButBack); }},
      {"\"Zurück\" clicked after the expert-code dialog: the top level with \"Beenden\"",
       [w] { return w->ButEnde->isVisible(); },
       [w] { Later([w] { TFrmSetTarJahr::showDialog(w, u"22"); }); }},
      {"the dialog \"Tarifjahr setzen\"", [] { return Shown<TFrmSetTarJahr>(); },
       [] { Click(Shown<TFrmSetTarJahr>()->ButAbort); }},
      {"the dialog \"Tarifjahr setzen\" cancelled", [] { return Gone<TFrmSetTarJahr>(); },
       [w] { Click(w->RadFrench); }},
      {"the French data clicked after \"Tarifjahr setzen\"", [w] { return w->RadFrench->isChecked(); },
       [w] { Later([w] { TFrmTarJahrExistiertNicht::showDialog(w, u"22"); }); }},
      {"the dialog of a missing tariff year", [] { return Shown<TFrmTarJahrExistiertNicht>(); },
       [] { Click(Shown<TFrmTarJahrExistiertNicht>()->ButAbort); }},
      {"the dialog of a missing tariff year cancelled", [] { return Gone<TFrmTarJahrExistiertNicht>(); },
       [w] { Click(w->ButEnde); }},
      {"\"Beenden\" clicked after the missing tariff year: the window closed", [w] { return !w->isVisible(); }, [] {}},
  };
  EXPECT_EQ(RunSteps(steps), "");
  EXPECT_TRUE(boxes_.boxes.empty());
}

}  // namespace
