/*
 * Implements the form's window on QWidget. Positions and sizes are converted between Qt's logical
 * pixels and the form's device pixels through the window's ratio. closeEvent runs CloseQuery and
 * then DoClose and carries out the chosen action. ShowModal spins a nested event loop that
 * SetModalResult, closeEvent or the destructor ends. Posted window messages reach WndProc. Each
 * form enters a module-wide list when it is built and leaves it when it is destroyed, and
 * MDIChildren filters that list.
 */
#include "platform/qt/form.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/qt/guard.h"
#include "platform/qt/scale_by.h"

namespace platform::qt {

namespace {

// Every form of this module, for the MDI child lists.
std::vector<TForm*>& AllForms() {
  // A function-local static, so the list exists before the first form is built, whatever the order
  // of static initialisation.
  static std::vector<TForm*> forms;
  return forms;
}

// A component reference rather than a raw pointer, so MainForm answers null once the main form has
// been freed.
TComponentRef<TForm> g_main_form;

}  // namespace

// Closing only hides the form; a form is deleted only for caFree, through deleteLater in
// closeEvent.
TForm::TForm(TComponent* AOwner) : QWidget(nullptr), TComponent(AOwner) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The starting resolution follows Qt's ratio: a ratio of 1.25 gives lround(120.0) = 120.
  FPixelsPerInch = static_cast<int>(std::lround(96.0 * Ratio()));
  // Choosing a system-menu entry arrives as the system command.
  FSystemMenu.OnCommand = [this](uint32_t id) { SendWindowMessage(this, kWmSysCommand, static_cast<intptr_t>(id)); };
  AllForms().push_back(this);
}

// Quits a modal loop still running for this form, so ShowModal returns; it then finds itself freed
// and answers mrCancel.
TForm::~TForm() {
  EndModalLoop();
  auto& forms = AllForms();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

// The flag makes a second call do nothing, and it is set before AfterConstruction, so
// Constructed() already reads true there.
void TForm::FinishCreation() {
  if (FConstructed) return;
  AfterReadState();
  Loaded();
  HandleCreated();
  FConstructed = true;
  AfterConstruction();
}

std::u16string TForm::Caption() const { return windowTitle().toStdU16String(); }

void TForm::SetCaption(const std::u16string& Caption) { setWindowTitle(QString::fromStdU16String(Caption)); }

// A non-positive ratio counts as 1, so ToLogical never divides by zero.
qreal TForm::Ratio() const {
  const qreal ratio = devicePixelRatioF();
  return ratio > 0 ? ratio : 1.0;
}

// At ratio 1.5, logical 101 gives lround(151.5) = 152 device pixels, and ToLogical(152) gives
// lround(101.33) = 101.
int TForm::ToDevice(int logical) const { return static_cast<int>(std::lround(logical * Ratio())); }

int TForm::ToLogical(int device) const { return static_cast<int>(std::lround(device / Ratio())); }

int TForm::Left() const { return ToDevice(pos().x()); }
int TForm::Top() const { return ToDevice(pos().y()); }
int TForm::Width() const { return ToDevice(width()); }
int TForm::Height() const { return ToDevice(height()); }

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  move(ToLogical(ALeft), ToLogical(ATop));
  resize(ToLogical(AWidth), ToLogical(AHeight));
  // Qt holds the move and resize events of a hidden window back until it is
  // shown; the form learns of its new bounds now, as the platform's window
  // would.
  if (!isVisible()) Guard([&] { BoundsChanged(); });
}

