// Tasks: how a process registers with the engine, what a task owns, the
// only-one-app lock, and the end of a task.
//
// A process registers one or more tasks, each under a task number of its own
// choosing, and names the record lock file of the shared data folder. The
// first registration that finds the process without tasks fixes the lock
// file and the network flag for every later task of the process. A task owns
//   - its index page cache (cIdxCache) — every file it opens uses it;
//   - its record lock file object (LockFile) over the first lock file;
//   - its task lock files (cTaskLockFiles) in the lock file's folder;
//   - its user slot in "curusers.lok" (cUserLoginHandler), and its count in
//     "VORNIXS.APP" (cSemaphors).
// The files a task has open belong to the export layer's handle table, which
// registers a hook here so that a task's end closes them first.
//
// The only-one-app lock: a thread that holds it is the installation's only
// user (registration from anywhere answers -103, and the index layer skips
// its checks against other processes). It is the task lock file "VORNIXS"
// ("VORNIXS.LOK") and is granted only while "VORNIXS.APP" reads 1 and no
// other slot of "curusers.lok" is active (the counter alone can be wrong).
//
// A task exists only with its slot in "curusers.lok": a registration whose
// login cannot be had (tried again while other programs hold the user file;
// a user file the process cannot write) fails with kTaskFailed, and the
// counter of active applications is set from the slots only, never from a
// failed step.
//
// One process-wide list, used by one calling thread at a time (the only-one-
// app mark is kept per thread).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "core/text/text.h"
#include "engine/cache/cIdxCache.h"
#include "engine/data/LockFile.h"
#include "engine/tasks/cTaskLockFiles.h"

// Results of registration (those of the export InitIdxForProcessExt).
enum TaskResult : int32_t {
  kTaskOk = 0,
  kTaskExists = -101,
  kTaskOnlyOneApp = -103,
  kTaskBadLockFile = -104,
  kTaskNoResource = -10,
  kTaskFailed = -100,
};

// The only-one-app task lock file and its waits.
inline constexpr const char* kOnlyOneAppLock = "VORNIXS";
constexpr int64_t kOnlyOneAppWait = 500;  // SetOnlyOneApp
constexpr int64_t kBriskoWait = 0;        // LockDLLBrisko
constexpr int64_t kTaskLockFileWait = 500;  // CreateTaskLockFile

class cTaskVars {
 public:
  // lock_file: the first lock file of the process (full path).
  cTaskVars(int32_t task, AnsiString lock_file);
  // Frees in order: record lock file (its locks end), task lock files, cache.
  ~cTaskVars();

  int32_t Task() const { return FTask; }
  const AnsiString& LockFileName() const { return FLockFileName; }
  cIdxCache& Cache() { return *FCache; }
  LockFile& RecordLockFile() { return *FLockFile; }
  cTaskLockFiles& TaskLockFiles() { return *FTaskLockFiles; }

  int32_t UserId() const { return FUserId; }
  void SetUserId(int32_t id) { FUserId = id; }
  bool Counted() const { return FCounted; }
  void SetCounted(bool counted) { FCounted = counted; }
  bool Flushing() const { return FFlushing; }

  // The flush of IdxCloseTemp(Ext): unless `flag` is set while a flush is
  // running already, writes the task's changed index pages (failures are
  // swallowed). Answers whether it ran.
  bool CloseTemp(bool flag);

 private:
  int32_t FTask;
  AnsiString FLockFileName;
  std::unique_ptr<cIdxCache> FCache;
  std::unique_ptr<LockFile> FLockFile;
  std::unique_ptr<cTaskLockFiles> FTaskLockFiles;
  int32_t FUserId = -1;
  bool FFlushing = false;
  bool FCounted = false;
};

class cTaskList {
 public:
  // The process's list (made on first use) and its end (unload): every task
  // left is removed as by RemoveTask, then the login handler goes.
  static cTaskList& Instance();
  static void Free();
  ~cTaskList();

