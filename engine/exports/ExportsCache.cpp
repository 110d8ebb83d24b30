// Exports of a task's index page cache and its temporary files.
#include "engine/exports/ExportFrame.h"
#include "engine/io/MulDosFile.h"
#include "engine/tasks/cTaskList.h"

using namespace vorx;

void IdxSetMaxCachePages(int32_t task, int32_t pages) {
  Proc("IdxSetMaxCachePages", "IdxSetMaxCachePages",
       [&] { cTaskList::Instance().GetTask(task).Cache().SetMaxPages(pages); });
}

int32_t IdxGetMaxCachePages(int32_t task) {
  return Call(
      "IdxGetMaxCachePages", "IdxGetMaxCachePages",
      [&] { return cTaskList::Instance().GetTask(task).Cache().MaxPages(); }, idxResException, idxResInvalidTask,
      ExceptionClass::kInvalidTaskNo);
}

// Flushes the task's changed index pages (unless flag is set while a flush
// runs already) and closes the handles of the task's files that hold no
// lock (they are opened again on their next use). An unknown task is no
// error: its handles are still closed.
void vorx::CloseTaskTempFiles(int32_t task, bool flag) {
  cTaskVars* vars = cTaskList::Instance().FindTask(task);
  bool ran = true;
  try {
    if (vars != nullptr) ran = vars->CloseTemp(flag);
  } catch (...) {
  }
  if (ran) MulCloseIdleHandles(task);
}

void IdxCloseTempExt(int32_t task, int32_t flag) {
  Proc("IdxCloseTempExt", "IdxCloseTempExt", [&] { CloseTaskTempFiles(task, flag != 0); });
}

void IdxCloseTemp(int32_t task) {
  Proc("IdxCloseTemp", "IdxCloseTemp", [&] { CloseTaskTempFiles(task, false); });
}
