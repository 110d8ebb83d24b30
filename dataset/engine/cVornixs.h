// The module's connection to the record engine (unit qelvornixs): one engine
// task per module, registered on the first connect of any database
// component and ended by the disconnect (or the module's end).
//
// The task number is the module's instance handle (ModuleTaskNumber). A
// module that was lent a task (UseExternalEngineHandle: the installer
// support library lends its own, the patcher its caller's) takes that task
// instead and neither registers nor ends one.
//
// Engine calls go through the module's entry table (VornixEntries.h).
#pragma once

#include <cstdint>

#include "core/text/text.h"

class cOpenDBs;

// The task number lent by the installer support library.
constexpr int32_t kSetupEngineTask = 55443322;

// The module's own task number: its load address (the instance handle of a
// Windows module) in 31 bits, never 0 and never kSetupEngineTask. Two
// modules of one process have different numbers unless their addresses
// agree in those bits; a registration answered -101 then takes the next.
int32_t ModuleTaskNumber();
// The number after task among the 31-bit numbers that are neither 0 nor
// kSetupEngineTask (wrapping after 2^31 - 1).
int32_t NextTaskNumber(int32_t task);

// The connect failure text:
//   "Beim Verbinden mit der Vornixs ist der Fehler <result> aufgetreten !"
//   CR LF "Netz" TAB "1"/"0" CR LF "Lockfile" TAB <lock file>
String VornixsConnectMessage(int32_t result, bool network, const String& lockFile);

class cVornixs {
 public:
  // How many numbers a connect tries while the engine answers -101 (the
  // number is registered in this process already).
  static constexpr int32_t kTaskNumberTries = 64;

  explicit cVornixs(cOpenDBs& openDBs);
  cVornixs(const cVornixs&) = delete;
  cVornixs& operator=(const cVornixs&) = delete;

  // Nothing when connected. With a lent task: connected on it, no engine
  // call. Otherwise registers the task (InitIdxForProcess with the lock file
  // as Windows-1252 text and -1 for a network, else 0); while the engine
  // answers -101 the next number is tried. The task number is remembered
  // also when the registration fails; then the connection stays closed and
  // raises EVornixsOnlyOneApp (-103) or EVornixs (any other result) with
  //   "Beim Verbinden mit der Vornixs ist der Fehler <r> aufgetreten !" CR LF
  //   "Netz" TAB "1"/"0" CR LF "Lockfile" TAB <lock file>
  void Connect(int32_t task, const String& lockFile, bool network);
  // Closes every open dataset of the module; when connected, releases the
  // only-one-app lock when held, ends the task when this connection
  // registered it (never a lent one), and clears the task number. A failing
  // close is raised after the connection has ended.
  void DisConnect();

  // The only-one-app lock of the task (no other process may register while
  // it is held): true, or EVornixsCannotLock when the engine refuses. Held
  // already: true without an engine call.
  bool LockExklusive();
  // Releases it: the engine's answer when it was held, true when it was
  // not; not held afterwards in any case.
  bool UnlockExklusive();
  // Raises EVornixs "Es besteht keine Verbindung mit der Vornixs [<caller>] !"
  // when not connected.
  void CheckConnected(const String& caller) const;

  bool Connected() const { return FConnected; }
  int32_t hWorkFileInst() const { return FWorkFileInst; }
  bool OnlyOneApp() const { return FOnlyOneApp; }
  // Whether the task in use was registered by this connection.
  bool OwnsTask() const { return FOwnsTask; }

  // UseExternalEngineHandle (qelvornixs.h).
  void UseExternalHandle(int32_t task);
  bool ExternalHandleInUse() const { return FExternalInUse; }
  int32_t ExternalHandle() const { return FExternalHandle; }

 private:
  cOpenDBs& FOpenDBs;
  bool FConnected = false;
  int32_t FWorkFileInst = 0;
  bool FOnlyOneApp = false;
  bool FOwnsTask = false;
  bool FExternalInUse = false;
  int32_t FExternalHandle = 0;
};
