/*
 * Tracks the module's single engine connection. Connect registers a task or takes a lent one,
 * LockExklusive and UnlockExklusive manage the only-one-app lock on that task, and DisConnect
 * closes every open dataset through cOpenDBs before releasing the lock and ending an owned task.
 * Task numbers come from the module's load address, stepped past 0 and the setup task's number.
 */
#include "dataset/engine/cVornixs.h"

#include <exception>

#include "core/strings/Conversions.h"
#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/VornixsErrors.h"
#include "dataset/engine/cOpenDBs.h"
#include "platform/module.h"

namespace {

constexpr uint32_t kTaskNumberMask = 0x7FFFFFFF;

bool UsableTaskNumber(uint32_t task) { return task != 0 && task != static_cast<uint32_t>(kSetupEngineTask); }

// An address inside this module.
void ModuleAnchor() {}

}  // namespace

String VornixsConnectMessage(int32_t result, bool network, const String& lockFile) {
  return u"Beim Verbinden mit der Vornixs ist der Fehler " + IntToString(result) + u" aufgetreten !\r\nNetz\t" +
         (network ? u"1" : u"0") + u"\r\nLockfile\t" + lockFile;
}

int32_t NextTaskNumber(int32_t task) {
  // Masking first keeps negative input in range: -1 becomes 0x7FFFFFFF, whose successor wraps to 0
  // and is skipped, giving 1. Likewise 55443321 steps past 55443322 to 55443323.
  uint32_t next = static_cast<uint32_t>(task) & kTaskNumberMask;
  do {
    next = (next + 1) & kTaskNumberMask;
  } while (!UsableTaskNumber(next));
  return static_cast<int32_t>(next);
}

int32_t ModuleTaskNumber() {
  // Computed once per module and then reused; a load address whose low 31 bits are 0 or the setup
  // task's number moves on to the next usable number.
  static const int32_t number = [] {
    const uint32_t base =
        static_cast<uint32_t>(platform::ModuleLoadAddress(reinterpret_cast<const void*>(&ModuleAnchor))) &
        kTaskNumberMask;
    return UsableTaskNumber(base) ? static_cast<int32_t>(base) : NextTaskNumber(static_cast<int32_t>(base));
  }();
  return number;
}

cVornixs::cVornixs(cOpenDBs& openDBs) : FOpenDBs(openDBs) {}

void cVornixs::Connect(int32_t task, const String& lockFile, bool network) {
  if (FConnected) return;
  if (FExternalInUse) {
    FConnected = true;
    FWorkFileInst = FExternalHandle;
    FOwnsTask = false;
    return;
  }
  int32_t result = vorx::InitIdxForProcessStr(task, lockFile, network ? -1 : 0);
  // tries counts attempts, so at most kTaskNumberTries registrations are made in all, each with
  // the number after the one the engine reported as already registered.
  for (int32_t tries = 1; result == idxResTaskExists && tries < kTaskNumberTries; ++tries) {
    task = NextTaskNumber(task);
    result = vorx::InitIdxForProcessStr(task, lockFile, network ? -1 : 0);
  }
  FConnected = result == idxResOk;
  FOwnsTask = FConnected;
  // Kept even on failure, so hWorkFileInst shows the last number tried.
  FWorkFileInst = task;
  if (result == idxResOnlyOneApp) throw EVornixsOnlyOneApp(VornixsConnectMessage(result, network, lockFile));
  if (result != idxResOk) throw EVornixs(VornixsConnectMessage(result, network, lockFile));
}

void cVornixs::DisConnect() {
  // A dataset whose close fails does not keep the connection open; its
  // failure is raised once the connection has ended.
  std::exception_ptr failure;
  try {
    FOpenDBs.CloseAll();
  } catch (...) {
    failure = std::current_exception();
  }
  if (FConnected) {
    // The lock is released before the task ends, while FWorkFileInst still names the task it was
    // taken on.
    if (FOnlyOneApp) vorx::ClearOnlyOneApp(FWorkFileInst);
    FOnlyOneApp = false;
    if (FOwnsTask) vorx::QuitIdxForProcess(FWorkFileInst);
    FConnected = false;
    FOwnsTask = false;
    FWorkFileInst = 0;
  }
  if (failure) std::rethrow_exception(failure);
}

void cVornixs::CheckConnected(const String& caller) const {
  if (!FConnected) throw EVornixs(u"Es besteht keine Verbindung mit der Vornixs [" + caller + u"] !");
}

bool cVornixs::LockExklusive() {
  CheckConnected(u"LockExklusive");
  if (FOnlyOneApp) return true;
  // An answer of 0 means refused; FOnlyOneApp then stays false, so a later call asks the engine
  // again.
  if (vorx::SetOnlyOneApp(FWorkFileInst) == 0)
    throw EVornixsCannotLock(u"Beim exklusiven Zugriff auf die Vornixs ist ein Fehler aufgetreten !");
  FOnlyOneApp = true;
  return true;
}

bool cVornixs::UnlockExklusive() {
  CheckConnected(u"UnlockExklusive");
  bool released = true;
  if (FOnlyOneApp) released = vorx::ClearOnlyOneApp(FWorkFileInst) != 0;
  FOnlyOneApp = false;
  return released;
}

void cVornixs::UseExternalHandle(int32_t task) {
  if (task != 0) {
    FExternalHandle = task;
    FExternalInUse = true;
    return;
  }
  // The lender takes its task back: a connection on it ends here, without
  // ending the task (it is the lender's); the next connect registers the
  // module's own.
  const bool onLentTask = FConnected && !FOwnsTask;
  FExternalInUse = false;
  FExternalHandle = 0;
  if (onLentTask) DisConnect();
}
