// The installation and user context: user abbreviation, network flags,
// workstation number, the folders of offers, programs, addresses and
// executables, the lock file, the tariff year and the two languages.
//
// Read once, when the object is created, straight from the main ini file
// "BLINIT.INI" and the user's ini file with the profile functions (texts with
// buffers of 512 characters, values that a workstation may override with
// 1024). On a network installation a non-empty key of the workstation's
// section "Karte" + number wins over the same key of the normal section; an
// empty one does not. When "BLINIT.INI" is missing the object is not usable
// (IsInitOk false) and, unless switched off, a message box says so.
#pragma once

#include <cstdint>

#include "core/text/text.h"

enum TLoginAppServerMode { lasmNone = 0, lasmRemote = 1, lasmLocal = 2 };

class cLoginObj {
 public:
  cLoginObj();
  cLoginObj(const cLoginObj& other) = default;
  cLoginObj& operator=(const cLoginObj& other) = default;
  virtual ~cLoginObj() = default;

  virtual bool IsInitOk() const { return FInitOk; }

  // The data folder (with the fallback, not cached).
  static String GetQELDirName();
  // Switches the message box about a missing main ini file on or off for the
  // whole process; answers the old setting (on at start).
  static bool SetLoginShowErrors(bool flag);

  // "Karte" + workstation number.
  String getNetValSection() const;
  // The lock file: the network value of "NetWork"/"LockFile" ("LOCK.DAT"),
  // read on each call; and its folder without a trailing separator.
  String getLockFileName() const;
  String getLockFilePath() const { return LockFilePath(); }
  String LockFilePath() const;
  // "AdrLogin"/"AdrDB" of the user ini file ("UnKnown"), read on each call.
  String getAdrMandant() const;
  String AdrMandant() const { return getAdrMandant(); }
  // The folder programs start in: ExePath or the running program's folder.
  String getProgStartDir() const;

  const String& UserKuerzel() const { return FUserKuerzel; }
  const String& IniFileName() const { return FIniName; }
  const String& UserIniFileName() const { return FUserIniName; }
  const String& KVPath() const { return FKVPath; }
  const String& BLPath() const { return FBLPath; }
  const String& AdrPath() const { return FAdrPath; }
  const String& ExePath() const { return FExePath; }
  const String& TarifJahr() const { return FTarifJahr; }
  // Assigns the text with "0" put in front until it has two characters.
  void SetTarifJahr(const String& value);
  const String& KarteNr() const { return FKarteNr; }
  bool IsNet() const { return FIsNet; }
  bool IsMultiApp() const { return FIsMultiApp; }
  uint32_t DlgSprache() const { return FDlgSprache; }
  uint32_t PrjSprache() const { return FPrjSprache; }
  bool NeverDraw3D() const { return FNeverDraw3D; }
  const String& ProgStartDir() const { return FProgStartDir; }
  bool useExePathAsStartDir() const { return FUseExePathAsStartDir; }
  TLoginAppServerMode AppServerMode() const { return FAppServerMode; }

 private:
  bool ReadAllPathNames();
  // Section/key of the main ini file, with the workstation override.
  String ReadNetValue(const String& section, const String& key, const String& def) const;

  String FUserKuerzel;
  String FIniName;
  String FUserIniName;
  String FKVPath;
  String FBLPath;
  String FAdrPath;
  String FExePath;
  String FTarifJahr;
  String FKarteNr;
  bool FIsNet = false;
  bool FIsMultiApp = false;
  bool FInitOk = false;
  uint32_t FDlgSprache = 1;
  uint32_t FPrjSprache = 1;
  bool FNeverDraw3D = false;
  String FProgStartDir;
  bool FUseExePathAsStartDir = true;
  TLoginAppServerMode FAppServerMode = lasmNone;
};
