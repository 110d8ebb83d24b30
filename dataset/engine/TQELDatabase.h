// The database component of the dataset layer (unit qelvornixs): the
// module's connection to the record engine as programs see it, its lock file
// and network settings, the exclusive and burst modes of all open datasets,
// the counter of active applications, task lock files, file creation, and
// the alias file of a named database.
//
// Every component of a module shares the module's one connection (cVornixs,
// qelvornixs.h): connecting any of them registers the module's engine task,
// disconnecting any of them ends it. The unit keeps a default component; a
// component created later becomes the current one (QELDefaultDatabase) until
// it is destroyed.
//
// Life: the constructor registers the component in the module's list and
// makes it current. A component is "loaded" once its properties are set:
// Loaded() marks it so (as the end of streaming does) and applies a
// Connected set before; the unit's default is loaded from the start. Before
// that, setting Connected only keeps the value. The destructor disconnects
// when it is the unit's default, makes the component that was current before
// it current again (the default when that one is gone), closes the open
// datasets of its database name and leaves the list.
//
// The work lock file (taken at each connect, never while connected):
//   With UseQELIniFile (default), from the main ini file "BLINIT.INI":
//     lock file  [Network] LockFile, default "LOCK.DAT"; on a network
//                installation with a workstation number n a key "LockFile"
//                of section "Karte" + n replaces it;
//     Netzwerk   [Network] Installed <> 0;
//     ShouldLock true on a network, else [Network] MultiApp <> 0.
//     When the folder of the lock file does not exist: on a network
//     installation the connect fails with the EVornixs connect message
//     (result -104) naming the lock file, since workstations with different
//     lock files would miss each other's record locks; on a local one the
//     lock file becomes "LOCK.DAT" in the program's folder.
//   Without it: the LockFile property, else "LOCK.DAT".
//   A lock file without folder lies in the program's folder.
// LockPath is the folder of the work lock file (with its separator);
// AppLockFile is LockPath + the counter file name ("VORNIXS.APP").
#pragma once

#include <cstdint>
#include <memory>

#include "core/text/text.h"
#include "dataset/engine/IOpenDataSet.h"
#include "dataset/locks/cQELDataBaseEntries.h"

enum TExkLockMode : int32_t { elmNone, elmRead, elmWrite };

class TQELDatabase {
 public:
  TQELDatabase();
  virtual ~TQELDatabase();
  TQELDatabase(const TQELDatabase&) = delete;
  TQELDatabase& operator=(const TQELDatabase&) = delete;

  // The end of loading: marks the component loaded and applies Connected.
  void Loaded();
  bool IsLoaded() const { return FLoaded; }

  // ---- Published properties ----

  // The module's connection. Setting it on a loaded component connects or
  // disconnects at once (nothing when the state is already that); before
  // loading only the value is kept. Connect: a DatabaseFile that is named
  // but holds no aliases raises EDBNotFound "Databasefile " + file + " not
  // found or is empty !"; then the work lock file is taken and the module's
  // task registered (cVornixs::Connect, raising EVornixs or
  // EVornixsOnlyOneApp). Disconnect: Exklusive off, then cVornixs::DisConnect.
  bool Connected() const;
  void SetConnected(bool Value);
  // Connect on demand (DoAutoConnect); default true.
  bool AutoConnect() const { return FAutoConnect; }
  void SetAutoConnect(bool Value) { FAutoConnect = Value; }
  // The only-one-app lock of the module's task: true connects when needed
  // (DoAutoConnect) and locks (EVornixsCannotLock when refused); false
  // releases it.
  bool Exklusive() const;
  void SetExklusive(bool Value);

  // The following five raise EVornixs "Das Attribut kann nicht gesetzt
  // werden wenn die Vornixs verbunden ist !" while connected.
  bool UseQELIniFile() const { return FUseQELIniFile; }
  void SetUseQELIniFile(bool Value);
  bool Netzwerk() const { return FNetzwerk; }
  void SetNetzwerk(bool Value);
  const String& LockFile() const { return FLockFile; }
  void SetLockFile(const String& Value);
  bool ShouldLock() const { return FShouldLock; }
  void SetShouldLock(bool Value);
  // The alias file (cQELDataBaseEntries::SetDatabaseFile); also moves a
  // named LockFile into the alias file's folder, keeping its file name.
  const String& DatabaseFile() const { return FDatabaseFile; }
  void SetDatabaseFile(const String& Value);

