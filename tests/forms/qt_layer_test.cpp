// The platform's Qt layer: application hooks, box handler, pump, timers,
// guard, close protocol, window messages, components, monitors, ScaleBy.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/logging/cScribo.h"
#include "core/logging/cScriboTimer.h"
#include "forms/DpiHelpers.h"
#include "forms/TIniLinkWidget.h"
#include "platform/clock.h"
#include "platform/qt/application.h"
#include "platform/qt/component.h"
#include "platform/qt/form.h"
#include "platform/qt/guard.h"
#include "platform/qt/message_box.h"
#include "platform/qt/scale_by.h"
#include "platform/qt/screens.h"
#include "platform/qt/system_menu.h"
#include "platform/qt/timer_host.h"
#include "platform/qt/window_message.h"
#include "platform/ui_hooks.h"
#include "tests/forms/support/forms_test_support.h"
#include "tests/testsupport/message_box_recorder.h"

using namespace platform::qt;
using BoxRecorder = qeltest::ScopedMessageBoxRecorder;

namespace {

// Runs a command and answers its standard output.
std::string RunCommand(const std::string& command) {
  // Output is collected in 512-byte chunks until fread returns zero at the end of the stream; if
  // popen fails the result is an empty string, which makes the callers' comparisons fail.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  pclose(pipe);
  return out;
}

}  // namespace

TEST(QtApplication, TheSuitesApplicationIsReusedAndTheModuleHooksAreRegistered) {
  // The suite already made its QApplication, so EnsureApplication returns that one and
  // ApplicationCreatedHere stays false.
  EXPECT_EQ(EnsureApplication(), qApp);
  EXPECT_TRUE(ApplicationHooksRegistered());
  EXPECT_FALSE(ApplicationCreatedHere());
  EXPECT_NE(platform::GetEventLoopTimers(), nullptr);
  // The event-loop timer service and the host that cScribo timers use are the same object.
  EXPECT_EQ(platform::GetEventLoopTimers(), ScriboTimerHost());  // the mail filter's timer runs on the loop
}

// The helper program starts without a QApplication: the layer makes one,
// and its hooks go before it; a QApplication of the program itself takes
// the module's hooks with it when it is deleted.
TEST(QtApplication, HooksAreRemovedBeforeTheApplicationGoes) {
  // Runs a separate helper program on the offscreen platform, once letting the layer create the
  // application and once using the program's own; stderr is discarded and the single stdout line
  // is compared. Both runs must end with hooks, timers and application gone and the box handler
  // back on stderr.
  const std::string helper = std::string(QEL_TEST_HELPER_DIR) + "/forms_app_lifecycle";
  EXPECT_EQ(RunCommand("QT_QPA_PLATFORM=offscreen " + helper + " created 2>/dev/null"),
            "app-made=1 hooks=1 timers=1 | released hooks=0 timers=0 app=0 box=stderr\n");
  EXPECT_EQ(RunCommand("QT_QPA_PLATFORM=offscreen " + helper + " reused 2>/dev/null"),
            "app-made=0 hooks=1 timers=1 | deleted hooks=0 timers=0 app=0 box=stderr\n");
}

TEST(QtMessageBoxHandler, HeadlessWritesToStderrAndAnswersTheDefault) {
  ASSERT_TRUE(IsHeadless());  // the offscreen platform: nobody could answer a box
  testing::internal::CaptureStderr();
  // kMbDefButton2 picks the second button of Yes/No, so the headless answer is No.
  const int answer = QtMessageBox(u"Weiter?", u"Frage", platform::kMbYesNo | platform::kMbDefButton2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, platform::kIdNo);
  EXPECT_EQ(err, "menu_forms_tests: Frage: Weiter?\n");  // the program, caption and text
}

