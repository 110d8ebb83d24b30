// Exports of processes and tasks, semaphores, applications and task lock
// files (engine/tasks/ holds the operations).
#include "engine/exports/ExportFrame.h"
#include "engine/exports/cHandleList.h"
#include "engine/tasks/cSemaphors.h"
#include "engine/tasks/cTaskList.h"

using namespace vorx;

namespace {

// The task's variables (EVornixsInvalidTaskNo when unknown).
cTaskVars& TaskOf(int32_t task) { return cTaskList::Instance().GetTask(task); }

// A null name becomes an empty text, so the named-counter and lock-file lookups below always
// receive a string.
AnsiString Text(const char* text) { return text != nullptr ? AnsiString(text) : AnsiString(); }

// A task-level -1/0 function: true -1, false 0, 0 on an exception too.
template <typename Op>
int32_t YesNo(const char* name, Op&& op) noexcept {
  CallGuard guard;
  try {
    // The fault point sits inside the try, so a hook that raises takes the same path as a failing
    // operation and the export answers 0.
    ExportFaultPoint(name);
    return op() ? -1 : 0;
  } catch (...) {
    // Every exception, whatever its type, is handed to MapCurrentException under the export's name
    // and then becomes 0, the same value as a plain false, so the caller cannot tell a failure
    // from a no.
    MapCurrentException(name, 0, 0);
    return 0;
  }
}

}  // namespace

// ---- registration ----

int32_t InitIdxForProcessExt(int32_t task, const char* lockFile, int32_t network, const char* userName,
                             const char* computerName, const char* programName) {
  return Call(
      "InitIdxForProcessExt", "InitIdxForProcess",
      [&]() -> int32_t {
        // The handle table closes a task's files when the task ends.
        cHandleList::HookTaskList();
        // The close-files hook is set before registering, so it stays set even when the
        // registration fails; each later registration sets it again on the current task list.
        return RegisterProcessTask(task, lockFile, network != 0, userName, computerName, programName);
      },
      idxResFailed, idxResFailed, ExceptionClass::kNone);
}

// The same registration as the Ext form, with nullptr for the user, computer and program names.
int32_t InitIdxForProcess(int32_t task, const char* lockFile, int32_t network) {
  return Call(
      "InitIdxForProcess", "InitIdxForProcess",
      [&]() -> int32_t {
        cHandleList::HookTaskList();
        return RegisterProcessTask(task, lockFile, network != 0, nullptr, nullptr, nullptr);
      },
      idxResFailed, idxResFailed, ExceptionClass::kNone);
}

int32_t QuitIdxForProcess(int32_t task) {
  Call(
      "QuitIdxForProcess", "QuitIdxForProcess", [&] { return QuitProcessTask(task); }, idxResOk, idxResOk);
  // The value Call returns is dropped: whatever QuitProcessTask answers, the export returns
  // idxResOk.
  return idxResOk;
}

// ---- counters ----

int32_t GetSemaphorVal(int32_t task, const char* name) {
  // An unknown task number raises in TaskOf before the counter is read; -1 is handed to Call as
  // its fallback result.
  return Call(
      "GetSemaphorVal", "GetSemaphorVal",
      [&] { return cSemaphors::ReadNamed(TaskOf(task).LockFileName(), Text(name)); }, -1, -1);
}

// Answers -1 when AddNamed reports success and 0 otherwise; the counter's new value is not
// returned.
int32_t AddSemaphorVal(int32_t task, const char* name, int32_t delta) {
  return YesNo("AddSemaphorVal",
               [&] { return cSemaphors::AddNamed(TaskOf(task).LockFileName(), Text(name), delta); });
}

int32_t GetAnzActiveApp(int32_t task) {
  // The active-application count is the fixed counter kActiveAppCounter in the same lock file that
  // GetSemaphorVal reads by name.
  return Call(
      "GetAnzActiveApp", "GetAnzActiveApp",
      [&] { return cSemaphors::Read(TaskOf(task).LockFileName(), kActiveAppCounter); }, -1, -1);
}

// ---- the only-one-app lock ----

int32_t SetOnlyOneApp(int32_t task) {
  return YesNo("SetOnlyOneApp", [&] { return cTaskList::Instance().SetOnlyOneApp(task, kOnlyOneAppWait); });
}

// Takes the same only-one-app lock as SetOnlyOneApp and differs only in the wait it passes,
// kBriskoWait instead of kOnlyOneAppWait.
int32_t LockDLLBrisko(int32_t task) {
  return YesNo("LockDLLBrisko", [&] { return cTaskList::Instance().SetOnlyOneApp(task, kBriskoWait); });
}

int32_t ClearOnlyOneApp(int32_t task) {
  return YesNo("ClearOnlyOneApp", [&] { return cTaskList::Instance().ClearOnlyOneApp(task); });
}

// Releases the same lock as ClearOnlyOneApp, so either clear undoes either set.
int32_t ClearDLLBrisko(int32_t task) {
  return YesNo("ClearDLLBrisko", [&] { return cTaskList::Instance().ClearOnlyOneApp(task); });
}

// ---- task lock files ----

int32_t CreateTaskLockFile(int32_t task, const char* name) {
  // Task lock files belong to the task's own variables, and kTaskLockFileWait is passed to Create
  // as its wait.
  return YesNo("CreateTaskLockFile",
               [&] { return TaskOf(task).TaskLockFiles().Create(Text(name), kTaskLockFileWait); });
}

int32_t FreeTaskLockFile(int32_t task, const char* name) {
  return YesNo("FreeTaskLockFile", [&] { return TaskOf(task).TaskLockFiles().Free(Text(name)); });
}

// ---- the record lock file ----

int32_t CreateNewLockFile(int32_t task) {
  // Unlike the task lock files, the record lock file is created through the task list, not through
  // the task's variables.
  return YesNo("CreateNewLockFile", [&] { return cTaskList::Instance().CreateNewLockFile(task); });
}
