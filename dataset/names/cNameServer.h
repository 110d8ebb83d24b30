// The name server: full names of the installation's files from a folder kind
// and a file name.
//
// A server holds the installation's folders: the program folder of the
// executables, the data folder (BLDAT) with the family folder (HEIZUNG) and
// the macro folder (MAKROS), the offer folder with one subfolder per tariff
// year, the address folder with one subfolder per tenant, and the two header
// folders beside the address folder. Paths stay in Windows form ("C:\...");
// the platform layer maps them to files (drive table, names found without
// regard to case).
//
// Folders from the ini files (InitFromIniFiles), each read with the
// workstation override of the main ini file "BLINIT.INI" (the key of the
// section "Karte<n>" on a network installation):
//
//   QELExePath    [Login] EXEPfad                 C:\DORNAKE\BRELLOCK
//   QELUpdSrc     [Login] UpdtSrc; when empty the folder part of QELExePath
//                 + "UpdtSrc"                      C:\DORNAKE\UpdtSrc
//   QELBLDatPath  [Login] BLPfad                  C:\DORNAKE\BLDAT
//   QELBLPath     QELBLDatPath\HEIZUNG
//   QELKVPath     [Login] OffPfad                 C:\DORNAKE\BLDAT\OFF
//   AdrPath       [Login] AdrPfad                 C:\DORNAKE\BLDAT\ADRVER
//   HdrPath       folder part of AdrPath + "HEADERS"   (D:\DATA\ADRVER gives
//   NewHdrPath    folder part of AdrPath + "NEWDBHDR"   D:\DATA\NEWDBHDR)
//   NetWork       [Network] Installed             false
//   LockPath      [Network] LockFile              C:\LOCK.DAT
//   ProgStartDir  QELExePath when [Login] UseExePathAsStartDir is "1" (the
//                 default), else the running program's folder
//   TarifJahr     user ini [Login] OffTarifJahr: its first two characters,
//                 "0" in front up to two ("7" gives "07", "2023" gives "20")
//   AdrMandant    user ini [AdrLogin] AdrDB: its first eight characters
//
// A missing or unreadable main ini file leaves every built-in default (and
// IniFileInit false); a missing user ini file leaves tariff year and tenant
// as they were. Nothing here raises, except TarifJahrWithCentury.
#pragma once

#include <cstdint>

#include "core/text/text.h"

class cMainIniFile;

// The folder kinds.
enum TQELPathes : int32_t {
  TAPNone = 0,
  TAPOff = 1,        // offer folder
  TAPOffTarif = 2,   // offer folder + tariff year
  TAPAdr = 3,        // address folder + tenant
  TAPBL = 4,         // family folder
  TAPAdrRoot = 5,    // address folder
  TAPDatabase = 6,   // a database's own file name
  TAPExe = 7,        // executables
  TAPMakro = 8,      // macro folder
};

class cNameServer {
 public:
  // A server with the built-in defaults.
  cNameServer();
  // A server filled from the ini files; the tariff year and the tenant stay
  // empty when the user ini file cannot be read. The caller owns it.
  static cNameServer* IniFileCreate();

  // The module's name servers. Each module (program or library) that links
  // the dataset layer has its own: the default server (built-in defaults)
  // and the ini server are made on first use and freed at the module's end.
  //
  // The current server: the one installed by MakeCurrent, else the default.
  static cNameServer* NameServer();
  // Installs a server as the current one (nullptr: the default again) and
  // answers the previously current one, nullptr when that was the default.
  // The installed server stays owned by its creator, who uninstalls it
  // before freeing it.
  static cNameServer* MakeCurrent(cNameServer* server);
  // The module's server filled from the ini files, created on the first
  // call (it never re-reads them by itself).
  static cNameServer* IniNameServer();
  virtual ~cNameServer() = default;
  cNameServer(const cNameServer&) = delete;
  cNameServer& operator=(const cNameServer&) = delete;

  // The folder and the name with exactly one "\" between them (an empty name
  // gives the folder with a trailing "\"); an empty folder gives the name.
  static String MakeName(const String& path, const String& name);

