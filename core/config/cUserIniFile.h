// The installation's ini files: the user ini file "BLINIT" + abbreviation +
// ".INI" and the main ini file "BLINIT.INI" of the data folder.
//
// Reads go through a memory ini (TQELMemIniFile) when it is switched on, else
// through the profile functions; every write goes to the file through the
// profile functions at once (a memory ini that is already loaded does not
// see it).
#pragma once

#include <memory>

#include "core/base/Exception.h"
#include "core/config/TCustomIniFile.h"
#include "core/config/TQELMemIniFile.h"

// A missing user or main ini file: "IniFile ! found " + file name.
class cIniFileExcept : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "cIniFileExcept"; }
};

class cMainIniFile;

class cUserIniFile : public TIniFile {
 public:
  // The user ini file of the abbreviation (GetBlInitFileName); raises
  // cIniFileExcept when it does not exist.
  cUserIniFile(const String& userKuerzel, bool useMemIniFile);
  ~cUserIniFile() override;

  // The user ini of the current user of the main ini ("Login"/"UserKuerz",
  // workstation key "LastUser", through GetLastUser).
  static std::unique_ptr<cUserIniFile> IniCreate(cMainIniFile& mainIni, bool useMemIniFile);
  // The user ini of an installation medium: drive + ":\DORNAKE\BLDAT\BLINIT"
  // + abbreviation + ".INI".
  static std::unique_ptr<cUserIniFile> CDCreate(char16_t drive, bool useMemIniFile, const String& userKuerzel);
  // Without the memory ini; an empty abbreviation means the current user.
  static std::unique_ptr<cUserIniFile> createInstance(const String& userKuerzel);
  // The current user's abbreviation from the main ini, through GetLastUser.
  static String readCurUserKuerzel();

  bool useMemIniFile() const { return FMemIni != nullptr; }
  // Switches the memory ini on (a new one over the same file) or off;
  // answers the old state.
  bool setUseMemIniFile(bool flag);

  String ReadString(const String& Section, const String& Ident, const String& Default) override;
  void ReadSection(const String& Section, TStringList& Strings) override;
  void ReadSections(TStringList& Strings) override;
  void ReadSectionValues(const String& Section, TStringList& Strings) override;

  // The keys of the section, each replaced by its value.
  void ReadSectionVar(const String& Section, TStringList& Strings);
  // "Login"/"OffTarifJahr", "0" put in front until it has two characters.
  String ReadOffTarifJahr(const String& Default);

 protected:
  // For the derived classes: the file given, checked to exist.
  struct ByFileName {};
  cUserIniFile(ByFileName, const String& fileName, bool useMemIniFile);

 private:
  std::unique_ptr<TQELMemIniFile> FMemIni;
};

class cMainIniFile : public cUserIniFile {
 public:
  // "BLINIT.INI" of the data folder (must exist); reads "Network"/"Installed".
  explicit cMainIniFile(bool useMemIniFile);
  // "BLINIT.INI" of an installation medium (drive + ":\DORNAKE\BLDAT");
  // never a network installation.
  static std::unique_ptr<cMainIniFile> CDCreate(char16_t drive, bool useMemIniFile);

  // The value of section/key (with the default); on a network installation
  // with a workstation section, then the value of that section's
  // workstation key with the first value as its default (so a key present
  // there wins, even when empty).
  String ReadNetString(const String& Section, const String& Ident, const String& Default,
                       const String& WorkstationIdent);

  bool IsNetWork() const { return FIsNetWork; }
  // "Karte" + workstation number, or empty.
  const String& NetSection() const { return FNetSection; }

 private:
  struct Medium {};
  cMainIniFile(Medium, const String& fileName, bool useMemIniFile);

  bool FIsNetWork = false;
  String FNetSection;
};
