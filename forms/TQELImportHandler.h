// TQELImportHandler: the progress bar of the toolkit, for work that
// advances it many thousand times and must stay cheap.
//
// The bar keeps its own position (Pos), which may run ahead of the painted
// one. IncPosByVal adds to it and repaints only when one is due: with
// UseMarqueeIntervalForPosUpdate (the default) when more than
// MarqueeInterval milliseconds (default 10) have passed since the last
// repaint, else when the steps added since then exceed ShowModFactor
// (default 100). Otherwise a call costs one clock read and a compare. A
// repaint shows the position (clamped to the bar's range: Pos may lie
// beyond the maximum) and processes pending window messages, so the window
// stays alive without threads: handlers run inside the bar's calls, and a
// worker must expect DoTheWork to change while it advances the bar.
//
// The clock is the platform's tick count cut to 32 bits (as Windows'
// GetTickCount), compared with wrap-around; tests set their own
// (SetTickCountFunc).
//
// A worker calls SetMax with the number of steps, StartWork, then per step
// IncPosition or IncPosByVal and a test of DoTheWork (stop when it is
// cleared), and finally EndWork, also after a failure.
//
// While the work runs the bar holds a close-query hook on the first form up
// its owners: closing the form asks "Wollen Sie das Bearbeiten wirklich
// abbrechen?" ("Bearbeiten beenden!", Yes/No); Yes clears DoTheWork and
// fires OnAbort, and the form stays open (the worker stops and ends the
// work). Closing again before the work has ended asks "Es ist eventuell
// eine Exception aufgetreten! Vorgang abbrechen?" ("Exception !"); Yes lets
// the form close. OnShowAbortDialog, when set, replaces both questions.
// The form's own close-query handler stays in place and runs first. The bar
// removes only the hook it added itself, so EndWork without StartWork, or
// two bars ending in any order, leave the form's handler and no hook to a
// freed bar; a bar freed while working removes its hook too.
//
// The bar implements the copy workers' progress interface.
#pragma once

#include <QProgressBar>
#include <cstdint>
#include <functional>

#include "dataset/copy/IQELProgressBar.h"
#include "platform/qt/component.h"
#include "platform/qt/form.h"

class TQELImportHandler : public QProgressBar, public platform::qt::TComponent, public IQELProgressBar {
 public:
  using TNotifyEvent = std::function<void(TQELImportHandler* Sender)>;
  using TTickCountFunc = uint32_t (*)();

  // The parent defaults to the owner when that is a widget.
  explicit TQELImportHandler(platform::qt::TComponent* AOwner = nullptr, QWidget* Parent = nullptr);
  // Ends a running work (hook removed, OnEndWork fired).
  ~TQELImportHandler() override;

  // Published.
  int32_t ShowModFactor() const { return FModFactor; }
  void SetShowModFactor(int32_t Value) { FModFactor = Value; }
  bool UseMarqueeIntervalForPosUpdate() const { return FTimeIsModFactor; }
  void SetUseMarqueeIntervalForPosUpdate(bool Value) { FTimeIsModFactor = Value; }
  // Milliseconds between repaints in time mode.
  int32_t MarqueeInterval() const { return FMarqueeInterval; }
  void SetMarqueeInterval(int32_t Value) { FMarqueeInterval = Value; }
  TNotifyEvent OnAbort;
  TNotifyEvent OnStartWork;
  TNotifyEvent OnEndWork;
  TNotifyEvent OnShowAbortDialog;

  // Public.
  bool DoTheWork() const override { return FDoTheWork; }
  bool InWork() const { return FInWork; }
  // StartWork or EndWork when the value changes.
  void SetInWork(bool Value);
  int32_t Max() const { return FMax; }
  int32_t Pos() const { return FPos; }
  // IncPosByVal with Val - Pos.
  void SetPos(int32_t Val);
  // The steps added since the last repaint (never below 0).
  int32_t StepSum() const { return FLastViewVal; }

  // Adds Val to the position; repaints when due; answers whether it did.
  bool IncPosByVal(int32_t Val) override;
  bool IncPosition() { return IncPosByVal(1); }
  // The maximum becomes sMax; position, painted position and step sum 0;
  // pending messages are processed.
  void SetMax(int32_t sMax) override;
  // The maximum grows by IncVal (position unchanged); pending messages are
  // processed.
  void IncMax(int32_t IncVal);
  // SetMax, then SetPos(1).
  void SetMaxPosOne(int32_t sMax);
  // Sets ShowModFactor; answers the previous value.
  int32_t changeShowModFactor(int32_t newModFactor);

  // Hooks the owning form's close question, sets InWork and DoTheWork,
  // fires OnStartWork.
  void StartWork() override;
  // Paints the position, processes pending messages, then ends the work:
  // the hook removed, DoTheWork and InWork cleared, OnEndWork fired.
  void EndWork() override;
  // When DoTheWork is set: clears it and fires OnAbort.
  void Abort();
  // Asks the close question as if the form were closing (the answer is not
  // used).
  void AskForClose();
  // The close question; answers whether the form may close.
  bool CanCloseQuery();

  // The first form up the owners; nullptr when none.
  platform::qt::TForm* GetOwnerForm() const { return FindOwnerOfType<platform::qt::TForm>(); }

  // The clock of the repaint throttle (nullptr: the platform's); answers
  // the previous one.
  static TTickCountFunc SetTickCountFunc(TTickCountFunc Func);

 private:
  void Repaint();
  void PaintPosition();
  void ApplyRange();
  void DoEndWork();
  int ShowAbortQuestion(const char16_t* Text, const char16_t* Caption);

  bool FInWork = false;
  bool FDoTheWork = false;
  int32_t FPos = 0;
  int32_t FLastViewVal = 0;
  int32_t FModFactor = 100;
  bool FTimeIsModFactor = true;
  uint32_t FLastViewTick = 0;
  int32_t FMarqueeInterval = 10;
  int32_t FMax = 100;
  bool FAbortFired = false;  // OnAbort fired during the current question
  // The close-query hook this bar added, and its form.
  platform::qt::TComponentRef<platform::qt::TForm> FHookedForm;
  int FHookId = 0;
};
