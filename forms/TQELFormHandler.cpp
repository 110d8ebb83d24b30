/*
 * Restores and saves a form's place, size and window state under the ini key "WndPos", places
 * dialogs, hooks the form's close event and keeps a "ShortChars prüfen" entry in the system menu.
 * HandleCreated runs its start-up steps in a fixed order, each on its own: system menu, own size
 * and alignment, close hook, restoring the bounds, DPI scaling. handleWindowPositions decides
 * FSaveActive; only after that does HandleSizePosChanged record bounds into FKept, and HookedClose
 * passes through HandleClosing, which writes FKept back. FSettingBounds stops the handler's own
 * SetBounds call from being recorded as a user change.
 */
#include "forms/TQELFormHandler.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

#include "forms/DpiHelpers.h"
#include "forms/FormGeometry.h"
#include "forms/TQELApplication.h"
#include "forms/ToolBarHelpers.h"
#include "forms/WndPos.h"
#include "forms/cQELCtrlTranslater.h"
#include "platform/qt/bars.h"
#include "platform/qt/guard.h"
#include "platform/qt/image_list.h"
#include "platform/qt/message_box.h"
#include "platform/qt/metrics.h"
#include "platform/qt/screens.h"
#include "platform/ui_hooks.h"

using platform::qt::TCloseAction;
using platform::qt::TComponent;
using platform::qt::TForm;
using platform::qt::TMonitor;
using platform::qt::TRect;

namespace {

// Runs one step of the handler; a failure is swallowed (the window then
// keeps its designed place and size).
template <typename F>
void Swallow(F&& step) {
  // Catches everything, so one failing step in HandleCreated does not stop the later steps.
  try {
    step();
  } catch (...) {
  }
}

bool Has(const TQELSaveSizeOpts& options, TQELSaveSizeOpt option) { return options.count(option) != 0; }

}  // namespace

// The size fits the text "QEL" plus 5 pixels each way. At this point FCanDoInit is false, so
// setVisible adds no system-menu entries yet.
TQELFormHandler::TQELFormHandler(TForm* Form) : QWidget(Form), TComponent(Form) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  const QFontMetrics metrics(font());
  resize(metrics.horizontalAdvance(QStringLiteral("QEL")) + 5, metrics.height() + 5);
  TQELApplication::Instance()->RegisterHandler(this);
  setVisible(TQELApplication::Instance()->ShowFormHandler());
}

TQELFormHandler::~TQELFormHandler() {
  TQELApplication::Instance()->UnregisterHandler(this);
  // The form gets its own close handler back.
  if (FCloseHooked) {
    if (TForm* form = Form()) form->OnClose = QEL_OnClose;
  }
}

TForm* TQELFormHandler::Form() const { return dynamic_cast<TForm*>(Owner()); }

TForm* TQELFormHandler::getOwnerForm(const TComponent* Control) {
  return Control != nullptr ? Control->FindOwnerOfType<TForm>() : nullptr;
}

void TQELFormHandler::SetCanDoInit(bool Value) {
  FCanDoInit = Value;
  UpdateSystemMenu();
}

void TQELFormHandler::SetAlign(TQELAlign Align) {
  FAlign = Align;
  ApplyAlign();
}

void TQELFormHandler::ApplyAlign() {
  // Only alTop changes the geometry: the handler spans the parent's full width at its top and
  // keeps its own height.
  if (FAlign == alTop && parentWidget() != nullptr) setGeometry(0, 0, parentWidget()->width(), height());
}

void TQELFormHandler::setVisible(bool Visible) {
  QWidget::setVisible(Visible);
  UpdateSystemMenu();
  if (Visible) {
    TForm* form = Form();
    if (form != nullptr && form->FormStyle() == platform::qt::fsMDIForm) SetAlign(alTop);
  }
}