// With a screen, the box is a QMessageBox owned by the named window.
TEST(QtMessageBoxHandler, ShowsAModalBoxOwnedByTheWindowAndAnswersTheButton) {
  // 0 forces the screen case so the handler builds a real QMessageBox; the call with -1 after the
  // box undoes that for later tests.
  SetHeadlessForTesting(0);
  QWidget owner;
  formstest::ShowAndWait(&owner);
  QString seen_title;
  QString seen_text;
  QWidget* seen_parent = nullptr;
  QMessageBox::Icon seen_icon = QMessageBox::NoIcon;
  bool default_is_no = false;
  // The box runs its own modal loop, so this timer fires inside it, inspects the active modal
  // widget and clicks No to end it.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen_title = box->windowTitle();
    seen_text = box->text();
    seen_parent = box->parentWidget();
    seen_icon = box->icon();
    default_is_no = box->defaultButton() == box->button(QMessageBox::No);
    box->button(QMessageBox::No)->click();
  });
  // HandleOf turns the widget into a handle; the handler maps it back to the owner widget, which
  // becomes the box's parent.
  const int answer = platform::MessageBox(HandleOf(&owner), u"Datei löschen?", u"Frage",
                                          platform::kMbYesNo | platform::kMbIconQuestion | platform::kMbDefButton2);
  SetHeadlessForTesting(-1);
  EXPECT_EQ(answer, platform::kIdNo);
  EXPECT_EQ(seen_title, QStringLiteral("Frage"));
  EXPECT_EQ(seen_text, QStringLiteral("Datei löschen?"));
  EXPECT_EQ(seen_parent, &owner);
  EXPECT_EQ(seen_icon, QMessageBox::Question);
  EXPECT_TRUE(default_is_no);
  EXPECT_EQ(WidgetOfHandle(HandleOf(&owner)), &owner);
  // WidgetOfHandle resolves only handles of live widgets; any other number gives null.
  EXPECT_EQ(WidgetOfHandle(12345), nullptr);  // not a live widget
}

TEST(QtMessageBoxHandler, ABoxFromAnotherThreadIsAnsweredWithoutAWindow) {
  SetHeadlessForTesting(0);
  int answer = 0;
  testing::internal::CaptureStderr();
  // Even with the screen case forced, a box asked from a non-GUI thread is not shown: it goes to
  // stderr and is answered with the first button, Retry.
  std::thread worker([&] { answer = QtMessageBox(u"Sperre", u"Engine", platform::kMbRetryCancel); });
  worker.join();
  const std::string err = testing::internal::GetCapturedStderr();
  SetHeadlessForTesting(-1);
  EXPECT_EQ(answer, platform::kIdRetry);
  EXPECT_EQ(err, "menu_forms_tests: Engine: Sperre\n");
}

TEST(QtModal, ShowModalEndsWithTheModalResultOrCancelWhenClosed) {
  TForm form;
  // The single-shot timer fires inside ShowModal's loop; setting the modal result ends that loop
  // and hides the form.
  QTimer::singleShot(0, [&] { form.SetModalResult(mrOk); });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_FALSE(form.isVisible());
  // A close without a modal result makes ShowModal return mrCancel.
  QTimer::singleShot(0, [&] { form.Close(); });
  EXPECT_EQ(form.ShowModal(), mrCancel);
  // A close query that says no keeps the modal form open.
  int asked = 0;
  // The query refuses on its first call and allows from the second; the 10 ms timer checks that
  // the refused close left the form shown, then closes again.
  form.OnCloseQuery = [&](TForm*, bool& can_close) { can_close = ++asked > 1; };
  QTimer::singleShot(0, [&] { form.Close(); });
  QTimer::singleShot(10, [&] {
    EXPECT_TRUE(form.isVisible());
    form.Close();
  });
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_EQ(asked, 2);
}

TEST(QtPump, AClosePostedBeforeProcessMessagesIsHandledInsideIt) {
  auto* form = new TForm();
  formstest::ShowAndWait(form);
  int closes = 0;
  form->OnClose = [&](TForm*, TCloseAction& action) {
    ++closes;
    action = caHide;
  };
  // The posted close waits in the queue: the form stays visible and OnClose is not called until
  // ProcessMessages delivers it.
  PostWindowMessage(form, kWmClose);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(closes, 0);
  platform::ProcessMessages();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(form->isVisible());
  delete form;
}

