// The progress window of a patch run: a tool window "Patchprogress" that
// stays on top, client area 379 x 76 (pixels at 96 per inch), font
// "Segoe UI" of 11 pixels, with four labels and four bars of the form
// toolkit (TQELImportHandler), all from 0 to 1 at first:
//
//   Label1 "Patches"      8, 8      ImpPatches  72, 11, 300 x 9  ShowModFactor 0
//   Label2 "Directories"  8, 24     ImpDirs     72, 27, 300 x 9  ShowModFactor 0
//   Label3 "Files"        8, 40     ImpFiles    72, 43, 300 x 9  ShowModFactor 0
//   Label4 "Records"      8, 56     ImpRecords  72, 59, 300 x 9  ShowModFactor 25
//
// It is driven only through the class operations below, which create and
// show the window (without owner, centred on the main form or the screen)
// when there is none; every one but getInstance and done ends by pumping
// the caller's messages. The run never starts a piece of work on the bars,
// so they ask no abort question and the run cannot be stopped here.
//
// The one window lives in a QPointer. When the user closes it, it hides and
// is forgotten at the next report, which shows a fresh one with freshly
// initialised bars for the levels that report next; the closed one is then
// freed by deleteLater (and the deferred deletion of that one window is
// carried out at once where Qt allows). A close that arrives in a pump
// inside a bar's call therefore frees nothing that is in use. done frees
// the window the same way.
//
// Without a QApplication and without a way to make one (no display and no
// Qt platform named), there is no window: the operations only pump.
#pragma once

#include <cstdint>

#include "patcher/worker/PatchProgress.h"
#include "platform/qt/form.h"

class QLabel;
class TQELImportHandler;

class TFrmPatchProgress : public platform::qt::TForm {
 public:
  TFrmPatchProgress();
  ~TFrmPatchProgress() override;

  // The window, created and shown when there is none (nullptr when no
  // window can be shown in this process).
  static TFrmPatchProgress* getInstance();
  // Frees the window when there is one.
  static void done();

  // Patches: maximum count, position 1; the three levels below: maximum 1,
  // position 1.
  static void initPatches(int32_t count);
  static void incPatches();
  static void initDirs(int32_t count);
  static void incDirs();
  static void initFiles(int32_t count);
  static void incFiles();
  static void initRecords(int32_t count);
  static void incRecord();

  // Whether the user closed this window (it waits to be replaced).
  bool closedByUser() const { return FClosed; }
  // The window of the moment without creating one (nullptr when none).
  static TFrmPatchProgress* current();

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  TQELImportHandler* ImpPatches = nullptr;
  TQELImportHandler* ImpDirs = nullptr;
  TQELImportHandler* ImpFiles = nullptr;
  TQELImportHandler* ImpRecords = nullptr;

 private:
  bool FClosed = false;
};

// The sink of a run's progress reports: each report is the window's class
// operation of the same name. Installed for the life of the object.
class cPatchProgressWindowSink : public IPatchProgress {
 public:
  cPatchProgressWindowSink();
  ~cPatchProgressWindowSink() override;
  cPatchProgressWindowSink(const cPatchProgressWindowSink&) = delete;
  cPatchProgressWindowSink& operator=(const cPatchProgressWindowSink&) = delete;

  void initPatches(int32_t count) override { TFrmPatchProgress::initPatches(count); }
  void incPatches() override { TFrmPatchProgress::incPatches(); }
  void initDirs(int32_t count) override { TFrmPatchProgress::initDirs(count); }
  void incDirs() override { TFrmPatchProgress::incDirs(); }
  void initFiles(int32_t count) override { TFrmPatchProgress::initFiles(count); }
  void incFiles() override { TFrmPatchProgress::incFiles(); }
  void initRecords(int32_t count) override { TFrmPatchProgress::initRecords(count); }
  void incRecord() override { TFrmPatchProgress::incRecord(); }
  void done() override { TFrmPatchProgress::done(); }

 private:
  IPatchProgress* FPrevious;
};