void TQELFormHandler::UpdateSystemMenu() {
  TForm* form = Form();
  if (form == nullptr) return;
  platform::qt::TSystemMenu& menu = form->SystemMenu();
  // FSysMenuShown makes insertion and removal happen once each. Inserting the separator first and
  // then the command at 0 leaves the command first, so the two Remove(0) calls take both entries
  // off, as long as nothing else was inserted at the top meanwhile.
  const bool wanted = !isHidden() && FCanDoInit;
  if (wanted && !FSysMenuShown) {
    menu.Insert(0, platform::qt::TSystemMenuEntry::MakeSeparator());
    menu.Insert(0, {kSysCmdShortChars, u"ShortChars prüfen", false});
    FSysMenuShown = true;
  } else if (!wanted && FSysMenuShown) {
    menu.Remove(0);
    menu.Remove(0);
    FSysMenuShown = false;
  }
}

void TQELFormHandler::AfterReadState() { Swallow([&] { scaleWindowSize(); }); }

void TQELFormHandler::HandleCreated() {
  // At design time none of the start-up steps run.
  if (Designing()) return;
  Swallow([&] { SetCanDoInit(true); });
  Swallow([&] {
    const QFontMetrics metrics(font());
    // Sized again because the font may have changed since the constructor ran.
    resize(metrics.horizontalAdvance(QStringLiteral("QEL")) + 5, metrics.height() + 5);
    ApplyAlign();
  });
  Swallow([&] { HookClose(); });
  Swallow([&] { handleWindowPositions(); });
  Swallow([&] {
    // NewDPI 0 makes doScaleForLargeDPIAwarness use the DPI of the form's monitor. DpiChange false
    // also lets sub-forms scale themselves.
    if (TForm* form = Form()) doScaleForLargeDPIAwarness(form->PixelsPerInch(), 0, false);
  });
}

void TQELFormHandler::AfterConstruction() {
  // This flag gates OnMDIActivate in HandleMDIActivate. An MDI child gets its first activation
  // call here instead.
  FAfterConstructionDone = true;
  TForm* form = Form();
  if (form != nullptr && form->FormStyle() == platform::qt::fsMDIChild) {
    if (OnMDIActivate) OnMDIActivate(form);
    TQELApplication::Instance()->DoOnControlHasChanged(this);
  }
}

void TQELFormHandler::HookClose() {
  TForm* form = Form();
  // The guard stops a second hook from saving the wrapper lambda as the form's "own" handler.
  if (form == nullptr || FCloseHooked) return;
  QEL_OnClose = form->OnClose;
  form->OnClose = [this](TForm* sender, TCloseAction& action) { HookedClose(sender, action); };
  FCloseHooked = true;
}

void TQELFormHandler::HookedClose(TForm* Sender, TCloseAction& Action) {
  TForm* form = Form();
  // Forcing caFree before the form's own handler runs still lets that handler override it. The
  // position is saved only for caHide or caFree.
  if (form != nullptr && form->FormStyle() == platform::qt::fsMDIChild && QEL_ReleaseMDIOnClose) {
    Action = platform::qt::caFree;
  }
  if (QEL_OnClose) Swallow([&] { QEL_OnClose(Sender, Action); });
  if (Action == platform::qt::caHide || Action == platform::qt::caFree) HandleClosing();
}

TRect TQELFormHandler::ScreenLimits(TForm* Form, const TRect& Window, bool& MdiRule) const {
  MdiRule = false;
  // An MDI child is limited to its parent's client area minus 50 pixels on each side. If there is
  // no parent or main form, the result is empty and MdiRule stays false.
  if (Form->FormStyle() == platform::qt::fsMDIChild) {
    TForm* main = Form->MDIParent() != nullptr ? Form->MDIParent() : TForm::MainForm();
    if (main == nullptr) return {};
    MdiRule = true;
    return {0, 0, main->ClientWidth() - 50, main->ClientHeight() - 50};
  }
  const std::vector<TMonitor> monitors = platform::qt::Monitors();
  if (monitors.empty()) return {};
  if (monitors.size() == 1) return monitors.front().WorkareaRect;
  return platform::qt::MonitorFromRect(Window)->BoundsRect;
}

