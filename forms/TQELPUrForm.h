// TQELPUrForm: the base form of the toolkit's windows. It carries a form
// handler (QELFormHandler) and calls it at each point of the form's life:
//
// 1. Creation (CreateForm<T>): when the form is scaled and its monitor has
//    another resolution than the form, the form is laid out for the
//    monitor (the platform's scaling at load); then the handler's
//    AfterReadState (scaleWindowSize); then HandleCreated (the handler:
//    system menu, size, close hook, stored position, DPI walk); when the
//    monitor's resolution now differs from the form's (the stored position
//    lies on another monitor), the form is laid out for it, its size set
//    again from the designed size and CalcDlgWindowSizes places it; last
//    AfterConstruction.
// 2. While it lives: every change of position or size calls
//    HandleSizePosChanged; MDI activation (0x222) calls HandleMDIActivate
//    (a maximised MDI child that is activated is told its size twice around
//    it); a new resolution calls doScaleForLargeDPIAwarness before the
//    platform's own handling; the system command 1001 runs the accelerator
//    check.
// 3. Closing: the handler's close hook (HandleClosing) saves the position.
#pragma once

#include "forms/TQELFormHandler.h"
#include "platform/qt/form.h"

class TQELPUrForm : public platform::qt::TForm {
 public:
  explicit TQELPUrForm(platform::qt::TComponent* AOwner = nullptr);

  TQELFormHandler* QELFormHandler;

  // The size the form was designed with, and the resolution of that design
  // (recorded when creation starts).
  int DesignWidth() const { return FDesignWidth; }
  int DesignHeight() const { return FDesignHeight; }
  int DesignPPI() const { return FDesignPPI; }

 protected:
  void AfterReadState() override;
  void HandleCreated() override;
  void AfterConstruction() override;
  void WndProc(platform::qt::TWindowMessage& Message) override;
  void SysCommand(uint32_t Id) override;
  void BoundsChanged() override;
  void DpiChanged(int OldPPI, int NewPPI) override;

 private:
  int MonitorPPI() const;

  int FDesignWidth = 0;
  int FDesignHeight = 0;
  int FDesignPPI = 96;
};
