/*
 * Builds and drives the single patch progress window, which all the static report operations share
 * through g_window. Each report goes through Report: it fetches or creates the window with
 * getInstance, applies one bar change and pumps messages. A close by the user only sets FClosed;
 * the next getInstance then abandons that window and builds a new one. The bars are nested, so
 * setting or advancing a level resets each lower level to maximum 1, position 1.
 * cPatchProgressWindowSink installs itself as the progress sink when it is constructed and puts
 * the previous sink back when it is destroyed.
 */
#include "patcher/progress/TFrmPatchProgress.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPointer>

#include "forms/TQELImportHandler.h"
#include "platform/qt/application.h"
#include "platform/ui_hooks.h"

namespace {

// The fixed client area; the labels and bars are placed at absolute offsets inside it.
constexpr int kClientWidth = 379;
constexpr int kClientHeight = 76;

// The one window of the process (the run is on the caller's thread).
QPointer<TFrmPatchProgress> g_window;

// Frees a window nobody uses any more: deleteLater, carried out at once
// where Qt allows it (else when the caller's loop next runs).
void Abandon(QPointer<TFrmPatchProgress>& window) {
  // g_window is cleared before the deletion is posted, so a later getInstance builds a new window
  // instead of reaching the dying one.
  QPointer<TFrmPatchProgress> old = window;
  window = nullptr;
  if (old == nullptr) return;
  old->hide();
  old->deleteLater();
  // Flushes only this object's deferred deletion; where Qt does not carry it out at this point,
  // the object goes when the caller's loop next runs.
  QCoreApplication::sendPostedEvents(old, QEvent::DeferredDelete);
}

QLabel* NewLabel(QWidget* parent, const char* name, const char16_t* caption, int top) {
  auto* label = new QLabel(QString::fromUtf16(caption), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(8, top);
  label->adjustSize();
  return label;
}

TQELImportHandler* NewBar(TFrmPatchProgress* form, const char* name, int top, int32_t showModFactor) {
  auto* bar = new TQELImportHandler(form, form);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setGeometry(72, top, 300, 9);
  bar->setTextVisible(false);
  bar->SetShowModFactor(showModFactor);
  bar->SetMax(1);
  return bar;
}

// Runs a step on the window of the moment (created when needed), then
// pumps the caller's messages. The window is never freed while a step runs:
// a close only hides it.
template <typename Step>
void Report(Step&& step) {
  // getInstance answers nullptr when there is no display; the step is then skipped, but messages
  // are still pumped.
  if (TFrmPatchProgress* window = TFrmPatchProgress::getInstance()) {
    // The step gets a QPointer, so a window deleted during the step reads as null instead of
    // dangling.
    QPointer<TFrmPatchProgress> guard(window);
    step(guard);
  }
  platform::ProcessMessages();
}

// Maximum 1, position 1 for each bar, as long as the window lives.
void ResetBars(QPointer<TFrmPatchProgress>& window, std::initializer_list<TQELImportHandler* TFrmPatchProgress::*> bars) {
  // The window is checked again before each bar, so the guard stops the loop from touching a
  // window deleted after an earlier bar.
  for (auto bar : bars)
    if (window != nullptr) (window->*bar)->SetMaxPosOne(1);
}

}  // namespace

TFrmPatchProgress::TFrmPatchProgress() : TForm(nullptr) {
  SetFormStyle(platform::qt::fsStayOnTop);
  SetBorderStyle(platform::qt::bsToolWindow);
  SetCaption(u"Patchprogress");
  // Centred on the main form when one exists, else on the screen.
  SetPosition(MainForm() != nullptr ? platform::qt::poMainFormCenter : platform::qt::poScreenCenter);
  QFont font(QStringLiteral("Segoe UI"));
  font.setPixelSize(11);
  setFont(font);
  setFixedSize(kClientWidth, kClientHeight);

  Label1 = NewLabel(this, "Label1", u"Patches", 8);
  Label2 = NewLabel(this, "Label2", u"Directories", 24);
  Label3 = NewLabel(this, "Label3", u"Files", 40);
  Label4 = NewLabel(this, "Label4", u"Records", 56);
  ImpPatches = NewBar(this, "ImpPatches", 11, 0);
  ImpDirs = NewBar(this, "ImpDirs", 27, 0);
  ImpFiles = NewBar(this, "ImpFiles", 43, 0);
  ImpRecords = NewBar(this, "ImpRecords", 59, 25);

  // Closed by the user: hidden, and replaced at the next report.
  OnClose = [this](platform::qt::TForm*, platform::qt::TCloseAction& action) {
    // caHide keeps the object alive; FClosed tells getInstance to abandon it at the next report.
    action = platform::qt::caHide;
    FClosed = true;
  };
}

TFrmPatchProgress::~TFrmPatchProgress() = default;

TFrmPatchProgress* TFrmPatchProgress::current() { return g_window.data(); }

TFrmPatchProgress* TFrmPatchProgress::getInstance() {
  // A window closed by the user is freed here, before the new one is made.
  if (g_window != nullptr && g_window->FClosed) Abandon(g_window);
  if (g_window == nullptr) {
    // When no QApplication can exist, every report only pumps messages.
    if (platform::qt::EnsureApplication() == nullptr) return nullptr;  // no display: no window
    g_window = platform::qt::CreateForm<TFrmPatchProgress>();
    g_window->show();
  }
  return g_window.data();
}

void TFrmPatchProgress::done() { Abandon(g_window); }

void TFrmPatchProgress::initPatches(int32_t count) {
  // For example, initPatches(5) sets ImpPatches to maximum 5, position 1, and sets directories,
  // files and records each to maximum 1, position 1.
  Report([&](QPointer<TFrmPatchProgress>& w) {
    w->ImpPatches->SetMaxPosOne(count);
    ResetBars(w, {&TFrmPatchProgress::ImpDirs, &TFrmPatchProgress::ImpFiles, &TFrmPatchProgress::ImpRecords});
  });
}

void TFrmPatchProgress::incPatches() {
  Report([&](QPointer<TFrmPatchProgress>& w) {
    w->ImpPatches->IncPosition();
    ResetBars(w, {&TFrmPatchProgress::ImpDirs, &TFrmPatchProgress::ImpFiles, &TFrmPatchProgress::ImpRecords});
  });
}

void TFrmPatchProgress::initDirs(int32_t count) {
  Report([&](QPointer<TFrmPatchProgress>& w) {
    w->ImpDirs->SetMaxPosOne(count);
    ResetBars(w, {&TFrmPatchProgress::ImpFiles, &TFrmPatchProgress::ImpRecords});
  });
}

void TFrmPatchProgress::incDirs() {
  // Moving to the next directory restarts files and records, while the patch bar keeps its
  // position.
  Report([&](QPointer<TFrmPatchProgress>& w) {
    w->ImpDirs->IncPosition();
    ResetBars(w, {&TFrmPatchProgress::ImpFiles, &TFrmPatchProgress::ImpRecords});
  });
}

void TFrmPatchProgress::initFiles(int32_t count) {
  // Setting a file count resets only the record bar below it.
  Report([&](QPointer<TFrmPatchProgress>& w) {
    w->ImpFiles->SetMaxPosOne(count);
    ResetBars(w, {&TFrmPatchProgress::ImpRecords});
  });
}

void TFrmPatchProgress::incFiles() {
  Report([&](QPointer<TFrmPatchProgress>& w) {
    w->ImpFiles->IncPosition();
    ResetBars(w, {&TFrmPatchProgress::ImpRecords});
  });
}

void TFrmPatchProgress::initRecords(int32_t count) {
  // Records are the lowest level, so nothing below them is reset.
  Report([&](QPointer<TFrmPatchProgress>& w) { w->ImpRecords->SetMaxPosOne(count); });
}

void TFrmPatchProgress::incRecord() {
  Report([&](QPointer<TFrmPatchProgress>& w) { w->ImpRecords->IncPosition(); });
}

// SetSink answers the sink it replaces, which is kept in FPrevious; sinks must be destroyed in the
// reverse order of their creation for each one to restore the right predecessor.
cPatchProgressWindowSink::cPatchProgressWindowSink() : FPrevious(PatchProgress::SetSink(this)) {}

cPatchProgressWindowSink::~cPatchProgressWindowSink() { PatchProgress::SetSink(FPrevious); }
