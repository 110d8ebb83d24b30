/*
 * Reads the installation's main and per-user ini files and answers questions about tariff years
 * and the quotation program from them. Read picks the network section and the user, then opens
 * that user's file. ReLoad drops both files, the cached registry configuration and the last-user
 * state before reading again, so it picks up changes on disk.
 */
#include "menu/translate/TMiniLogin.h"

#include "core/config/QELInFGl.h"
#include "core/config/QELLastUser.h"
#include "core/config/cQELRegConfig.h"
#include "core/text/codec.h"
#include "platform/module.h"

namespace {

const char16_t* const kKvPrograms[] = {u"PEXO32.EXE", u"KOVRA32.EXE", u"PEXO.EXE", u"KOVRA.EXE", u"DURMAX.EXE"};

}  // namespace

String PadTarifJahr(const String& Year) {
  String padded = Year;
  while (padded.size() < 2) padded.insert(padded.begin(), u'0');
  return padded;
}

TMiniLogin::TMiniLogin() { Read(); }

TMiniLogin::~TMiniLogin() = default;

void TMiniLogin::Read() {
  const String dataFolder = GetQELDir(true, false);
  MainIniFile = std::make_unique<TIniFile>(JoinConfigPath(dataFolder, u"BLINIT.INI"));
  IsNetWork = MainIniFile->ReadInteger(u"Network", u"Installed", 0) != 0;
  NetSection.clear();
  if (IsNetWork) {
    const String number = cQELRegConfig::getInstance()->getKartenNr(u"WORK_STATION_1");
    if (!number.empty()) NetSection = u"Karte" + number;
  }
  FUser = ReadNetString(u"LOGIN", u"UserKuerz", u"ZZ", u"LastUser");
  // An empty user name also becomes "ZZ", so the user file name is never just "BLINIT.INI".
  if (FUser.empty()) FUser = u"ZZ";
  SetLastUserIfNotSet(FUser);
  UserIniFile = std::make_unique<TIniFile>(JoinConfigPath(dataFolder, u"BLINIT" + FUser + u".INI"));
}

void TMiniLogin::ReLoad() {
  MainIniFile.reset();
  UserIniFile.reset();
  cQELRegConfig::releaseRegConfig();
  ResetLastUser();
  Read();
}

String TMiniLogin::ReadNetString(const String& Section, const String& Key, const String& Default,
                                 const String& NetKey) {
  String value = MainIniFile->ReadString(Section, Key, Default);
  // With a network card section, its NetKey overrides the plain value, and the plain value serves
  // as its default.
  if (!NetSection.empty()) value = MainIniFile->ReadString(NetSection, NetKey, value);
  return value;
}

void TMiniLogin::GetTarifJahre(TStringList& List) {
  TStringList keys;
  MainIniFile->ReadSection(u"TarifJahr", keys);
  List.Clear();
  for (int32_t i = 0; i < keys.Count(); ++i)
    List.Add(PadTarifJahr(MainIniFile->ReadString(u"TarifJahr", keys.Strings(i), String())));
}

String TMiniLogin::KvProgName() {
  const String folder = ReadNetString(u"Login", u"EXEPfad", String(), u"EXEPfad");
  if (folder.empty()) return String();
  // Names are tried in the table's order, and the first one that exists under the folder is
  // returned.
  for (const char16_t* program : kKvPrograms) {
    const String candidate = JoinConfigPath(folder, program);
    if (ConfigFileExists(Utf8ToUnicode(platform::MapModulePath(UnicodeToUtf8(candidate))))) return candidate;
  }
  return String();
}

String TMiniLogin::GetAktTarifJahr() {
  // A missing key reads as "00", so the result always has at least two characters.
  return PadTarifJahr(UserIniFile->ReadString(u"Login", u"OffTarifJahr", u"00"));
}

void TMiniLogin::SetAktTarifJahr(const String& Year) {
  UserIniFile->WriteString(u"Login", u"OffTarifJahr", PadTarifJahr(Year));
}