TEST(QtGuard, AThrowingHandlerGivesOneErrorBoxAndNeverReachesQt) {
  BoxRecorder boxes;
  SetApplicationTitle(u"Folio");
  auto* form = new TForm();
  formstest::ShowAndWait(form);
  // The guard catches the exception inside close(), shows it once as an error box captioned with
  // the application title, and close() returns false.
  form->OnClose = [](TForm*, TCloseAction&) { throw std::runtime_error("kaputt"); };
  EXPECT_FALSE(form->close());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, u"kaputt");
  EXPECT_EQ(boxes.boxes[0].caption, u"Folio");
  EXPECT_EQ(boxes.boxes[0].flags, platform::kMbOk | platform::kMbIconError);
  EXPECT_TRUE(form->isVisible());  // the failed close keeps the form

  // A posted message whose handler raises, run from the loop.
  form->OnClose = nullptr;
  // A thrown int carries no message, so the box shows a fixed text instead.
  form->OnCloseQuery = [](TForm*, bool&) { throw 42; };
  PostWindowMessage(form, kWmClose);
  platform::ProcessMessages();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, u"Unbekannte Exception");
  EXPECT_TRUE(form->isVisible());
  // The title is cleared so later boxes do not take "Folio" as their caption.
  SetApplicationTitle(u"");
  delete form;
}

TEST(QtTimerHost, AScriboTimerTicksOnTheLoopWithoutLogCallsAndNeverAfterItStops) {
  ASSERT_NE(ScriboTimerHost(), nullptr);
  cScriboModuleInfo info;
  info.ModuleFile = u"/nonexistent/forms_timer_probe";
  info.ProgramFile = info.ModuleFile;
  cScribo root(info);
  int ticks = 0;
  // The callback only counts ticks; it runs on the event loop through the timer host, without any
  // log call.
  cScriboTimer timer(&root, [&] { ++ticks; });
  timer.SetInterval(50);
  timer.SetEnabled(true);
  // Waits up to 5000 ms for two ticks at the 50 ms interval.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 5000));
  timer.SetEnabled(false);
  const int stopped_at = ticks;
  QTest::qWait(200);  // four periods of an event loop that keeps running
  EXPECT_EQ(ticks, stopped_at);
}

