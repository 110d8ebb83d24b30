/*
 * Implements the database component on the unit's one shared engine connection, with a chain of
 * previously current components so that the unit's current pointer stays on a living one.
 * Connecting first settles the work lock file, from the ini file or the LockFile property, and
 * then registers the module's task; the settings that feed it refuse changes while connected.
 * Danger lock and burst modes go to every dataset in the open list, and to each dataset as it
 * registers.
 */
#include "dataset/engine/TQELDatabase.h"

#include <cstring>

#include "core/config/QELInFGl.h"
#include "core/config/cUserIniFile.h"
#include "core/files/cWin32File.h"
#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "dataset/deffile/cQELDBDefFile.h"
#include "dataset/engine/AppCounterFile.h"
#include "dataset/engine/QELVornixsUnit.h"
#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/VornixsErrors.h"
#include "platform/clock.h"

namespace {

constexpr char16_t kDefaultLockFile[] = u"LOCK.DAT";
constexpr int32_t kVersionBufferSize = 513;

// The unit's objects; after the module's end there is no connection.
QELVornixsUnit& Unit() {
  // After the module's end TheQELVornixsUnit answers nullptr, so every call that needs the
  // connection raises here.
  QELVornixsUnit* unit = TheQELVornixsUnit();
  if (unit == nullptr) throw EVornixs(u"Es besteht keine Verbindung mit der Vornixs [TQELDatabase] !");
  return *unit;
}

cVornixs& Vornixs() { return Unit().vornixs; }
cOpenDBs& OpenDBs() { return Unit().openDBs; }

bool ModuleConnected() {
  QELVornixsUnit* unit = ExistingQELVornixsUnit();
  return unit != nullptr && unit->vornixs.Connected();
}

}  // namespace

// ---- Life ----

TQELDatabase::TQELDatabase() {
  QELVornixsUnit* unit = TheQELVornixsUnit();
  // Without a unit the component stays out of the list and never becomes current; its destructor
  // then does nothing.
  if (unit == nullptr) return;
  unit->databases.Add(this);
  // FPrevious remembers the component this one displaces, which forms a chain back to the one that
  // was current before it.
  FPrevious = unit->current;
  unit->current = this;
}

TQELDatabase::~TQELDatabase() {
  QELVornixsUnit* unit = ExistingQELVornixsUnit();
  if (unit == nullptr || !unit->databases.Contains(this)) return;
  // The unit's default (no component was current before it) ends the
  // module's connection.
  if (FPrevious == nullptr) {
    try {
      DoDisconnect();
    } catch (...) {
      // A destructor raises nothing; the connection is closed regardless.
    }
  }
  // Components that were made while this one was current fall back to the
  // one before it, so the current one is always alive.
  for (int32_t i = 0; i < unit->databases.Count(); ++i) {
    TQELDatabase* other = unit->databases.GetDataBaseByIdx(i);
    if (other->FPrevious == this) other->FPrevious = FPrevious;
  }
  if (unit->current == this) {
    TQELDatabase* fallback = FPrevious != nullptr ? FPrevious : unit->defaultDatabase;
    // When the fallback is this component itself (the default being destroyed), no component is
    // current afterwards.
    unit->current = fallback != this ? fallback : nullptr;
  }
  try {
    unit->databases.Erase(this);
  } catch (...) {
    // Its datasets are closed (or dropped from the list) regardless.
  }
}

void TQELDatabase::Loaded() {
  FLoaded = true;
  if (FStreamedConnected) SetConnected(true);
}

// ---- Connection ----

bool TQELDatabase::Connected() const { return ModuleConnected(); }

void TQELDatabase::SetConnected(bool Value) {
  // Before Loaded the value is only kept; Loaded applies it, so streamed properties such as the
  // lock file are all set before connecting.
  if (!FLoaded) {
    FStreamedConnected = Value;
    return;
  }
  // Setting the state it already has does nothing, so no second connect or disconnect reaches the
  // engine.
  if (Value == Connected()) return;
  if (Value)
    DoConnect();
  else
    DoDisconnect();
}

void TQELDatabase::DoConnect() {
  // An alias file that was named but gave no entries is refused before the engine is touched; an
  // unnamed one is allowed.
  if (!FDatabaseFile.empty() && FDataBaseEntries.Count() == 0)
    throw EDBNotFound(u"Databasefile " + FDatabaseFile + u" not found or is empty !");
  cVornixs& vornixs = Vornixs();
  // The work lock file is taken only for a new connection; when the module is already connected,
  // the value kept from before is passed.
  if (!vornixs.Connected()) TakeWorkLockFile();
  vornixs.Connect(ModuleTaskNumber(), FWorkLockFile, FNetzwerk);
}

void TQELDatabase::DoDisconnect() {
  SetExklusive(false);
  Vornixs().DisConnect();
}

void TQELDatabase::DoAutoConnect() {
  if (FAutoConnect && FLoaded && !Connected()) SetConnected(true);
  Vornixs().CheckConnected(u"TQELDatabase.DoAutoConnect");
}

