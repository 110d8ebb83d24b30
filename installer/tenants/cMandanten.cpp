/*
 * Collects the tenant names into FMandanten from the address root table, else from the AdrDBs
 * section, else the single name "ADR", and writes them back into BLINIT.INI. getMandanten drives
 * the reads: readFromAdrTable and readFromIniFile refill the list and run removeEmptyEntries on
 * it. write2IniFile writes out whatever getMandanten returns.
 */
#include "installer/tenants/cMandanten.h"

#include <utility>
#include <vector>

#include "core/base/Exception.h"
#include "core/config/ProfileText.h"
#include "core/config/TCustomIniFile.h"
#include "core/strings/Conversions.h"
#include "core/system/FileHelpers.h"
#include "core/text/codec.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/qelvornixs.h"
#include "dataset/names/cNameServer.h"
#include "dataset/table/AdrRootTenants.h"
#include "installer/engine/ClsQELSetupVornixs.h"
#include "installer/frame/EngineUse.h"
#include "installer/frame/ExportFrame.h"
#include "core/logging/cScriboLogger.h"
#include "platform/win/profile.h"
#include "platform/win/win_error.h"

namespace tarnwick {

namespace {

const char16_t kAdrDBs[] = u"AdrDBs";
const char16_t kAdrDBFileNo[] = u"AdrDBFileNo";

bool IsBlank(const String& text) { return text.find_first_not_of(u' ') == String::npos; }

void LogTableFailure(const Exception& e) {
  if (cScriboLogger* logger = InstallerLogger())
    logger->warn(u"Mandanten aus DBNRDATA.DAT nicht lesbar: " + AsciiToUnicode(e.ClassName()) + u": " +
                 e.Message());
}

// The dataset layer's own connection, ended when the library lends it no task.
void DisconnectUnlessLent() {
  if (EngineTaskLent()) return;
  if (TQELDatabase* database = QELDefaultDatabase()) database->SetConnected(false);
}

String MainIniOf(const cNameServer& names) { return names.MakeBLDatName(u"BLINIT.INI"); }

// A tenant is written as a key of "AdrDBFileNo" and a value of "AdrDBs"; a
// name the ini file cannot hold as both (a line break, "=", a "[" or ";" at
// the start, a zero character) would be refused or read back as another.
void CheckWritable(const String& tenant, const String& iniFile) {
  // The test runs on the ANSI bytes the name becomes; a zero byte would end that text early, so it
  // is looked for separately.
  const AnsiString text = UnicodeToAnsi(tenant);
  if (text.find('\0') == AnsiString::npos && platform::IsValidProfileKey(text) &&
      platform::IsValidProfileValue(text))
    return;
  throw EIniFileException(u"Mandant \"" + tenant + u"\" kann nicht in " + iniFile +
                          u" geschrieben werden; die Mandanten dort bleiben unverändert");
}

void WriteSection(const String& iniFile, const char16_t* section,
                  const std::vector<std::pair<String, String>>& entries) {
  if (!ProfileWriteSection(iniFile, section, entries))
    throw EIniFileException(u"Unable to write to " + iniFile + u" Lasterror " +
                            CardinalToString(platform::GetLastError()));
}

}  // namespace

const TStringList& cMandanten::getMandanten() {
  // Because the fallback below leaves at least "ADR" in the list, every call after the first
  // returns the cached list.
  if (FLoaded && FMandanten.Count() > 0) return FMandanten;
  FLoaded = true;
  readFromAdrTable();
  // The ini section is read only when the table gave no name, which includes a missing table file
  // and a failed read.
  if (FMandanten.Count() == 0) readFromIniFile();
  if (FMandanten.Count() == 0) FMandanten.Add(u"ADR");
  return FMandanten;
}

String cMandanten::getMandantenText() {
  String text;
  const TStringList& list = getMandanten();
  // Example: tenants ADR and KUNDE give "ADR\r\nKUNDE\r\n"; with the fallback list the text is
  // "ADR\r\n".
  for (int32_t i = 0; i < list.Count(); ++i) text += list.Strings(i) + u"\r\n";
  return text;
}

void cMandanten::write2IniFile() {
  const TStringList& list = getMandanten();
  const String iniFile = MainIniOf(NameServer());
  std::vector<std::pair<String, String>> names, fileNumbers;
  for (int32_t i = 0; i < list.Count(); ++i) {
    CheckWritable(list.Strings(i), iniFile);
    // Keys are list positions: tenants ADR, KUNDE give 0=ADR, 1=KUNDE in AdrDBs and ADR=1, KUNDE=1
    // in AdrDBFileNo.
    names.emplace_back(IntToString(i), list.Strings(i));
    fileNumbers.emplace_back(list.Strings(i), u"1");
  }
  // AdrDBs is written first, so if the AdrDBFileNo write raises, AdrDBs already holds the new
  // list.
  WriteSection(iniFile, kAdrDBs, names);
  WriteSection(iniFile, kAdrDBFileNo, fileNumbers);
}

void cMandanten::readFromAdrTable() {
  const String file = NameServer().MakeAdrRootName(kAdrRootTableName);
  if (!FileExistsReconnect(file)) return;
  FMandanten.Clear();
  try {
    EnsureEngineBound();
    for (const String& name : ReadAdrRootTenants()) FMandanten.Add(name);
    removeEmptyEntries();
  } catch (const Exception& e) {
    // No part of a list: the ini section stands in for the whole.
    FMandanten.Clear();
    LogTableFailure(e);
  }
  // Reached on both paths, since the catch block does not leave the method.
  DisconnectUnlessLent();
}

void cMandanten::readFromIniFile() {
  FMandanten.Clear();
  TIniFile ini(MainIniOf(NameServer()));
  TStringList keys;
  ini.ReadSection(kAdrDBs, keys);
  // A key with an empty value yields a blank name that removeEmptyEntries then drops.
  for (int32_t i = 0; i < keys.Count(); ++i) FMandanten.Add(ini.ReadString(kAdrDBs, keys.Strings(i), u""));
  removeEmptyEntries();
}

void cMandanten::removeEmptyEntries() {
  // Walking from the end keeps Delete from shifting the indices still to be visited.
  for (int32_t i = FMandanten.Count() - 1; i >= 0; --i)
    if (IsBlank(FMandanten.Strings(i))) FMandanten.Delete(i);
}

}  // namespace tarnwick