  // The engine task number of the module's connection (0 when none).
  int32_t hVornixs() const;
  // The component's name, by which datasets and RegisterOpenTable find it.
  const String& DataBaseName() const { return FDataBaseName; }
  void SetDataBaseName(const String& Value) { FDataBaseName = Value; }
  // The exclusive file lock of every open dataset of the module: setting a
  // mode first releases the locks of the mode before (when there was one),
  // then locks every registered dataset for writing (elmWrite) or reading
  // (elmRead). Datasets registered later get the mode at registration.
  TExkLockMode DangerExkLockMode() const { return FDangerExkLockMode; }
  void SetDangerExkLockMode(TExkLockMode Value);
  // The burst mode of every open dataset of the module (for writing when
  // the danger mode is elmWrite): a change starts or ends it in each.
  bool BurstMode() const { return FBurstMode; }
  void SetBurstMode(bool Value);

  // ---- Public properties ----

  // The folder of the work lock file, with its separator (the work lock file
  // is taken first when it was not yet).
  String LockPath();
  // The counter file name, default "VORNIXS.APP", and its full name
  // LockPath + name.
  const String& AppLockFileName() const { return FAppLockFileName; }
  void SetAppLockFileName(const String& Value) { FAppLockFileName = Value; }
  String AppLockFile();
  // The number of active applications: connects when needed (AutoConnect
  // and loaded); connected, the engine's count (GetAnzActiveApp); else the
  // counter file read directly under the engine's lock (-1 on any error).
  int32_t ActiveApps();
  // Rewrites the counter file as this one value, under the engine's lock
  // (raises the EWin32File classes when it cannot).
  void SetActiveApps(int32_t Value);
  // The work lock file as the engine gets it (Windows-1252) and as text;
  // empty until first taken.
  AnsiString WorkLockFile() const;
  const String& WorkLockFileAsStr() const { return FWorkLockFile; }
  // The aliases of DatabaseFile.
  cQELDataBaseEntries& Aliases() { return FDataBaseEntries; }

  // ---- Operations ----

  // When AutoConnect, loaded and not connected: connect. Then raises EVornixs
  // "Es besteht keine Verbindung mit der Vornixs [TQELDatabase.DoAutoConnect] !"
  // when still not connected.
  void DoAutoConnect();
  // Creates a record file from its definition file (IdxCreate after
  // DoAutoConnect): the engine's result.
  int32_t CreateDBMS(const String& name);
  // Builds a record file anew from its own header record: opens it, reads
  // the header record, writes a definition file from it, creates the file
  // (IdxCreate) and deletes the definition file again. As the engine's
  // create does, this EMPTIES the file: its records are gone, its structure
  // (keys, record length, file number, kind, version) stays.
  // A file that cannot be opened or whose header cannot be read raises
  // EDefCreateError "Error on read headerrecord of db " + name; a failed
  // create (or definition file) raises EDBCreateError "Error on create db "
  // + name.
  void ReCreateDBMS(const String& name);
  // Writes a new file number into the file's header (after DoAutoConnect):
  // an open result below 1 as it is, else the result of IdxWriteNewFileNo.
  int32_t SetNewFileNo(const String& name, int32_t number);
  // Adds an open dataset to the module's list (EDBAlreadyReg when there)
  // and gives it the current danger lock and burst mode; with false removes
  // it.
  void RegisterOpenTable(IOpenDataSet* dataSet, bool doRegister);
  // Takes the task lock file name ("name.LOK" in the lock folder):
  // CreateTaskLockFile is tried again, pausing between tries, until it
  // succeeds or more than timeoutMs milliseconds of the platform clock have
  // passed since the first try. Answers whether it is held.
  bool createTaskLockFile(const String& name, int32_t timeoutMs);
  // Releases it: whether the engine released it.
  bool freeTaskLockFile(const String& name);
  // The version text of the layer's version function ("v1"), asked once;
  // "unknown" when it answers none.
  String getVersionsString();
  // Whether the version text offers prefetching (it holds "prefetch").
  bool getIsPrefetchImplemented();

 private:
  friend struct QELVornixsUnit;

  // Raises the EVornixs "Das Attribut ..." text while connected.
  void CheckNotConnected() const;
  template <typename T>
  void SetWhileClosed(T& field, const T& value) {
    CheckNotConnected();
    field = value;
  }
  void DoConnect();
  void DoDisconnect();
  void TakeWorkLockFile();
  void TakeWorkLockFileFromIni(String& lockFile);

  bool FLoaded = false;
  bool FStreamedConnected = false;
  bool FAutoConnect = true;
  bool FUseQELIniFile = true;
  bool FNetzwerk = false;
  bool FShouldLock = false;
  String FLockFile;
  String FDatabaseFile;
  String FDataBaseName;
  TExkLockMode FDangerExkLockMode = elmNone;
  bool FBurstMode = false;
  String FAppLockFileName = u"VORNIXS.APP";
  String FWorkLockFile;
  TQELDatabase* FPrevious = nullptr;
  cQELDataBaseEntries FDataBaseEntries;
  bool FVersionAsked = false;
  String FVersion;
  bool FPrefetch = false;
};