int32_t TQELDatabase::hVornixs() const {
  QELVornixsUnit* unit = ExistingQELVornixsUnit();
  return unit != nullptr ? unit->vornixs.hWorkFileInst() : 0;
}

bool TQELDatabase::Exklusive() const {
  QELVornixsUnit* unit = ExistingQELVornixsUnit();
  return unit != nullptr && unit->vornixs.OnlyOneApp();
}

void TQELDatabase::SetExklusive(bool Value) {
  if (Value) {
    DoAutoConnect();
    Vornixs().LockExklusive();
  } else if (Exklusive()) {
    // Not held (never, or disconnected since) means nothing to release.
    Vornixs().UnlockExklusive();
  }
}

// ---- Settings that need a closed connection ----

void TQELDatabase::CheckNotConnected() const {
  if (Connected()) throw EVornixs(u"Das Attribut kann nicht gesetzt werden wenn die Vornixs verbunden ist !");
}

void TQELDatabase::SetUseQELIniFile(bool Value) { SetWhileClosed(FUseQELIniFile, Value); }
void TQELDatabase::SetNetzwerk(bool Value) { SetWhileClosed(FNetzwerk, Value); }
void TQELDatabase::SetLockFile(const String& Value) { SetWhileClosed(FLockFile, Value); }
void TQELDatabase::SetShouldLock(bool Value) { SetWhileClosed(FShouldLock, Value); }

void TQELDatabase::SetDatabaseFile(const String& Value) {
  CheckNotConnected();
  FDataBaseEntries.SetDatabaseFile(Value);
  FDatabaseFile = Value;
  // A lock file that is already named follows the alias file: its folder becomes the alias file's
  // work path, and its file name stays.
  if (!FLockFile.empty()) FLockFile = FDataBaseEntries.WorkPath() + ExtractFileName(FLockFile);
}

// ---- The work lock file ----

void TQELDatabase::TakeWorkLockFileFromIni(String& lockFile) {
  cMainIniFile ini(false);
  FNetzwerk = ini.IsNetWork();
  // A network installation always locks; a local one locks only when MultiApp is set.
  FShouldLock = FNetzwerk || ini.ReadBool(u"Network", u"MultiApp", false);
  // On a network installation the workstation's section may name its own.
  lockFile = ini.ReadNetString(u"Network", u"LockFile", kDefaultLockFile, u"LockFile");
  // An empty configured name falls back to LOCK.DAT, which has no folder and so lands in the
  // program's folder.
  if (lockFile.empty()) lockFile = kDefaultLockFile;
  const String folder = ExtractFilePath(lockFile);
  // No folder means the program's folder (see TakeWorkLockFile), so only a named folder is
  // checked.
  if (folder.empty() || ConfigDirectoryExists(folder)) return;
  // Workstations with different lock files would not see each other's
  // record locks: a network installation must reach the configured one.
  if (FNetzwerk) throw EVornixs(VornixsConnectMessage(idxResBadLockFile, true, lockFile));
  lockFile = kDefaultLockFile;
}

void TQELDatabase::TakeWorkLockFile() {
  String lockFile;
  if (FUseQELIniFile)
    TakeWorkLockFileFromIni(lockFile);
  else
    lockFile = FLockFile.empty() ? String(kDefaultLockFile) : FLockFile;
  // Example: LOCK.DAT becomes the program folder joined with LOCK.DAT; a name with any folder is
  // kept as given.
  if (ExtractFilePath(lockFile).empty()) lockFile = JoinConfigPath(GetProgramFolder(), lockFile);
  FWorkLockFile = lockFile;
}

AnsiString TQELDatabase::WorkLockFile() const { return UnicodeToAnsi(FWorkLockFile); }

String TQELDatabase::LockPath() {
  if (FWorkLockFile.empty() && !Connected()) TakeWorkLockFile();
  return ExtractFilePath(FWorkLockFile);
}

String TQELDatabase::AppLockFile() { return LockPath() + FAppLockFileName; }

// ---- Counter of active applications ----

int32_t TQELDatabase::ActiveApps() {
  // Connects like DoAutoConnect but does not raise when it stays unconnected, since the counter
  // file can be read without the engine.
  if (FAutoConnect && FLoaded && !Connected()) SetConnected(true);
  if (Connected()) return vorx::GetAnzActiveApp(hVornixs());
  String file;
  try {
    file = AppLockFile();
  } catch (...) {
    return -1;
  }
  return ReadAppCounterFile(file);
}

void TQELDatabase::SetActiveApps(int32_t Value) { WriteAppCounterFile(AppLockFile(), Value); }

// ---- Modes of the open datasets ----