void TQELFormHandler::handleWindowPositions() {
  TForm* form = Form();
  FSaveActive = false;
  if (form == nullptr) return;
  // Saving is active only for forms that are not MDI children, that have options set and that have
  // an ini file. The missing-file message appears at most once per handler.
  if (form->FormStyle() != platform::qt::fsMDIChild && !QEL_SaveWndSize.empty()) {
    if (QEL_IniFile == nullptr) {
      if (!FIniMissingShown) {
        FIniMissingShown = true;
        platform::MessageBox(platform::qt::HandleOf(form), u"IniFile not defined for FormSave", u"", platform::kMbOk);
      }
    } else {
      FSaveActive = true;
    }
  }

  bool position_read = false;
  if (FSaveActive) {
    int32_t state = form->WindowState();
    int32_t left = form->Left();
    int32_t top = form->Top();
    int32_t width = form->Width();
    int32_t height = form->Height();
    // Each stored part is applied only if it is present and its option is set. Sizes are rescaled
    // by DPI: a width of 800 stored at 96 DPI becomes MulDiv(800, 144, 96) = 1200 at 144 DPI.
    const TWndPosText stored = ParseWndPos(QEL_IniFile->ReadString(u"WndPos", u""));
    const int32_t current_dpi = form->PixelsPerInch();
    const int32_t stored_dpi = EffectiveDpi(stored, current_dpi);
    if (stored.State && Has(QEL_SaveWndSize, asSaveWndState)) state = *stored.State;
    const bool pos = Has(QEL_SaveWndSize, asSavePos);
    if (stored.Left && pos) left = *stored.Left;
    if (stored.Top && pos) top = *stored.Top;
    if (stored.Width && Has(QEL_SaveWndSize, asSaveWidth)) {
      width = platform::qt::MulDiv(*stored.Width, current_dpi, stored_dpi);
    }
    if (stored.Height && Has(QEL_SaveWndSize, asSaveHeight)) {
      height = platform::qt::MulDiv(*stored.Height, current_dpi, stored_dpi);
    }
    // A position counts as read only when both left and top are stored and asSavePos is set.
    // Clamping is skipped when no limits are found, except under the MDI rule.
    if (stored.Left && stored.Top && pos) {
      position_read = true;
      bool mdi_rule = false;
      const TRect limits = ScreenLimits(form, TRect::FromBounds(left, top, width, height), mdi_rule);
      if (!limits.IsEmpty() || mdi_rule) {
        const TPoint kept = KeepOnScreen({left, top}, width, height, limits, mdi_rule);
        left = kept.X;
        top = kept.Y;
      }
      form->SetDefaultMonitor(platform::qt::dmDesktop);
    }
    // Set during SetBounds so that HandleSizePosChanged ignores the resize events this call
    // triggers. FKept then receives the computed bounds even if SetBounds threw.
    FSettingBounds = true;
    Swallow([&] {
      form->SetBounds(left, top, width, height);
      // A window stored minimised opens in its normal state.
      if (state == platform::qt::wsMaximized) form->SetWindowState(platform::qt::wsMaximized);
      if (state == platform::qt::wsNormal) form->SetWindowState(platform::qt::wsNormal);
    });
    FSettingBounds = false;
    FKept = TRect::FromBounds(left, top, width, height);
  }

  // adsNever never places the form. adsOnlyOnDlgBorder places it only when saving is off, the
  // border is a dialog border and the form is screen-centred. poDesigned is set first so the
  // form's own positioning does not override the computed point.
  const bool place = QELSetDlgPos == adsAlways || (QELSetDlgPos == adsIfNoIniPos && !position_read) ||
                     (!FSaveActive && form->BorderStyle() == platform::qt::bsDialog &&
                      form->Position() == platform::qt::poScreenCenter && QELSetDlgPos == adsOnlyOnDlgBorder);
  if (place) {
    form->SetPosition(platform::qt::poDesigned);
    CalcDlgWindowSizes(form);
  }
}

