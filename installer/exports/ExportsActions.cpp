// The exports of the action queue (cSetupActions.h): texts are UTF-16, the
// queueing exports answer the number of queued actions (after a failure, the
// number before the call).
#include "installer/actions/cSetupAction.h"
#include "installer/actions/cSetupActions.h"
#include "include/tarnwick.h"
#include "installer/frame/ExportFrame.h"
#include "installer/progress/TFrmProgress.h"

using namespace tarnwick;

namespace {

// Every export works on the same process-wide queue.
cSetupActions& Queue() { return cSetupActions::getInstance(); }

// Runs a queueing body; answers the count afterwards, or the count before
// when the body failed.
template <typename Body>
int32_t Enqueue(const char* exportName, Body&& body) noexcept {
  int32_t before = 0;
  try {
    // Read outside Guard, so a failing count still leaves 0; after a failed body the answer is
    // this count, even when the body added some actions before it threw.
    before = Queue().Count();
  } catch (...) {
  }
  return Guard(exportName, before, [&] {
    body(Queue());
    return Queue().Count();
  });
}

}  // namespace

extern "C" {

int32_t QELSetupAddEraseFileAction(const char16_t* file, uint8_t doOnError) {
  return Enqueue("QELSetupAddEraseFileAction",
                 [&](cSetupActions& q) { q.addAction(new cSetupEraseFile(ArgText16(file), ArgBool(doOnError))); });
}

int32_t QELSetupAddEraseDirectoryAction(const char16_t* dir, uint8_t doOnError) {
  return Enqueue("QELSetupAddEraseDirectoryAction",
                 [&](cSetupActions& q) { q.addAction(new cSetupEraseDir(ArgText16(dir), ArgBool(doOnError))); });
}

int32_t QELSetupAddEraseFilesInDir(const char16_t* dir, uint8_t doOnError, uint8_t eraseSrcDir) {
  return Enqueue("QELSetupAddEraseFilesInDir", [&](cSetupActions& q) {
    // The queue method takes eraseSrcDir before doOnError, the reverse of the export's order.
    q.eraseFilesInDir(ArgText16(dir), ArgBool(eraseSrcDir), ArgBool(doOnError));
  });
}

int32_t QELSetupAddCopyFileAction(const char16_t* file, uint8_t doOnError, uint8_t copyArt, uint8_t versCompArt,
                                  const char16_t* destDir) {
  return Enqueue("QELSetupAddCopyFileAction", [&](cSetupActions& q) {
    // copyArt and versCompArt pass as raw bytes, not through ArgBool, since they are enumerations
    // with more than two values.
    q.addAction(new cSetupCopyFile(ArgText16(file), ArgBool(doOnError), copyArt, versCompArt, ArgText16(destDir)));
  });
}

int32_t QELSetupAddCreateDirectoryAction(const char16_t* dir, uint8_t doOnError) {
  return Enqueue("QELSetupAddCreateDirectoryAction",
                 [&](cSetupActions& q) { q.addAction(new cSetupCreateDir(ArgText16(dir), ArgBool(doOnError))); });
}

int32_t QELSetupAddCopyFileInDirAction(const char16_t* srcDir, uint8_t doOnError, uint8_t copyArt,
                                       uint8_t versCompArt, const char16_t* destDir, uint8_t createDestDir) {
  return Enqueue("QELSetupAddCopyFileInDirAction", [&](cSetupActions& q) {
    // doOnError moves to the last argument of copyFilesInDir.
    q.copyFilesInDir(ArgText16(srcDir), copyArt, versCompArt, ArgText16(destDir), ArgBool(createDestDir),
                     ArgBool(doOnError));
  });
}

int32_t QELSetupExecNextAction(void) {
  // An action that throws answers arFailed (5), which also counts as a failure to the caller.
  return Guard("QELSetupExecNextAction", int32_t{arFailed}, [] { return int32_t{Queue().doNextAction()}; });
}

int32_t QELSetupResetExecAction(void) {
  return Guard("QELSetupResetExecAction", 0, [] {
    // Only the position is reset; the queued actions stay and run again from the first.
    Queue().resetToFirstAction();
    return Queue().Count();
  });
}

int32_t QELSetupExecActionsWithProgressDlg(void) {
  return Guard("QELSetupExecActionsWithProgressDlg", int32_t{arFailed}, [] {
    // An empty queue answers arEmptyList without creating the progress window.
    if (Queue().Count() == 0) return int32_t{arEmptyList};
    // unique_ptr destroys the window also when execWithProgress throws; Guard then answers
    // arFailed.
    std::unique_ptr<TFrmProgress> window = TFrmProgress::CreateForRun();
    return Queue().execWithProgress(window.get());
  });
}

}  // extern "C"