TEST(QtTimerHost, ATimerStoppedFromItsOwnTickNeverTicksAgain) {
  QtTimerHost host;
  int ticks = 0;
  uint64_t id = 0;
  // id is captured by reference and is set before the first tick can run, so the callback can stop
  // its own timer.
  id = host.StartTimer(5, [&] {
    ++ticks;
    host.StopTimer(id);
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(ticks, 1);
  // Stopping from inside the tick takes the timer out of the host's running set.
  EXPECT_EQ(host.RunningCount(), 0u);
  host.StopTimer(999);  // unknown: ignored
}

TEST(QtClose, OwnHandlerFirstThenHooksInOrderAddedAndRemovedInAnyOrder) {
  auto* form = new TForm();
  formstest::ShowAndWait(form);
  std::string calls;
  bool own_answer = true;
  // The form's own OnCloseQuery runs before any hook; hooks run in the order they were added and
  // the first that returns false ends the query.
  form->OnCloseQuery = [&](TForm*, bool& can_close) {
    calls += "own ";
    can_close = own_answer;
  };
  // Each hook's comma expression appends its letter and then yields its answer; AddCloseQueryHook
  // returns the id used to remove it.
  const int a = form->AddCloseQueryHook([&](TForm*) { return calls += "a ", true; });
  const int b = form->AddCloseQueryHook([&](TForm*) { return calls += "b ", false; });
  const int c = form->AddCloseQueryHook([&](TForm*) { return calls += "c ", true; });
  EXPECT_FALSE(form->CloseQuery());
  EXPECT_EQ(calls, "own a b ");  // b says no: c is not asked
  // Removing by id succeeds once; a second removal of the same id returns false.
  EXPECT_TRUE(form->RemoveCloseQueryHook(b));
  EXPECT_FALSE(form->RemoveCloseQueryHook(b));
  calls.clear();
  EXPECT_TRUE(form->CloseQuery());
  EXPECT_EQ(calls, "own a c ");
  // Removed in another order than added: the others stay.
  EXPECT_TRUE(form->RemoveCloseQueryHook(a));
  EXPECT_EQ(form->CloseQueryHookCount(), 1);
  own_answer = false;
  calls.clear();
  // close() goes through the close query, so the refusing own handler keeps the form visible
  // without asking the remaining hook c.
  EXPECT_FALSE(form->close());
  EXPECT_EQ(calls, "own ");  // the form's own handler keeps it open before any hook
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->RemoveCloseQueryHook(c));
  delete form;
}

TEST(QtClose, TheCloseActionDecides) {
  struct Case {
    TCloseAction action;
    bool visible_after;
    bool freed;
    bool minimised;
  };
  // Each case replaces the action in OnClose; the default handed in is caHide for a normal form.
  const Case cases[] = {
      {caNone, true, false, false},
      {caHide, false, false, false},
      {caFree, false, true, false},
      {caMinimize, true, false, true},
  };
  for (const Case& c : cases) {
    auto* form = new TForm();
    formstest::ShowAndWait(form);
    // The reference turns null when the form is freed, which tells whether caFree deleted it.
    TComponentRef<TForm> ref(form);
    TCloseAction seen_default = caNone;
    form->OnClose = [&](TForm*, TCloseAction& action) {
      seen_default = action;
      action = c.action;
    };
    form->Close();
    EXPECT_EQ(seen_default, caHide) << c.action;
    // Sending the posted DeferredDelete events runs any pending deletion before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ref.Get() == nullptr, c.freed) << c.action;
    if (TForm* live = ref.Get()) {
      EXPECT_EQ(live->isVisible(), c.visible_after) << c.action;
      EXPECT_EQ(live->WindowState() == wsMinimized, c.minimised) << c.action;
      delete live;
    }
  }
  // An MDI child's default action is to minimise.
  auto* child = new TForm();
  child->SetFormStyle(fsMDIChild);
  formstest::ShowAndWait(child);
  TCloseAction seen = caNone;
  // The handler only records the default and leaves it in place, so minimising is what happens.
  child->OnClose = [&](TForm*, TCloseAction& action) { seen = action; };
  child->Close();
  EXPECT_EQ(seen, caMinimize);
  delete child;
}

TEST(QtWindowMessages, SentSynchronouslyWithAResultPostedThroughTheQueue) {
  struct Receiver : TForm {
    std::vector<uint32_t> got;
    // For kWmIniSave the result is WParam plus LParam, 40 + 2 = 42, which SendWindowMessage
    // returns.
    void WndProc(TWindowMessage& m) override {
      got.push_back(m.Msg());
      if (m.Msg() == kWmIniSave) m.SetResult(m.WParam() + m.LParam());
      TForm::WndProc(m);
    }
  };
  Receiver r;
  EXPECT_EQ(SendWindowMessage(&r, kWmIniSave, 40, 2), 42);
  // Posted messages are queued: only the sent one is recorded until ProcessMessages delivers both,
  // in posting order.
  PostWindowMessage(&r, kWmTabChange, 3, 0);
  PostWindowMessage(&r, kWmMdiActivate, 0, 0);
  EXPECT_EQ(r.got, (std::vector<uint32_t>{kWmIniSave}));
  platform::ProcessMessages();
  EXPECT_EQ(r.got, (std::vector<uint32_t>{kWmIniSave, kWmTabChange, kWmMdiActivate}));
  // A null target gives 0.
  EXPECT_EQ(SendWindowMessage(nullptr, kWmIniLoad), 0);
  // A plain QObject ignores the message.
  QObject plain;
  EXPECT_EQ(SendWindowMessage(&plain, kWmIniLoad, 1, 1), 0);
}

TEST(QtWindowMessages, IniLinksAndPageControlsSpeakThroughThem) {
  struct Receiver : TForm {
    std::vector<std::pair<uint32_t, intptr_t>> got;
    // This receiver records message and WParam without passing them on to TForm::WndProc.
    void WndProc(TWindowMessage& m) override { got.push_back({m.Msg(), m.WParam()}); }
  };
  Receiver r;
  // The adapter forwards the link's load, save and release to r as window messages.
  TIniLinkWidget adapter(&r);
  {
    TIniFileLink link;
    link.AddCtrl(&adapter);
    // LoadAll and SaveAll each reach the receiver at once; the link leaving the block sends
    // kWmIniGone.
    link.LoadAll();
    link.SaveAll();
  }  // the link goes: 2051
  // PostTabChange posts kWmTabChange with the page index as WParam; it arrives only after
  // ProcessMessages.
  PostTabChange(&r, 4);
  platform::ProcessMessages();
  EXPECT_EQ(r.got, (std::vector<std::pair<uint32_t, intptr_t>>{
                       {kWmIniLoad, 0}, {kWmIniSave, 0}, {kWmIniGone, 0}, {kWmTabChange, 4}}));
}

TEST(QtGuard, GuardedSignalsShowTheirExceptions) {
  BoxRecorder boxes;
  QPushButton button;
  std::vector<bool> runs;
  // GuardedConnect wraps the slot so that its exception becomes an error box instead of passing
  // through Qt's signal dispatch.
  GuardedConnect(&button, &QPushButton::clicked, &button, [&](bool checked) {
    runs.push_back(checked);
    throw std::runtime_error("click failed");
  });
  GuardedConnect(&button, &QPushButton::pressed, &button, [&] { throw std::runtime_error("press failed"); });
  button.click();  // pressed, released, clicked(false)
  EXPECT_EQ(runs, std::vector<bool>{false});
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, u"press failed");
  // The boxes come in signal order: pressed before clicked.
  EXPECT_EQ(boxes.boxes[1].text, u"click failed");
}