  // Registration: the task with its lock file (expanded to a full path),
  // network flag and user, computer and program names (empty: the system's
  // user name, the computer name, the program's file name). Answers
  // kTaskOk, kTaskExists, kTaskOnlyOneApp, kTaskBadLockFile (after the
  // message "Ungültiges Lockfile"), kTaskNoResource (the share test of a
  // network installation failed) or kTaskFailed (the first task in local
  // mode, when the machine's objects folder exists but this program may not
  // use it: platform/ipc/object_folder.h; a message names the folder and
  // why; or when other programs of the lock file keep its objects in
  // another place: platform/ipc/object_place.h, a message names both);
  // raises on other failures. The first task in local mode without the
  // objects folder says once per program that the objects lie in the
  // fall-back (ReportObjectsInFallBack).
  int32_t CreateNewTask(int32_t task, const AnsiString& lock_file, bool network, const AnsiString& user,
                        const AnsiString& computer, const AnsiString& program);
  // Removal: closes the task's files (hook), logs its user out, ends its
  // record locks and task lock files, frees its cache, counts it off
  // "VORNIXS.APP". Raises EVornixsInvalidTaskNo for an unknown task. Each
  // step's failure is logged and the next steps run.
  void RemoveTask(int32_t task);
  // The task's variables; raises EVornixsInvalidTaskNo
  // ("Vornixs->Dont found Glob Vars: " + task) when unknown.
  cTaskVars& GetTask(int32_t task);
  cTaskVars* FindTask(int32_t task);
  int32_t Count() const { return static_cast<int32_t>(FTasks.size()); }
  // The lock file of the registration that found the list empty.
  const AnsiString& FirstLockFile() const { return FFirstLockFile; }

  // The handle table's hook that closes every file a task has open.
  void SetCloseTaskFilesHook(std::function<void(int32_t task)> hook) { FCloseTaskFiles = std::move(hook); }

  // The only-one-app lock (SetOnlyOneApp with kOnlyOneAppWait, LockDLLBrisko
  // with kBriskoWait): false when this thread holds it already, "VORNIXS.APP"
  // does not read 1, "VORNIXS.LOK" is not had within the wait, or another
  // slot of "curusers.lok" is active.
  bool SetOnlyOneApp(int32_t task, int64_t wait);
  // ClearOnlyOneApp, ClearDLLBrisko: false when this thread does not hold
  // it or the lock file cannot be released.
  bool ClearOnlyOneApp(int32_t task);
  static bool ThreadHoldsOnlyOneApp();

  // CreateNewLockFile: empties the task's record lock file and logs the
  // user in again. It drops every process's record locks, so it is allowed
  // only while this thread holds the only-one-app lock; false otherwise.
  bool CreateNewLockFile(int32_t task);

  // Whether the only-one-app lock file is held by someone: this thread, or a
  // process that holds "VORNIXS.LOK" in the folder (of the first lock file
  // while tasks exist, else of the given one).
  bool OnlyOneAppHeldFor(const AnsiString& lock_file);

 private:
  cTaskList() = default;
  void CloseTaskFiles(int32_t task);
  // Whether the machine-wide objects can be kept where every program of the
  // machine keeps them; else the message naming the folder and the cause.
  static bool MachineObjectsUsable();
  // Fixes the lock table's scope on the lock file (local mode: where the
  // lock file's objects are kept, beside those of its other programs);
  // false after the message naming both places.
  static bool KeepLockTableWithTheOthers(const AnsiString& lock_file);

  std::map<int32_t, std::unique_ptr<cTaskVars>> FTasks;  // by task number
  AnsiString FFirstLockFile;
  std::function<void(int32_t)> FCloseTaskFiles;
};

// The whole registration of the export InitIdxForProcessExt: the names, the
// task and its log line; every exception gives kTaskFailed and is logged
// under "InitIdxForProcess". Null names take the system's.
int32_t RegisterProcessTask(int32_t task, const char* lock_file, bool network, const char* user,
                            const char* computer, const char* program);
// The whole removal of the export QuitIdxForProcess: releases the thread's
// only-one-app lock, removes the task and logs it; always 0 (an unknown
// task is logged).
int32_t QuitProcessTask(int32_t task);

// The default names of a registration: the system's user name (at most 15
// characters, else "unknown user"), the computer name (else "unknown
// computer") and the program's file name.
AnsiString DefaultUserName();
AnsiString DefaultComputerName();
AnsiString DefaultProgramName();
