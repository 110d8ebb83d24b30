// The small reader of the installation's ini files that every translator
// carries: the tariff years of the installation, the user's current tariff
// year and the quotation program.
//
// The main ini file is "BLINIT.INI" of the data folder (core/config/
// QELInFGl.h, with its fallback); the user ini file is "BLINIT" + user +
// ".INI" beside it. Both are read and written through the profile functions
// on every call (TIniFile). On a network installation ([Network] Installed
// not 0) with a workstation number (registry "WorkStation", else the
// environment variable "WORK_STATION_1"), the workstation section "Karte" +
// number overrides single keys: its key, when present, wins over the value of
// the normal section (also when it is empty).
//
// The user is [LOGIN] "UserKuerz" overridden by the workstation's
// "LastUser" (default "ZZ"; an empty name also counts as "ZZ", so that the
// user's settings never land in the main ini file). The user is offered to
// the process-wide last user (taken only while none is set).
//
// Missing files, sections or keys give the defaults; nothing here raises
// except a write that fails (EIniFileException).
#pragma once

#include <memory>

#include "core/base/StringList.h"
#include "core/config/TCustomIniFile.h"
#include "core/text/text.h"

class TMiniLogin {
 public:
  TMiniLogin();
  ~TMiniLogin();
  TMiniLogin(const TMiniLogin&) = delete;
  TMiniLogin& operator=(const TMiniLogin&) = delete;

  // Frees both ini files, releases the process-wide registry configuration,
  // resets the process-wide last user, and reads again (the data folder and
  // the workstation may have changed).
  void ReLoad();

  // The installation's tariff years: the value of every key of [TarifJahr]
  // of the main ini, "0" put in front up to two characters ("7" -> "07").
  void GetTarifJahre(TStringList& List);
  // The quotation program: the folder "EXEPfad" of [Login] (workstation key
  // "EXEPfad") joined with the first of "PEXO32.EXE", "KOVRA32.EXE",
  // "PEXO.EXE", "KOVRA.EXE", "DURMAX.EXE" whose program file exists there
  // (the platform's name of it, in any letter case); "" when none does or no
  // folder is set.
  String KvProgName();
  // The user's current tariff year: [Login] "OffTarifJahr" of the user ini
  // ("00"), padded to two characters; and setting it (padded the same way).
  String GetAktTarifJahr();
  void SetAktTarifJahr(const String& Year);

  // Fields in the order of the original record.
  bool IsNetWork = false;
  std::unique_ptr<TIniFile> MainIniFile;
  std::unique_ptr<TIniFile> UserIniFile;
  String NetSection;

  // The user whose ini file is read.
  const String& User() const { return FUser; }

 private:
  void Read();
  // The value of the key in the section, overridden by the workstation key
  // in NetSection when that is set.
  String ReadNetString(const String& Section, const String& Key, const String& Default, const String& NetKey);

  String FUser;
};

// The text with "0" put in front until it has at least two characters.
String PadTarifJahr(const String& Year);