TEST(QtSystemMenu, EntriesInsertedAtTheTopAndChosenAsSystemCommands) {
  struct Receiver : TForm {
    std::vector<uint32_t> commands;
    void SysCommand(uint32_t id) override { commands.push_back(id); }
  };
  Receiver form;
  TSystemMenu& menu = form.SystemMenu();
  // Each Insert at 0 puts its entry on top, so after three inserts the last inserted is first and
  // the entry inserted first ends at index 2.
  menu.Insert(0, {61536, u"Schließen", false});
  menu.Insert(0, TSystemMenuEntry::MakeSeparator());
  menu.Insert(0, {1001, u"ShortChars prüfen", false});
  ASSERT_EQ(menu.Count(), 3);
  EXPECT_EQ(menu.Entries()[0].Caption, u"ShortChars prüfen");
  EXPECT_TRUE(menu.Entries()[1].Separator);
  EXPECT_EQ(menu.IndexOfCommand(61536), 2);
  // Choose calls the form's SysCommand for a command in the menu and returns false for one it does
  // not hold.
  EXPECT_TRUE(menu.Choose(1001));
  EXPECT_FALSE(menu.Choose(4711));
  EXPECT_EQ(form.commands, (std::vector<uint32_t>{1001}));
  // Two removals at index 0 drop the 1001 entry and the separator, leaving one entry, so index 5
  // is out of range.
  EXPECT_TRUE(menu.Remove(0));
  EXPECT_TRUE(menu.Remove(0));
  EXPECT_FALSE(menu.Remove(5));
  EXPECT_EQ(menu.IndexOfCommand(1001), -1);
}

namespace {

// Probe logs its own destruction and each opRemove notice it receives, so the test can check the
// order of frees and notices.
struct Probe : TComponent {
  explicit Probe(TComponent* owner, std::string name, std::vector<std::string>* log) : TComponent(owner), name_(name), log_(log) {}
  ~Probe() override { log_->push_back("free " + name_); }
  void Notification(TComponent* c, TOperation op) override {
    if (op == opRemove && c != nullptr) log_->push_back(name_ + " told");
  }
  std::string name_;
  std::vector<std::string>* log_;
};

// A widget that is also a component, so it belongs to both the owner tree and the widget tree.
struct ButtonComponent : QPushButton, TComponent {
  ButtonComponent(TComponent* owner, QWidget* parent) : QPushButton(parent), TComponent(owner) {}
};

}  // namespace

