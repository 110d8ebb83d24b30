/*
 * Sets up and tears down the engine's process-wide state when the library loads and unloads.
 * Loading creates each logger category ahead of use, clears the silent switch, the only-one-app
 * mark and the opportunistic-locking warning, then logs the module path with its version.
 * Unloading frees the handle list and the task list first, each inside its own try, and then frees
 * the caches, tables, lock objects and hooks they used. The loggers are released last, after the
 * unload message has been written.
 */
#include "engine/exports/EngineLibrary.h"

#include <exception>

#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/OnlyOneApp.h"
#include "engine/cache/cCacheBudget.h"
#include "engine/cache/cIdxCachePage.h"
#include "engine/exports/FaultInjection.h"
#include "engine/exports/cHandleList.h"
#include "engine/index/IdxFile.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/cache/cDtaFileCache.h"
#include "engine/io/FileErrors.h"
#include "engine/io/MulDosFile.h"
#include "engine/locking/ObjectRefusals.h"
#include "engine/net/NetworkRecord.h"
#include "engine/tasks/cTaskList.h"
#include "platform/path.h"
#include "platform/win/version_info.h"

namespace {

// The logger categories of the engine's units.
constexpr const char* kCategories[] = {
    "qel.vornixs.vorxfunc",
    "qel.vornixs.vorxfunc.handlelist",
    "qel.vornixs.vorxvar.tasklist",
    "qel.vornixs.vorxuser.userlist",
    "qel.vornixs.uidxfile",
    "qel.vornixs.uidxfile.lockobject",
    "qel.vornixs.uidxfile.idxfile",
    "qel.vornixs.idxkeyid.idxidkeyopnfiles",
    "qel.vornixs.idxkeyid.idxidkey",
    "qel.vornixs.idxkeyid.idxidkeylist",
    "qel.vornixs.absidxfi.abstractidxfile",
};

// "<file> (Version a.b.c.d)" of the module that holds this code.
AnsiString ModuleText() {
  // The address of a function in this file finds the module that holds this code, not the host
  // program.
  const std::string path = platform::ModuleFilePath(reinterpret_cast<const void*>(&ModuleText));
  AnsiString text = Utf8ToAnsi(path);
  platform::FileVersionNumbers v;
  // When no version resource is found, the text is just the path.
  if (platform::ReadFileVersion(path, &v) == platform::VersionInfoStatus::kFound)
    text += " (Version " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release) +
            "." + std::to_string(v.build) + ")";
  return text;
}

}  // namespace

void EngineLibraryLoad() {
  // Each category is created only for its side effect; the returned logger is ignored.
  for (const char* category : kCategories) engine_log::GetLogger(category);
  SetEngineSilent(false);
  SetOnlyOneAppHeld(false);
  ResetOpportunisticLockingWarning();
  engine_log::GetLogger("qel.modules")->info("Module [" + ModuleText() + "] loaded");
}

void EngineLibraryUnload() {
  // A throw here is swallowed so the task list and everything after it are still freed.
  try {
    cHandleList::Free();
  } catch (const std::exception&) {
  }
  try {
    cTaskList::Free();
  } catch (const std::exception&) {
  }
  // What the files and tasks used, once they are gone.
  cCacheBudget::FreeProcess();
  // This runs only once the tasks are gone, since removing a task releases its locks.
  FreeLockObject();
  cIdxCachePagePool::Free();
  FreeMulDosTable();
  FreeTaskEntries();
  FreeJournalPaths();
  NetworkRecord::Free();
  FreeObjectReports();
  vorx_test::SetExportFaultHook(nullptr);
  engine_log::GetLogger("qel.modules")->info("Module [" + ModuleText() + "] unloaded");
  // Nothing may log after this, so the unload message is written first.
  engine_log::cScriboLoggers::Instance().Unload();
  engine_log::cScriboLoggers::Free();
}
