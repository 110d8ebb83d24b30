/*
 * Routes the form's life-cycle hooks and window events to the QELFormHandler made in the
 * constructor, and rescales the form when its monitor's pixels per inch differ from the form's
 * own. AfterReadState records the designed width, height and PPI before any scaling. HandleCreated
 * later derives the form's size from those values.
 */
#include "forms/TQELPUrForm.h"

#include "platform/qt/geometry.h"
#include "platform/qt/message_box.h"

using platform::qt::TForm;

TQELPUrForm::TQELPUrForm(platform::qt::TComponent* AOwner) : TForm(AOwner) {
  QELFormHandler = new TQELFormHandler(this);
  QELFormHandler->SetName(u"QELFormHandler");
}

// Without a known monitor the form's own PPI is returned, so the callers see no difference and
// skip scaling.
int TQELPUrForm::MonitorPPI() const {
  const std::optional<platform::qt::TMonitor> monitor = Monitor();
  return monitor ? monitor->PixelsPerInch : PixelsPerInch();
}

void TQELPUrForm::AfterReadState() {
  // Recorded before ScaleForPPI runs, so these stay the unscaled design values that HandleCreated
  // multiplies.
  FDesignWidth = Width();
  FDesignHeight = Height();
  FDesignPPI = PixelsPerInch();
  if (Scaled() && MonitorPPI() != PixelsPerInch()) ScaleForPPI(MonitorPPI());
  QELFormHandler->AfterReadState();
}

void TQELPUrForm::HandleCreated() {
  QELFormHandler->HandleCreated();
  const int monitor_ppi = MonitorPPI();
  if (!Scaled() || monitor_ppi == PixelsPerInch()) return;
  try {
    ScaleForPPI(monitor_ppi);
    // Sized from the design rather than the current size: a 400x300 design at 96 PPI on a 144 PPI
    // monitor gives MulDiv(400,144,96)=600 by 450.
    SetBounds(Left(), Top(), platform::qt::MulDiv(FDesignWidth, monitor_ppi, FDesignPPI),
              platform::qt::MulDiv(FDesignHeight, monitor_ppi, FDesignPPI));
    TQELFormHandler::CalcDlgWindowSizes(this);
  } catch (...) {
    // The form stays as it is.
  }
}

void TQELPUrForm::AfterConstruction() { QELFormHandler->AfterConstruction(); }

void TQELPUrForm::WndProc(platform::qt::TWindowMessage& Message) {
  if (Message.Msg() != platform::qt::kWmMdiActivate) {
    TForm::WndProc(Message);
    return;
  }
  const intptr_t self = static_cast<intptr_t>(platform::qt::HandleOf(this));
  // The lParam of MDI activation is compared with this form's own handle, so only this child's
  // activation of itself counts.
  const bool resize_twice =
      FormStyle() == platform::qt::fsMDIChild && Message.LParam() == self && WindowState() == platform::qt::wsMaximized;
  // Leaving the maximised state before the handler runs and restoring it afterwards makes the
  // child get its size twice.
  if (resize_twice) SetWindowState(platform::qt::wsNormal);
  QELFormHandler->HandleMDIActivate(Message.WParam(), Message.LParam());
  if (resize_twice) SetWindowState(platform::qt::wsMaximized);
}

void TQELPUrForm::SysCommand(uint32_t Id) { QELFormHandler->HandleSysCommand(Id); }

void TQELPUrForm::BoundsChanged() { QELFormHandler->HandleSizePosChanged(); }

void TQELPUrForm::DpiChanged(int OldPPI, int NewPPI) {
  // The handler rescales first, then the base class does its own DPI handling.
  if (Scaled() && OldPPI != NewPPI) QELFormHandler->doScaleForLargeDPIAwarness(OldPPI, NewPPI, true);
  TForm::DpiChanged(OldPPI, NewPPI);
}