TEST(QtComponents, OwnersFreeTheLastCreatedFirstAndTagsAreTypedWeakReferences) {
  std::vector<std::string> log;
  auto* root = new Probe(nullptr, "root", &log);
  auto* a = new Probe(root, "a", &log);
  auto* b = new Probe(root, "b", &log);
  new Probe(a, "a1", &log);
  ASSERT_EQ(root->ComponentCount(), 2);
  EXPECT_EQ(root->Components(1), b);
  EXPECT_EQ(a->Owner(), root);

  auto* watcher = new Probe(nullptr, "watcher", &log);
  // FreeNotification asks b to tell watcher when it is freed, which shows up as "watcher told".
  b->FreeNotification(watcher);
  watcher->SetTagObject(b);
  EXPECT_EQ(watcher->TagObject<Probe>(), b);
  EXPECT_EQ(watcher->TagObject<ButtonComponent>(), nullptr);  // typed: another class reads as none
  EXPECT_EQ(watcher->Tag(), 0);
  TComponentRef<Probe> ref(a);
  delete root;
  // root's destructor logs first, then its components go last-created first: b with its notice to
  // watcher, then a, which frees a1.
  EXPECT_EQ(log, (std::vector<std::string>{"free root", "free b", "watcher told", "free a", "free a1"}));
  EXPECT_EQ(watcher->TagObject<Probe>(), nullptr);  // b is gone
  EXPECT_EQ(ref.Get(), nullptr);
  // Tag read 0 above while a tag object was set; SetTag stores a plain number that Tag returns.
  watcher->SetTag(7);
  EXPECT_EQ(watcher->Tag(), 7);
  EXPECT_EQ(watcher->ClassName(), u"Probe");
  delete watcher;
}

TEST(QtComponents, TheWidgetTreeAndTheOwnerTreeAreApart) {
  auto* owner_form = new TForm();
  QWidget parent;
  // Owned by the form, shown inside another widget.
  auto* button = new ButtonComponent(owner_form, &parent);
  EXPECT_EQ(button->Owner(), owner_form);
  EXPECT_EQ(button->parentWidget(), &parent);
  EXPECT_EQ(owner_form->ComponentCount(), 1);
  // The widget parent frees it first: it leaves the owner's list.
  delete button;
  EXPECT_EQ(owner_form->ComponentCount(), 0);
  // The owner frees it first: it leaves the widget tree.
  auto* second = new ButtonComponent(owner_form, &parent);
  TComponentRef<ButtonComponent> ref(second);
  // Freeing the owner deletes the button, which also takes it out of parent's children.
  delete owner_form;
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_TRUE(parent.findChildren<QPushButton*>().isEmpty());
}

TEST(QtScaleBy, ScalesSizeAndChildrenButAFixedControlRefuses) {
  QWidget panel;
  panel.resize(200, 100);
  auto* child = new QWidget(&panel);
  child->setGeometry(10, 20, 50, 30);
  auto* fixed = new QWidget(&panel);
  fixed->setGeometry(40, 40, 20, 10);
  fixed->setFixedSize(20, 10);
  // Scaling by 3/2: the panel goes from 200x100 to 300x150 and the child from (10,20,50,30) to
  // (15,30,75,45); the fixed-size child only moves, 40 * 3 / 2 = 60.
  EXPECT_TRUE(ScaleBy(&panel, 3, 2));
  EXPECT_EQ(panel.size(), QSize(300, 150));
  EXPECT_EQ(child->geometry(), QRect(15, 30, 75, 45));
  EXPECT_EQ(fixed->geometry(), QRect(60, 60, 20, 10));  // moved, its size kept

  QWidget solid;
  solid.setFixedSize(100, 40);
  // A widget with a fixed size refuses the scale and ScaleBy returns false; SetControlSize still
  // resizes it, to 133 = MulDiv(100, 100, 75) by 53 = MulDiv(40, 100, 75), and it stays fixed.
  EXPECT_FALSE(ScaleBy(&solid, 100, 75));
  EXPECT_EQ(solid.size(), QSize(100, 40));
  SetControlSize(&solid, 133, 53);
  EXPECT_EQ(solid.size(), QSize(133, 53));
  EXPECT_TRUE(IsFixedSize(&solid));
}

