// TForm: a top-level window with the platform form's protocol, on QWidget.
//
// What Qt lacks and the form code relies on:
//
// Construction. A form is built in code (its constructor creates the
// controls, where the platform read them from a resource), then
// CreateForm<T>(...) runs the steps the platform runs after reading:
// AfterReadState, Loaded, HandleCreated, AfterConstruction, in this order.
// Descendants override them; a constructor must not rely on them.
//
// Geometry. Left and Top are the position of the window's frame (Qt's pos()),
// Width and Height its size without the window manager's frame (Qt's
// size()): the frame's size is known only once the window is shown, so an
// outer size would not read back the same. All in device pixels: Qt's
// logical pixels times the window's device pixel ratio (1 on ordinary
// screens and under the offscreen platform; see screens.h).
//
// Pixels per inch. PixelsPerInch is the resolution the form is laid out
// for. Qt already draws a form at its screen's ratio, so a new form starts
// at 96 times that ratio (96 on ordinary screens, the monitor's own value on
// a real high-DPI screen), and a move to a screen of another ratio changes
// it by Qt's own scaling (DpiChanged tells the form, which records it).
// ScaleForPPI lays the controls out for another resolution by hand
// (ScaleBy): the toolkit uses it where a monitor reports a resolution that
// Qt's ratio does not give (fake monitors in tests).
//
// Close protocol. Close() (or the window's close box, or a posted kWmClose)
// asks CloseQuery: the form's own OnCloseQuery first, then every close-query
// hook in the order added; the first that answers false keeps the form
// open. Hooks are added and removed in any order by id (a progress bar adds
// one while it works and removes exactly its own). Then DoClose calls
// OnClose with the default action (caHide; caMinimize for an MDI child),
// and the action decides: caNone keeps the form, caHide hides it, caFree
// hides and deletes it (later, from the event loop), caMinimize minimises
// it. An exception in a handler is shown by the guard and keeps the form
// open.
//
// Window messages (window_message.h) arrive at WndProc; kWmClose closes,
// kWmSysCommand runs SysCommand. Every handler dispatch runs in the guard.
#pragma once

#include <QWidget>

class QEventLoop;
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/component.h"
#include "platform/qt/geometry.h"
#include "platform/qt/screens.h"
#include "platform/qt/system_menu.h"
#include "platform/qt/window_message.h"

namespace platform::qt {

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };

// Modal results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

class TForm : public QWidget, public TComponent {
 public:
  using TCloseQueryEvent = std::function<void(TForm* Sender, bool& CanClose)>;
  using TCloseEvent = std::function<void(TForm* Sender, TCloseAction& Action)>;
  using TCloseQueryHook = std::function<bool(TForm* Sender)>;

  explicit TForm(TComponent* AOwner = nullptr);
  ~TForm() override;

  // The construction steps after the constructor; run once by CreateForm.
  void FinishCreation();
  bool Constructed() const { return FConstructed; }

  std::u16string Caption() const;
  void SetCaption(const std::u16string& Caption);

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  void SetLeft(int Value) { SetBounds(Value, Top(), Width(), Height()); }
  void SetTop(int Value) { SetBounds(Left(), Value, Width(), Height()); }
  void SetWidth(int Value) { SetBounds(Left(), Top(), Value, Height()); }
  void SetHeight(int Value) { SetBounds(Left(), Top(), Width(), Value); }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return TRect::FromBounds(Left(), Top(), Width(), Height()); }

  TWindowState WindowState() const;
  void SetWindowState(TWindowState State);
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  // Sets the window flags; call it before the form is shown.
  void SetBorderStyle(TFormBorderStyle Style);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Position) { FPosition = Position; }
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Style) { FFormStyle = Style; }
  TDefaultMonitor DefaultMonitor() const { return FDefaultMonitor; }
  void SetDefaultMonitor(TDefaultMonitor Monitor) { FDefaultMonitor = Monitor; }

  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
  // Scales the controls and the size by NewPPI / PixelsPerInch (ScaleBy,
  // also for a form of fixed size), then records NewPPI.
  void ScaleForPPI(int NewPPI);
  bool Scaled() const { return FScaled; }
  void SetScaled(bool Value) { FScaled = Value; }
  // The monitor the form lies on (the nearest to its rectangle); nothing
  // when the system reports no monitor.
  std::optional<TMonitor> Monitor() const;

  // MDI, as a model (no form of the system is an MDI form): a child names
  // its parent; the parent lists its children and its active child.
  TForm* MDIParent() const { return FMDIParent.Get(); }
  void SetMDIParent(TForm* Parent);
  std::vector<TForm*> MDIChildren() const;
  TForm* ActiveMDIChild() const { return FActiveMDIChild.Get(); }
  void SetActiveMDIChild(TForm* Child) { FActiveMDIChild = Child; }

  // The close protocol (see above).
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;
  // Answers the hook's id (never 0).
  int AddCloseQueryHook(TCloseQueryHook Hook);
  // False when no hook has that id.
  bool RemoveCloseQueryHook(int Id);
  int CloseQueryHookCount() const { return static_cast<int>(FCloseQueryHooks.size()); }
  virtual bool CloseQuery();
  void Close() { close(); }

  // Shows the form modally and answers its modal result: the loop ends when
  // ModalResult is set, or when the form is hidden or freed (mrCancel).
  int ShowModal();
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int Value);

  TSystemMenu& SystemMenu() { return FSystemMenu; }

  // The application's main form (weakly held).
  static TForm* MainForm();
  static void SetMainForm(TForm* Form);

 protected:
  virtual void AfterReadState() {}
  virtual void Loaded() {}
  virtual void HandleCreated() {}
  virtual void AfterConstruction() {}
  virtual void WndProc(TWindowMessage& Message);
  virtual void SysCommand(uint32_t Id);
  // After each change of position or size.
  virtual void BoundsChanged() {}
  // The window moved to a screen of another resolution (Qt has scaled it):
  // records NewPPI.
  virtual void DpiChanged(int OldPPI, int NewPPI);
  virtual void DoClose(TCloseAction& Action);

  bool event(QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  void ApplyPosition();
  void WatchScreen();
  qreal Ratio() const;
  int ToDevice(int logical) const;
  int ToLogical(int device) const;
  void EndModalLoop();

  bool FConstructed = false;
  bool FShownOnce = false;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TPosition FPosition = poDesigned;
  TFormStyle FFormStyle = fsNormal;
  TDefaultMonitor FDefaultMonitor = dmActiveForm;
  int FPixelsPerInch = 96;
  bool FScaled = true;
  TComponentRef<TForm> FMDIParent;
  TComponentRef<TForm> FActiveMDIChild;
  std::map<int, TCloseQueryHook> FCloseQueryHooks;  // ordered by id: the order added
  int FNextHookId = 0;
  int FModalResult = mrNone;
  QEventLoop* FModalLoop = nullptr;
  qreal FWatchedRatio = 0;
  TSystemMenu FSystemMenu;
};

// new T(args...), then the construction steps.
template <class T, class... Args>
T* CreateForm(Args&&... args) {
  T* form = new T(std::forward<Args>(args)...);
  form->FinishCreation();
  return form;
}

}  // namespace platform::qt
