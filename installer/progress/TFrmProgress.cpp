/*
 * Builds a fixed-size tool window holding one progress bar. At Show it centres itself over its
 * owner's top-level window and becomes a transient of it; without an owner, the form's own
 * positioning places it. CreateForRun needs the installer UI and finishes creation before the
 * queue calls SetMax, SetPosition and Show.
 */
#include "installer/progress/TFrmProgress.h"

#include <QFont>
#include <QProgressBar>
#include <QWidget>
#include <QWindow>

#include "installer/frame/InstallerWindow.h"
#include "platform/qt/message_box.h"

namespace tarnwick {

namespace {

constexpr int kClientWidth = 280;
constexpr int kClientHeight = 34;

}  // namespace

// The owner is reduced to its top-level window and held in a QPointer, so OwnerWindow and Show see
// nullptr once that window has been deleted.
TFrmProgress::TFrmProgress(QWidget* ownerWindow)
    : TForm(nullptr), FOwnerWindow(ownerWindow != nullptr ? ownerWindow->window() : nullptr) {
  SetBorderStyle(platform::qt::bsToolWindow);
  SetCaption(u"Installer...");
  QFont font(QStringLiteral("Segoe UI"));
  font.setPixelSize(12);
  setFont(font);
  setFixedSize(kClientWidth, kClientHeight);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setGeometry(8, 8, 265, 17);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setMinimum(0);
  if (FOwnerWindow == nullptr)
    TForm::SetPosition(MainForm() != nullptr ? platform::qt::poMainFormCenter : platform::qt::poScreenCenter);
}

std::unique_ptr<TFrmProgress> TFrmProgress::CreateForRun() {
  if (!EnsureInstallerUi()) return nullptr;
  QWidget* owner = platform::qt::WidgetOfHandle(InstallerWindow());
  auto form = std::make_unique<TFrmProgress>(owner);
  form->FinishCreation();
  return form;
}

void TFrmProgress::SetMax(int32_t max) { ProgressBar1->setMaximum(max); }

void TFrmProgress::SetPosition(int32_t position) { ProgressBar1->setValue(position); }

void TFrmProgress::Show() {
  if (FOwnerWindow != nullptr) {
    const QRect owner = FOwnerWindow->frameGeometry();
    move(owner.x() + (owner.width() - width()) / 2, owner.y() + (owner.height() - height()) / 2);
    // Above the owner, as an owned window; only an owner that has a window
    // of the platform can be named.
    if (QWindow* ownerWindow = FOwnerWindow->windowHandle()) {
      // create() gives this form a platform window first, because windowHandle() is null until one
      // exists.
      create();
      windowHandle()->setTransientParent(ownerWindow);
    }
  }
  show();
}

QWidget* TFrmProgress::OwnerWindow() const { return FOwnerWindow.data(); }

}  // namespace tarnwick