void TQELDatabase::SetDangerExkLockMode(TExkLockMode Value) {
  cOpenDBs& openDBs = OpenDBs();
  // Releases under the old mode before storing the new one; setting the same mode again unlocks
  // and relocks every dataset.
  if (FDangerExkLockMode != elmNone) openDBs.ForEach([](IOpenDataSet* ds) { ds->DangerUnlockExklusiv(); });
  FDangerExkLockMode = Value;
  if (Value != elmNone) {
    const bool forWrite = Value == elmWrite;
    openDBs.ForEach([forWrite](IOpenDataSet* ds) { ds->DangerLockExklusiv(forWrite); });
  }
}

void TQELDatabase::SetBurstMode(bool Value) {
  if (Value == FBurstMode) return;
  FBurstMode = Value;
  // Burst mode is for writing only when the danger lock mode is elmWrite; elmRead and elmNone both
  // start it for reading.
  const bool forWrite = FDangerExkLockMode == elmWrite;
  OpenDBs().ForEach([Value, forWrite](IOpenDataSet* ds) {
    if (Value)
      ds->StartBurstMode(forWrite);
    else
      ds->EndBurstMode();
  });
}

void TQELDatabase::RegisterOpenTable(IOpenDataSet* dataSet, bool doRegister) {
  cOpenDBs& openDBs = OpenDBs();
  if (!doRegister) {
    openDBs.UnRegister(dataSet);
    return;
  }
  openDBs.Register(dataSet);
  // A dataset that registers late gets the lock and then the burst mode in force, the same modes
  // the earlier datasets were given.
  if (FDangerExkLockMode != elmNone) dataSet->DangerLockExklusiv(FDangerExkLockMode == elmWrite);
  if (FBurstMode) dataSet->StartBurstMode(FDangerExkLockMode == elmWrite);
}

// ---- Task lock files ----

bool TQELDatabase::createTaskLockFile(const String& name, int32_t timeoutMs) {
  const uint64_t start = platform::TickCount64();
  for (;;) {
    if (vorx::CreateTaskLockFileStr(hVornixs(), name) != 0) return true;
    // Elapsed ticks are compared as signed values; with timeoutMs 0 the tries repeat until the
    // clock moves, and with a negative timeout there is exactly one try.
    if (static_cast<int64_t>(platform::TickCount64() - start) > static_cast<int64_t>(timeoutMs)) return false;
    platform::PauseBetweenAttempts();
  }
}

bool TQELDatabase::freeTaskLockFile(const String& name) { return vorx::FreeTaskLockFileStr(hVornixs(), name) != 0; }

// ---- Files ----

int32_t TQELDatabase::CreateDBMS(const String& name) {
  DoAutoConnect();
  return vorx::IdxCreateStr(hVornixs(), name);
}

void TQELDatabase::ReCreateDBMS(const String& name) {
  DoAutoConnect();
  const int32_t task = hVornixs();
  GetIdxDataRec header{};
  bool headerRead = false;
  const int32_t file = vorx::IdxOpenStr(task, name);
  if (file > 0) {
    headerRead = vorx::IdxGetHeaderRecord(task, file, &header) == idxResOk;
    vorx::IdxClose(task, file);
  }
  if (!headerRead) throw EDefCreateError(u"Error on read headerrecord of db " + name);

  cQELDBDefFile def;
  int32_t result = idxResCreateFailed;
  try {
    def.UseHeaderRecord(header);
    def.SetFileName(name);
    def.Save();
    result = vorx::IdxCreateStr(task, name);
  } catch (...) {
    result = idxResCreateFailed;
  }
  // The temporary definition file is deleted whether the create worked or not, once it had a name.
  if (!def.FileName().empty()) cWin32File::DeleteFile(def.FileName());
  if (result != idxResOk) throw EDBCreateError(u"Error on create db " + name);
}

int32_t TQELDatabase::SetNewFileNo(const String& name, int32_t number) {
  DoAutoConnect();
  const int32_t task = hVornixs();
  const int32_t file = vorx::IdxOpenStr(task, name);
  if (file < 1) return file;
  const int32_t result = vorx::IdxWriteNewFileNo(task, file, number);
  vorx::IdxClose(task, file);
  return result;
}

// ---- Version ----

String TQELDatabase::getVersionsString() {
  if (!FVersionAsked) {
    FVersionAsked = true;
    char buffer[kVersionBufferSize] = {};
    const int32_t length = vorx::IdxGetVersionsInfoStub(buffer, kVersionBufferSize);
    // A length outside 1..512 is ignored, and strnlen stops at the first zero within it. With the
    // stub: length 2, buffer "v1", so FVersion is v1 and FPrefetch false.
    if (length > 0 && length < kVersionBufferSize)
      FVersion = AnsiToUnicode(AnsiString(buffer, strnlen(buffer, static_cast<size_t>(length))));
    if (FVersion.empty()) FVersion = u"unknown";
    FPrefetch = FVersion.find(u"prefetch") != String::npos;
  }
  return FVersion;
}

bool TQELDatabase::getIsPrefetchImplemented() {
  getVersionsString();
  return FPrefetch;
}