  // Full names, each in one folder (the header above).
  virtual String MakeBLName(const String& name) const;       // family folder
  virtual String MakeMakroName(const String& name) const;    // data folder\MAKROS
  virtual String MakeOffName(const String& name) const;      // offer folder
  virtual String MakeOffTarifName(const String& name) const; // offer folder\tariff year
  virtual String MakeNewHdrName(const String& name) const;   // NewHdrPath
  // The address folder; an empty name means "DBNRDATA.DAT".
  virtual String MakeAdrRootName(const String& name) const;
  // The address folder\tenant; the name "ADRVER\DBNRDATA.DAT" itself (exact
  // case) gives the address folder's DBNRDATA.DAT.
  virtual String MakeAdrName(const String& name) const;
  virtual String MakeBLDatName(const String& name) const;    // data folder
  virtual String MakeExeName(const String& name) const;      // executables
  virtual String MakeProgExecName(const String& name) const; // ProgStartDir

  // By kind: TAPOff, TAPOffTarif, TAPAdr, TAPBL, TAPAdrRoot, TAPExe,
  // TAPMakro; the other kinds (TAPNone, TAPDatabase) give the name unchanged.
  String MakeFileName(TQELPathes kind, const String& name) const;
  // The folder of a kind (TAPOff, TAPOffTarif, TAPAdr, TAPBL, TAPAdrRoot,
  // TAPExe); empty for the others.
  String GetPath(TQELPathes kind) const;
  // Which folder a full name lies in: false (TAPNone) for an empty or blank
  // name. Otherwise true; the upper-cased name is compared, without regard
  // to case, with the names its file-name part would get in the offer,
  // tariff-year, tenant, address, data, executables and macro folders, in
  // this order (a file of the data folder reports TAPBL). The first equal
  // one gives the kind and fileName the upper-cased file-name part; none
  // gives TAPNone and fileName the whole upper-cased name.
  bool GetNameAndPathType(const String& fullName, String& fileName, TQELPathes& kind) const;

  const String& QELExePath() const { return FQELExePath; }
  void SetQELExePath(const String& v) { FQELExePath = v; }
  const String& QELBLDatPath() const { return FQELBLDatPath; }
  void SetQELBLDatPath(const String& v) { FQELBLDatPath = v; }
  const String& QELKVPath() const { return FQELKVPath; }
  void SetQELKVPath(const String& v) { FQELKVPath = v; }
  const String& QELBLPath() const { return FQELBLPath; }
  void SetQELBLPath(const String& v) { FQELBLPath = v; }
  // Held as 8-bit text of at most 2 characters.
  String TarifJahr() const;
  // The first two characters.
  void SetTarifJahr(const String& v);
  // The four-digit year of 1.1. + tariff year, the two-digit year placed by
  // the date settings' century window ("98" in 2025 gives "1998"). A tariff
  // year that is no date raises EConvertError.
  String TarifJahrWithCentury() const;
  const String& HdrPath() const { return FHdrPath; }
  void SetHdrPath(const String& v) { FHdrPath = v; }
  const String& NewHdrPath() const { return FNewHdrPath; }
  void SetNewHdrPath(const String& v) { FNewHdrPath = v; }
  const String& AdrPath() const { return FAdrPath; }
  void SetAdrPath(const String& v) { FAdrPath = v; }
  // Held as 8-bit text of at most 8 characters.
  String AdrMandant() const;
  // The first eight characters, trailing blanks removed.
  void SetAdrMandant(const String& v);
  const String& LockPath() const { return FLockPath; }
  void SetLockPath(const String& v) { FLockPath = v; }
  bool NetWork() const { return FIsNetWork; }
  void SetNetWork(bool v) { FIsNetWork = v; }
  const String& ProgStartDir() const { return FProgStartDir; }
  const String& QELUpdSrc() const { return FQELUpdSrc; }
  void SetQELUpdSrc(const String& v) { FQELUpdSrc = v; }
  // True when filled from the ini files. Setting true fills the server from
  // the ini files; setting false restores the built-in defaults.
  bool IniFileInit() const { return FIniFileInit; }
  void SetIniFileInit(bool v);

 private:
  struct Empty {};
  explicit cNameServer(Empty) {}

  void SetDefaults();
  // Fills the folders from the main ini file, then tariff year and tenant
  // from the user ini file (the rules in the header above).
  void InitFromIniFiles();
  void ReadMainIni(cMainIniFile& mainIni);
  void ReadUserIni(cMainIniFile& mainIni);

  String FQELExePath;
  String FQELBLDatPath;
  String FQELKVPath;
  String FQELBLPath;
  AnsiString FTarifJahr;
  String FHdrPath;
  String FNewHdrPath;
  String FAdrPath;
  AnsiString FAdrMandat;
  bool FIsNetWork = false;
  String FLockPath;
  String FProgStartDir;
  String FQELUpdSrc;
  bool FIniFileInit = false;
};

