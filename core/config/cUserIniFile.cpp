/*
 * Opens the installation's user and main ini files over files that must already exist. Every
 * constructor goes through the ByFileName constructor, whose CheckedFileName raises before
 * TIniFile is built. The read overrides send each call to FMemIni when it is present, else to
 * TIniFile. cMainIniFile fixes its workstation section once in its constructor, and ReadNetString
 * applies it on each call. The factories differ only in how they choose the file name.
 */
#include "core/config/cUserIniFile.h"

#include "core/config/QELInFGl.h"
#include "core/config/QELLastUser.h"
#include "core/config/cQELRegConfig.h"

namespace {

String CheckedFileName(const String& fileName) {
  // This runs in the base-class initializer, so for a missing file no TIniFile is constructed and
  // the exception leaves the constructor.
  if (!ConfigFileExists(fileName)) throw cIniFileExcept(u"IniFile ! found " + fileName);
  return fileName;
}

String MediumFileName(char16_t drive, const String& userKuerzel) {
  // The drive is a single character put before the colon, e.g. 'D' gives a path starting "D:\".
  return String(1, drive) + u":\\DORNAKE\\BLDAT\\BLINIT" + userKuerzel + u".INI";
}

}  // namespace

cUserIniFile::cUserIniFile(const String& userKuerzel, bool useMemIniFile)
    : cUserIniFile(ByFileName{}, GetBlInitFileName(userKuerzel), useMemIniFile) {}

cUserIniFile::cUserIniFile(ByFileName, const String& fileName, bool useMemIniFile)
    : TIniFile(CheckedFileName(fileName)) {
  setUseMemIniFile(useMemIniFile);
}

cUserIniFile::~cUserIniFile() = default;

std::unique_ptr<cUserIniFile> cUserIniFile::IniCreate(cMainIniFile& mainIni, bool useMemIniFile) {
  const String user = GetLastUser(mainIni.ReadNetString(u"Login", u"UserKuerz", u"ZZ", u"LastUser"));
  return std::make_unique<cUserIniFile>(user, useMemIniFile);
}

std::unique_ptr<cUserIniFile> cUserIniFile::CDCreate(char16_t drive, bool useMemIniFile, const String& userKuerzel) {
  // new is used because this constructor is protected, which make_unique cannot reach.
  return std::unique_ptr<cUserIniFile>(
      new cUserIniFile(ByFileName{}, MediumFileName(drive, userKuerzel), useMemIniFile));
}

std::unique_ptr<cUserIniFile> cUserIniFile::createInstance(const String& userKuerzel) {
  // For an empty abbreviation the current user is looked up, which opens the main ini without
  // memory and raises when that file is missing.
  const String user = userKuerzel.empty() ? readCurUserKuerzel() : userKuerzel;
  return std::make_unique<cUserIniFile>(user, false);
}

String cUserIniFile::readCurUserKuerzel() {
  cMainIniFile mainIni(false);
  return GetLastUser(mainIni.ReadNetString(u"Login", u"UserKuerz", u"ZZ", u"LastUser"));
}

bool cUserIniFile::setUseMemIniFile(bool flag) {
  const bool old = useMemIniFile();
  // Switching on when it is already on keeps the existing memory ini without reloading it;
  // switching off frees it.
  if (flag && !FMemIni) FMemIni = std::make_unique<TQELMemIniFile>(FFileName);
  if (!flag) FMemIni.reset();
  return old;
}

String cUserIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
  return FMemIni ? FMemIni->ReadString(Section, Ident, Default) : TIniFile::ReadString(Section, Ident, Default);
}

void cUserIniFile::ReadSection(const String& Section, TStringList& Strings) {
  if (FMemIni) FMemIni->ReadSection(Section, Strings);
  else TIniFile::ReadSection(Section, Strings);
}

void cUserIniFile::ReadSections(TStringList& Strings) {
  if (FMemIni) FMemIni->ReadSections(Strings);
  else TIniFile::ReadSections(Strings);
}

void cUserIniFile::ReadSectionValues(const String& Section, TStringList& Strings) {
  if (FMemIni) FMemIni->ReadSectionValues(Section, Strings);
  else TIniFile::ReadSectionValues(Section, Strings);
}

void cUserIniFile::ReadSectionVar(const String& Section, TStringList& Strings) {
  ReadSection(Section, Strings);
  // The values go through the overridden ReadString, so they come from the memory ini when it is
  // on. For keys "A" and "B" the list ends up holding their values in the same order.
  for (int32_t i = 0; i < Strings.Count(); ++i) Strings.SetStrings(i, ReadString(Section, Strings.Strings(i), u""));
}

String cUserIniFile::ReadOffTarifJahr(const String& Default) {
  String year = ReadString(u"Login", u"OffTarifJahr", Default);
  while (year.size() < 2) year.insert(year.begin(), u'0');
  return year;
}

// An empty abbreviation is passed to GetBlInitFileName for the main file's name, and the existence
// check applies to it as well.
cMainIniFile::cMainIniFile(bool useMemIniFile) : cUserIniFile(String(), useMemIniFile) {
  FIsNetWork = ReadBool(u"Network", u"Installed", false);
  if (FIsNetWork) {
    const String number = cQELRegConfig::getInstance()->getKartenNr(u"WORK_STATION_1");
    // An empty workstation number leaves FNetSection empty, so ReadNetString never applies a
    // workstation section.
    if (!number.empty()) FNetSection = u"Karte" + number;
  }
}

// This constructor does not read "Network", so FIsNetWork stays false and no workstation section
// applies.
cMainIniFile::cMainIniFile(Medium, const String& fileName, bool useMemIniFile)
    : cUserIniFile(ByFileName{}, fileName, useMemIniFile) {}

std::unique_ptr<cMainIniFile> cMainIniFile::CDCreate(char16_t drive, bool useMemIniFile) {
  return std::unique_ptr<cMainIniFile>(new cMainIniFile(Medium{}, MediumFileName(drive, String()), useMemIniFile));
}

String cMainIniFile::ReadNetString(const String& Section, const String& Ident, const String& Default,
                                   const String& WorkstationIdent) {
  String value = ReadString(Section, Ident, Default);
  // For example, with "Login"/"UserKuerz" = "AB" and a key "LastUser" present but empty in
  // "Karte3", the result is "". This differs from cLoginObj::ReadNetValue, where an empty
  // workstation value does not win.
  if (FIsNetWork && !FNetSection.empty()) value = ReadString(FNetSection, WorkstationIdent, value);
  return value;
}