void TQELFormHandler::CalcDlgWindowSizes(TForm* Form) {
  if (Form == nullptr) return;
  TForm* main = TForm::MainForm();
  // A main form is never used as the reference for itself.
  if (main == Form) main = nullptr;
  TForm* owner_form = getOwnerForm(Form);
  std::optional<TRect> reference;
  // The reference is tried in order: for an ownerless form the main form, then the owner form,
  // then the main form, then the work area of the form's own monitor.
  if (Form->Owner() == nullptr && main != nullptr) {
    reference = main->BoundsRect();
  } else if (owner_form != nullptr) {
    reference = owner_form->BoundsRect();
  } else if (main != nullptr) {
    reference = main->BoundsRect();
  } else if (std::optional<TMonitor> monitor = platform::qt::MonitorFromRect(Form->BoundsRect())) {
    reference = monitor->WorkareaRect;
  }
  if (!reference) return;
  TRect work_area;
  if (std::optional<TMonitor> monitor = platform::qt::MonitorFromRect(*reference)) {
    work_area = monitor->WorkareaRect;
  } else {
    work_area = platform::qt::DesktopRect();
  }
  TPoint p = DialogPosition(*reference, Form->Width(), Form->Height(), work_area);
  // An MDI child is positioned relative to its parent: a point (300, 200) with the parent at (100,
  // 50) becomes (200, 150).
  if (Form->FormStyle() == platform::qt::fsMDIChild) {
    TForm* parent = Form->MDIParent() != nullptr ? Form->MDIParent() : TForm::MainForm();
    if (parent != nullptr) {
      p.X -= parent->Left();
      p.Y -= parent->Top();
    }
  }
  Form->SetTop(p.Y);
  Form->SetLeft(p.X);
}

void TQELFormHandler::HandleSizePosChanged() {
  TForm* form = Form();
  // Only normal-state bounds are recorded. An MDI child counts only while it is the active,
  // non-maximised child.
  if (form == nullptr || !FSaveActive || FSettingBounds) return;
  if (form->FormStyle() == platform::qt::fsMDIChild) {
    TForm* parent = form->MDIParent();
    if (parent == nullptr || parent->ActiveMDIChild() != form || form->WindowState() == platform::qt::wsMaximized) return;
  } else if (form->WindowState() != platform::qt::wsNormal) {
    return;
  }
  FKept = form->BoundsRect();
}

void TQELFormHandler::HandleClosing() {
  TForm* form = Form();
  if (form == nullptr) return;
  if (FSaveActive && QEL_IniFile != nullptr) {
    Swallow([&] {
      // The current DPI is stored with the bounds, so the next handleWindowPositions can rescale
      // from it.
      QEL_IniFile->WriteString(u"WndPos", FormatWndPos(form->PixelsPerInch(), form->WindowState(), FKept.Left, FKept.Top,
                                                       FKept.Width(), FKept.Height()));
    });
  }
  Swallow([&] {
    // MDI children are scheduled for deletion, not deleted at once.
    for (TForm* child : form->MDIChildren()) child->deleteLater();
  });
}

void TQELFormHandler::scaleWindowSize() {
  TForm* form = Form();
  // Runs once per handler and only for sizeable borders.
  if (form == nullptr || FSizeScaled || !ScaleSizeWnd) return;
  if (form->BorderStyle() != platform::qt::bsSizeable && form->BorderStyle() != platform::qt::bsSizeToolWin) return;
  FSizeScaled = true;
  // Scales relative to a font height of 13 pixels. With height 26, a 400x300 form and a caption
  // height of 23, the result is 800 wide and 23 + 600 - 19 = 604 high. A non-positive height
  // counts as 13.
  int h = QFontMetrics(form->font()).height();
  if (h <= 0) h = 13;
  const int width = platform::qt::MulDiv(form->Width(), h, 13);
  const int height = platform::qt::CaptionHeight() + platform::qt::MulDiv(form->Height(), h, 13) - 19;
  form->SetBounds(form->Left(), form->Top(), width, height);
}

