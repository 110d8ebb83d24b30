// The progress window of the action queue (unit DlgProgress): a tool window
// "Installer..." with a client area of 280 by 34 pixels (at 96 pixels per
// inch) holding one progress bar, ProgressBar1, at 8,8 of 265 by 17. Font
// "Segoe UI" of 12 pixels, the toolkit's button-face colour.
//
// It is owned by the installer's window (QELSetupUseWndHnd) when that is a
// window of this process's toolkit, and shown centred over it; otherwise
// over the application's main form, else the screen. Owned as Windows owns
// windows: it stays above the installer's window (its transient parent), but
// is no child widget of it, so the installer's window going away during a
// run never deletes it under the run. It has no button: the run it shows
// cannot be interrupted.
#pragma once

#include <QPointer>
#include <memory>

#include "installer/actions/cSetupActions.h"
#include "platform/qt/form.h"

class QProgressBar;

namespace tarnwick {

class TFrmProgress : public platform::qt::TForm, public ISetupProgressView {
 public:
  // ownerWindow: the window it belongs to (nullptr: none).
  explicit TFrmProgress(QWidget* ownerWindow);

  // The window for a run of the queue: nullptr when no window can be shown
  // in this process (EnsureInstallerUi).
  static std::unique_ptr<TFrmProgress> CreateForRun();

  void SetMax(int32_t max) override;
  void SetPosition(int32_t position) override;
  void Show() override;

  // The installer's window it belongs to (nullptr: none, or gone).
  QWidget* OwnerWindow() const;

  QProgressBar* ProgressBar1 = nullptr;

 private:
  QPointer<QWidget> FOwnerWindow;
};

}  // namespace tarnwick
