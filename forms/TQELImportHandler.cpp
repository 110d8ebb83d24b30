/*
 * Implements the throttled progress bar. IncPosByVal and SetPos update the kept position, and
 * Repaint runs only when the tick clock or the step sum says a repaint is due. SetMax and IncMax
 * reshape Qt's range. StartWork hooks the owning form's close query so that closing goes through
 * CanCloseQuery; EndWork paints the final position, and DoEndWork removes the hook, clears the
 * flags and fires OnEndWork. Abort and CanCloseQuery share FAbortFired so that one abort fires
 * OnAbort once, and every bar reads the same file-wide tick function.
 */
#include "forms/TQELImportHandler.h"

#include <algorithm>
#include <limits>

#include "forms/ControlParent.h"
#include "platform/clock.h"
#include "platform/qt/guard.h"
#include "platform/qt/message_box.h"
#include "platform/ui_hooks.h"

using platform::qt::TForm;

namespace {

// Keeps only the low 32 bits of the 64-bit platform count, so the value wraps after 2^32
// milliseconds, about 49.7 days, and callers must compare with wrap-around.
uint32_t PlatformTicks() { return static_cast<uint32_t>(platform::TickCount64()); }

// One clock for every bar in the process; SetTickCountFunc swaps it, and passing nullptr restores
// PlatformTicks.
TQELImportHandler::TTickCountFunc g_ticks = &PlatformTicks;

// Callers add in 64 bits and clamp here, so INT32_MAX + 1 stays INT32_MAX instead of wrapping to a
// negative value.
int32_t Clamp32(int64_t Value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(Value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void Fire(const TQELImportHandler::TNotifyEvent& Event, TQELImportHandler* Sender) {
  if (Event) Event(Sender);
}

}  // namespace

TQELImportHandler::TTickCountFunc TQELImportHandler::SetTickCountFunc(TTickCountFunc Func) {
  TTickCountFunc previous = g_ticks;
  g_ticks = Func != nullptr ? Func : &PlatformTicks;
  return previous;
}

TQELImportHandler::TQELImportHandler(platform::qt::TComponent* AOwner, QWidget* Parent)
    : QProgressBar(ControlParent(Parent, AOwner)), TComponent(AOwner) {
  setTextVisible(false);
  // ApplyRange runs before setValue(0) so the bar starts on a non-empty range; the default maximum
  // of 100 gives 0..100.
  ApplyRange();
  setValue(0);
}

TQELImportHandler::~TQELImportHandler() {
  // The form must not keep a hook to a freed bar.
  if (FInWork || FHookId != 0) platform::qt::Guard([this] { DoEndWork(); });
}

void TQELImportHandler::SetInWork(bool Value) {
  if (Value == FInWork) return;
  if (Value) StartWork();
  else EndWork();
}

// ---------------------------------------------------------------- position

bool TQELImportHandler::IncPosByVal(int32_t Val) {
  FPos = Clamp32(int64_t{FPos} + Val);
  // The step sum never drops below 0, so negative steps can only delay the next repaint: a sum of
  // 3 plus -5 gives 0.
  FLastViewVal = std::max<int32_t>(0, Clamp32(int64_t{FLastViewVal} + Val));
  if (FTimeIsModFactor) {
    // Elapsed milliseconds across the wrap of the 32-bit tick count.
    const uint32_t elapsed = g_ticks() - FLastViewTick;
    // Unsigned subtraction stays right across the wrap: last 0xFFFFFFF0 and now 0x10 give 32. A
    // negative interval counts as 0, so any elapsed millisecond repaints.
    if (elapsed <= static_cast<uint32_t>(std::max<int32_t>(0, FMarqueeInterval))) return false;
  } else if (FLastViewVal <= FModFactor) {
    return false;
  }
  Repaint();
  return true;
}

// The difference is clamped, so a far-off target cannot overflow. Like any step, the new position
// is painted only when a repaint is due.
void TQELImportHandler::SetPos(int32_t Val) { IncPosByVal(Clamp32(int64_t{Val} - FPos)); }

void TQELImportHandler::Repaint() {
  // Resets both throttle measures. Processing messages here is where close queries and other
  // handlers run, so DoTheWork may change during this call.
  FLastViewTick = g_ticks();
  FLastViewVal = 0;
  PaintPosition();
  platform::ProcessMessages();
}

// Qt paints a new value at once, so the platform bar's trick against its
// animation (position + 1, then the position) is not needed here.
void TQELImportHandler::PaintPosition() { setValue(std::clamp<int32_t>(FPos, 0, std::max<int32_t>(0, FMax))); }

// Qt's bar with an empty range shows a busy animation; an empty work shows
// an empty bar instead.
void TQELImportHandler::ApplyRange() { setRange(0, std::max<int32_t>(1, FMax)); }

void TQELImportHandler::SetMax(int32_t sMax) {
  FMax = sMax;
  FPos = 0;
  FLastViewVal = 0;
  ApplyRange();
  setValue(0);
  platform::ProcessMessages();
}

void TQELImportHandler::IncMax(int32_t IncVal) {
  FMax = Clamp32(int64_t{FMax} + IncVal);
  ApplyRange();
  platform::ProcessMessages();
}

// SetMax leaves the position at 0, so SetPos(1) adds a single step and repaints only when the
// throttle allows it.
void TQELImportHandler::SetMaxPosOne(int32_t sMax) {
  SetMax(sMax);
  SetPos(1);
}

int32_t TQELImportHandler::changeShowModFactor(int32_t newModFactor) {
  const int32_t previous = FModFactor;
  FModFactor = newModFactor;
  return previous;
}

// ---------------------------------------------------------------- work

void TQELImportHandler::StartWork() {
  // A repeated StartWork keeps the first hook. Without an owning form no hook is added, but the
  // work still starts.
  if (FHookId == 0) {
    if (TForm* form = GetOwnerForm()) {
      FHookId = form->AddCloseQueryHook([this](TForm*) { return CanCloseQuery(); });
      FHookedForm = form;
    }
  }
  FInWork = true;
  FDoTheWork = true;
  Fire(OnStartWork, this);
}

void TQELImportHandler::EndWork() {
  // The final position is painted even when the throttle skipped the last steps.
  PaintPosition();
  platform::ProcessMessages();
  DoEndWork();
}

void TQELImportHandler::DoEndWork() {
  // Only the hook this bar added goes; the form's own handler never moved.
  if (FHookId != 0) {
    // When Get gives no form, only the bar's own record of the hook is cleared.
    if (TForm* form = FHookedForm.Get()) form->RemoveCloseQueryHook(FHookId);
    FHookId = 0;
    FHookedForm = {};
  }
  FDoTheWork = false;
  FInWork = false;
  Fire(OnEndWork, this);
}

void TQELImportHandler::Abort() {
  // A repeated call, or a call after the work has stopped, does nothing, so one abort fires
  // OnAbort once. FAbortFired lets a running CanCloseQuery see that OnAbort has already fired.
  if (!FDoTheWork) return;
  FDoTheWork = false;
  FAbortFired = true;
  Fire(OnAbort, this);
}

void TQELImportHandler::AskForClose() { CanCloseQuery(); }

int TQELImportHandler::ShowAbortQuestion(const char16_t* Text, const char16_t* Caption) {
  return platform::MessageBox(platform::qt::HandleOf(this), Text, Caption,
                              platform::kMbYesNo | platform::kMbIconQuestion);
}

// With OnShowAbortDialog set, the form stays open while DoTheWork is set, whatever the handler
// does. In work with DoTheWork set, both answers keep the form open. In work after DoTheWork was
// cleared, Yes lets the form close. Not in work, it closes.
bool TQELImportHandler::CanCloseQuery() {
  bool canClose = true;
  const bool wasWorking = FDoTheWork;
  // Reset so that an Abort called from OnShowAbortDialog during this question is detected below.
  FAbortFired = false;
  if (OnShowAbortDialog) {
    if (FDoTheWork) canClose = false;
    OnShowAbortDialog(this);
  } else if (FInWork) {
    if (FDoTheWork) {
      canClose = false;
      if (ShowAbortQuestion(u"Wollen Sie das Bearbeiten wirklich abbrechen?", u"Bearbeiten beenden!") ==
          platform::kIdYes)
        FDoTheWork = false;
    } else {
      canClose = ShowAbortQuestion(u"Es ist eventuell eine Exception aufgetreten! Vorgang abbrechen?",
                                   u"Exception !") == platform::kIdYes;
    }
  }
  // OnAbort once per abort: not again when the dialog handler aborted.
  if (wasWorking && !FDoTheWork && !FAbortFired) Fire(OnAbort, this);
  // Cleared again so the flag is meaningful only while a question runs.
  FAbortFired = false;
  return canClose;
}