void TQELFormHandler::doScaleForLargeDPIAwarness(int32_t OldDPI, int32_t NewDPI, bool DpiChange) {
  TForm* form = Form();
  if (form == nullptr) return;
  if (NewDPI == 0) {
    const std::optional<TMonitor> monitor = form->Monitor();
    // With no monitor there is nothing to scale to, so a message is shown and nothing is scaled.
    if (!monitor) {
      platform::MessageBox(platform::qt::HandleOf(form), u"Monitor == NULL", form->Caption() + u"/" + form->Name(),
                           platform::kMbOk);
      return;
    }
    NewDPI = monitor->PixelsPerInch;
  }
  cControlsList list;
  // The bar adapters collected in the list are handed to ReleaseAll in one step after the walk.
  WalkComponents(form, list, OldDPI, NewDPI, DpiChange);
  list.ReleaseAll();
}

void TQELFormHandler::WalkComponents(TComponent* Parent, cControlsList& List, int32_t OldDPI, int32_t NewDPI,
                                     bool DpiChange) {
  for (int i = 0; i < Parent->ComponentCount(); ++i) {
    TComponent* c = Parent->Components(i);
    // Tool bars are wrapped but not descended into. Control bars are wrapped and descended. Every
    // other component is descended, image lists are scaled, and on a plain start-up (not a DPI
    // change) sub-forms scale themselves.
    if (auto* tool_bar = dynamic_cast<platform::qt::TToolBar*>(c)) {
      List.Add(new cToolBarV23(tool_bar, OldDPI, NewDPI));
    } else if (auto* control_bar = dynamic_cast<platform::qt::TControlBar*>(c)) {
      List.Add(new cCtrlBar(control_bar, OldDPI, NewDPI));
      WalkComponents(control_bar, List, OldDPI, NewDPI, DpiChange);
    } else {
      if (auto* images = dynamic_cast<platform::qt::TImageList*>(c)) ScaleImageListForPPI(images, NewDPI);
      WalkComponents(c, List, OldDPI, NewDPI, DpiChange);
      if (!DpiChange) {
        if (auto* sub_form = dynamic_cast<TForm*>(c)) sub_form->ScaleForPPI(NewDPI);
      }
    }
  }
}

void TQELFormHandler::HandleMDIActivate(intptr_t WParam, intptr_t LParam) {
  TForm* form = Form();
  if (form == nullptr) return;
  // WParam is compared to the form's handle for deactivation and LParam for activation. The
  // application is notified on every call.
  const intptr_t self = static_cast<intptr_t>(platform::qt::HandleOf(form));
  if (WParam == self && OnMDIDeActivate) OnMDIDeActivate(form);
  // Activation before AfterConstruction is dropped; AfterConstruction fires it itself.
  if (FAfterConstructionDone && LParam == self && OnMDIActivate) OnMDIActivate(form);
  TQELApplication::Instance()->DoOnControlHasChanged(this);
}

void TQELFormHandler::HandleSysCommand(uint32_t Id) {
  TForm* form = Form();
  if (Id != kSysCmdShortChars || form == nullptr) return;
  cQELCtrlTranslater* translater = cQELCtrlTranslater::getInstance();
  // The caller is set before the check so the translater runs against this form and its translate
  // file.
  translater->SetCaller(actcAuto, form, QEL_TranslateFile);
  translater->CheckShortChars(form);
}

void TQELFormHandler::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A raised one-pixel panel with the red text "QEL" centred on it.
  qDrawShadePanel(&painter, rect(), palette(), /*sunken=*/false, 1);
  painter.setPen(QColor(255, 0, 0));
  painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("QEL"));
}

void TQELFormHandler::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::RightButton) {
    QWidget::mousePressEvent(Event);
    return;
  }
  // Only the right button opens the translater's menu, and Guard encloses the call. Other buttons
  // get the default handling.
  platform::qt::Guard([&] { cQELCtrlTranslater::getInstance()->ShowTranslatePopupMenu(Form(), QEL_TranslateFile); });
}