TEST(QtMonitors, FakeMonitorsAndTheNearestOne) {
  // Two fake monitors replace the real ones for this scope; the first is primary at 96 ppi, the
  // second at 144.
  ScopedFakeMonitors monitors({{0, TRect{0, 0, 1920, 1080}, TRect{0, 0, 1920, 1040}, 96, true},
                               {0, TRect{1920, 0, 3200, 1024}, TRect{1920, 0, 3200, 984}, 144, false}});
  EXPECT_EQ(MonitorCount(), 2);
  // A rect from x 1800 to 2200 has 280 px on the second monitor and 120 on the first, so the
  // second wins; from 1700 it is 220 on the first against 180.
  EXPECT_EQ(MonitorFromRect(TRect::FromBounds(1800, 100, 400, 300))->MonitorNum, 1);  // more of it on the second
  EXPECT_EQ(MonitorFromRect(TRect::FromBounds(1700, 100, 400, 300))->MonitorNum, 0);
  EXPECT_EQ(MonitorFromRect(TRect::FromBounds(5000, 100, 10, 10))->MonitorNum, 1);  // off every monitor: the closest
  EXPECT_EQ(MonitorFromRect(TRect::FromBounds(-500, -500, 10, 10))->MonitorNum, 0);
  // The desktop rect is the union of both monitors' bounds.
  EXPECT_EQ(DesktopRect(), (TRect{0, 0, 3200, 1080}));
  EXPECT_EQ(ScreenPixelsPerInch(), 96);
  {
    // With no monitors, MonitorFromRect gives no answer and ScreenPixelsPerInch stays at 96.
    ScopedFakeMonitors none({});
    EXPECT_FALSE(MonitorFromRect(TRect::FromBounds(0, 0, 10, 10)).has_value());
    EXPECT_EQ(ScreenPixelsPerInch(), 96);
  }
  EXPECT_EQ(MonitorCount(), 2);
}

TEST(QtMonitors, QtScreensGiveDevicePixelsAndPpiFromTheRatio) {
  const std::vector<TMonitor> monitors = Monitors();
  ASSERT_FALSE(monitors.empty());
  EXPECT_TRUE(monitors.front().Primary);
  EXPECT_EQ(monitors.front().PixelsPerInch, 96);  // the offscreen screen has ratio 1
  EXPECT_FALSE(monitors.front().BoundsRect.IsEmpty());
}

// MulDiv multiplies, then divides, rounding halves away from zero: 900 * 96 / 144 = 600, 100 * 100
// / 75 = 133.33 to 133, 1.5 to 2 and -1.5 to -2; a zero divisor gives -1.
TEST(QtGeometry, MulDivRoundsHalvesAwayFromZero) {
  EXPECT_EQ(MulDiv(900, 96, 144), 600);
  EXPECT_EQ(MulDiv(100, 100, 75), 133);
  EXPECT_EQ(MulDiv(40, 100, 75), 53);
  EXPECT_EQ(MulDiv(3, 1, 2), 2);
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(MulDiv(5, 1, 0), -1);
}

// The record engine and its proxy never load Qt: no Qt library among their
// NEEDED entries.
TEST(QtLayering, EngineAndProxyHaveNoQtInTheirNeededEntries) {
  // readelf -d lists the dynamic section; each library must have NEEDED entries, and "Qt" must
  // appear nowhere in that output.
  for (const char* library : {QEL_ENGINE_LIBRARY, QEL_PROXY_LIBRARY}) {
    const std::string dynamic = RunCommand(std::string("readelf -d '") + library + "'");
    ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << library;
    EXPECT_EQ(dynamic.find("Qt"), std::string::npos) << library << "\n" << dynamic;
  }
}