// Minimised is tested first, so a window both minimised and maximised reads wsMinimized; full
// screen alone reads wsNormal.
TWindowState TForm::WindowState() const {
  const Qt::WindowStates state = windowState();
  if (state & Qt::WindowMinimized) return wsMinimized;
  if (state & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

void TForm::SetWindowState(TWindowState State) {
  // Only the three size bits are cleared; other state bits are kept, and wsNormal also leaves full
  // screen.
  Qt::WindowStates state = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
  if (State == wsMinimized) state |= Qt::WindowMinimized;
  if (State == wsMaximized) state |= Qt::WindowMaximized;
  setWindowState(state);
}

void TForm::SetBorderStyle(TFormBorderStyle Style) {
  FBorderStyle = Style;
  // bsSingle and bsSizeable keep a plain Qt::Window, while Dialog and Tool replace the flags. The
  // stay-on-top hint is read from the form style as it stands at this call.
  Qt::WindowFlags flags = Qt::Window;
  switch (Style) {
    case bsNone:
      flags |= Qt::FramelessWindowHint;
      break;
    case bsDialog:
      flags = Qt::Dialog;
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      flags = Qt::Tool;
      break;
    default:
      break;
  }
  if (FFormStyle == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
}

void TForm::ScaleForPPI(int NewPPI) {
  if (NewPPI <= 0 || NewPPI == FPixelsPerInch) return;
  const bool fixed = IsFixedSize(this);
  // The target size is taken before ScaleBy changes the form: 400 pixels from 96 to 144 PPI gives
  // MulDiv(400, 144, 96) = 600.
  const int width = MulDiv(Width(), NewPPI, FPixelsPerInch);
  const int height = MulDiv(Height(), NewPPI, FPixelsPerInch);
  if (fixed) {
    // A form of fixed size is scaled too (its controls must follow): free
    // it for the scaling, then fix the new size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  ScaleBy(this, NewPPI, FPixelsPerInch);
  // The fixed size is stored in device pixels and converted back to Qt's logical pixels.
  if (fixed) setFixedSize(ToLogical(width), ToLogical(height));
  FPixelsPerInch = NewPPI;
}

std::optional<TMonitor> TForm::Monitor() const { return MonitorFromRect(BoundsRect()); }

void TForm::SetMDIParent(TForm* Parent) { FMDIParent = Parent; }

std::vector<TForm*> TForm::MDIChildren() const {
  std::vector<TForm*> children;
  for (TForm* f : AllForms()) {
    if (f->FFormStyle == fsMDIChild && f->MDIParent() == this) children.push_back(f);
  }
  return children;
}

// Ids start at 1 and only grow, so a removed hook's id is not handed out again and the map order
// stays the order of adding.
int TForm::AddCloseQueryHook(TCloseQueryHook Hook) {
  const int id = ++FNextHookId;
  FCloseQueryHooks[id] = std::move(Hook);
  return id;
}

bool TForm::RemoveCloseQueryHook(int Id) { return FCloseQueryHooks.erase(Id) != 0; }

bool TForm::CloseQuery() {
  bool can_close = true;
  if (OnCloseQuery) OnCloseQuery(this, can_close);
  if (!can_close) return false;
  // A hook may remove hooks (its own included) while it runs: walk by id.
  int last = 0;
  while (true) {
    auto it = FCloseQueryHooks.upper_bound(last);
    if (it == FCloseQueryHooks.end()) return true;
    last = it->first;
    TCloseQueryHook hook = it->second;
    if (hook && !hook(this)) return false;
  }
}

void TForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

int TForm::ShowModal() {
  // The result is cleared before showing, so a stale result from an earlier run cannot end the new
  // loop at once.
  FModalResult = mrNone;
  setWindowModality(Qt::ApplicationModal);
  show();
  QEventLoop loop;
  FModalLoop = &loop;
  // Checked after the loop, because the form may be destroyed while the loop runs and its members
  // must not be touched then.
  TComponentRef<TForm> self(this);
  loop.exec(QEventLoop::DialogExec);
  if (!self) return mrCancel;  // freed while it was shown
  FModalLoop = nullptr;
  // Hidden first: Qt ends a window's modality when it hides it. A window made
  // non-modal while still shown stays Qt's active modal window, and every
  // other window would take no mouse input any more.
  if (isVisible()) hide();
  setWindowModality(Qt::NonModal);
  return FModalResult == mrNone ? mrCancel : FModalResult;
}

void TForm::SetModalResult(int Value) {
  // Setting mrNone only stores the value; it does not end the loop.
  FModalResult = Value;
  if (Value != mrNone) EndModalLoop();
}

void TForm::EndModalLoop() {
  if (FModalLoop != nullptr) FModalLoop->quit();
}

TForm* TForm::MainForm() { return g_main_form.Get(); }

void TForm::SetMainForm(TForm* Form) { g_main_form = Form; }

void TForm::WndProc(TWindowMessage& Message) {
  switch (Message.Msg()) {
    case kWmClose:
      Close();
      break;
    case kWmSysCommand:
      SysCommand(static_cast<uint32_t>(Message.WParam()));
      break;
    default:
      break;
  }
}

void TForm::SysCommand(uint32_t) {}

void TForm::DpiChanged(int, int NewPPI) { FPixelsPerInch = NewPPI; }

bool TForm::event(QEvent* Event) {
  // A window message is consumed here and never reaches QWidget::event.
  if (TWindowMessage* message = TWindowMessage::From(Event)) {
    Guard([&] { WndProc(*message); });
    return true;
  }
  if (Event->type() == QEvent::WindowStateChange) Guard([&] { BoundsChanged(); });
  return QWidget::event(Event);
}

void TForm::closeEvent(QCloseEvent* Event) {
  // The event is ignored first, so every early return (a refusal, an exception, caNone,
  // caMinimize) keeps the window open.
  Event->ignore();
  TCloseAction action = caNone;
  const bool ok = Guard([&] {
    if (!CloseQuery()) return;
    action = FFormStyle == fsMDIChild ? caMinimize : caHide;
    DoClose(action);
  });
  if (!ok) action = caNone;
  switch (action) {
    case caNone:
      return;
    case caMinimize:
      showMinimized();
      return;
    case caHide:
    case caFree:
      Event->accept();
      break;
  }
  // A close without a result ends a modal run as mrCancel.
  if (FModalLoop != nullptr) {
    if (FModalResult == mrNone) FModalResult = mrCancel;
    EndModalLoop();
  }
  if (action == caFree) deleteLater();
}

void TForm::moveEvent(QMoveEvent* Event) {
  QWidget::moveEvent(Event);
  Guard([&] { BoundsChanged(); });
}

void TForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  Guard([&] { BoundsChanged(); });
}

void TForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Positioning and screen watching happen only on the first show; later shows keep where the user
  // left the form.
  if (FShownOnce) return;
  FShownOnce = true;
  Guard([&] { ApplyPosition(); });
  WatchScreen();
}

void TForm::ApplyPosition() {
  std::optional<TRect> reference;
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
      // poDesktopCenter also needs a primary monitor before it uses the desktop rectangle.
      if (std::optional<TMonitor> m = PrimaryMonitor()) reference = FPosition == poDesktopCenter ? DesktopRect() : m->WorkareaRect;
      break;
    case poMainFormCenter:
      if (TForm* main = MainForm(); main != nullptr && main != this) reference = main->BoundsRect();
      break;
    case poOwnerFormCenter:
      if (TForm* owner = FindOwnerOfType<TForm>()) reference = owner->BoundsRect();
      break;
    default:
      break;
  }
  if (!reference) return;
  // For example, a reference at left 0 and width 1920 with a form 800 wide gives left 0 + 560 =
  // 560.
  SetBounds(reference->Left + (reference->Width() - Width()) / 2, reference->Top + (reference->Height() - Height()) / 2,
            Width(), Height());
}

void TForm::WatchScreen() {
  // The native window handle exists only once the form is shown, which is why this runs from
  // showEvent.
  QWindow* window = windowHandle();
  if (window == nullptr) return;
  FWatchedRatio = Ratio();
  connect(window, &QWindow::screenChanged, this, [this](QScreen*) {
    Guard([&] {
      const qreal ratio = Ratio();
      if (FWatchedRatio <= 0 || ratio == FWatchedRatio) return;
      const int old_ppi = FPixelsPerInch;
      // The resolution is scaled by the ratio change: at 96 PPI, moving from ratio 1 to 2 gives
      // 192.
      const int new_ppi = static_cast<int>(std::lround(FPixelsPerInch * ratio / FWatchedRatio));
      FWatchedRatio = ratio;
      if (new_ppi != old_ppi) DpiChanged(old_ppi, new_ppi);
    });
  });
}

}  // namespace platform::qt
