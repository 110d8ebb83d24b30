#include "installer/tenants/cMandanten.h"

#include "core/base/Exception.h"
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

}  // namespace

const TStringList& cMandanten::getMandanten() {
  if (FLoaded && FMandanten.Count() > 0) return FMandanten;
  FLoaded = true;
  readFromAdrTable();
  if (FMandanten.Count() == 0) readFromIniFile();
  if (FMandanten.Count() == 0) FMandanten.Add(u"ADR");
  return FMandanten;
}

String cMandanten::getMandantenText() {
  String text;
  const TStringList& list = getMandanten();
  for (int32_t i = 0; i < list.Count(); ++i) text += list.Strings(i) + u"\r\n";
  return text;
}

void cMandanten::write2IniFile() {
  const TStringList& list = getMandanten();
  TIniFile ini(MainIniOf(NameServer()));
  ini.EraseSection(kAdrDBs);
  ini.EraseSection(kAdrDBFileNo);
  for (int32_t i = 0; i < list.Count(); ++i) {
    ini.WriteString(kAdrDBs, IntToString(i), list.Strings(i));
    ini.WriteString(kAdrDBFileNo, list.Strings(i), u"1");
  }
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
  DisconnectUnlessLent();
}

void cMandanten::readFromIniFile() {
  FMandanten.Clear();
  TIniFile ini(MainIniOf(NameServer()));
  TStringList keys;
  ini.ReadSection(kAdrDBs, keys);
  for (int32_t i = 0; i < keys.Count(); ++i) FMandanten.Add(ini.ReadString(kAdrDBs, keys.Strings(i), u""));
  removeEmptyEntries();
}

void cMandanten::removeEmptyEntries() {
  for (int32_t i = FMandanten.Count() - 1; i >= 0; --i)
    if (IsBlank(FMandanten.Strings(i))) FMandanten.Delete(i);
}

}  // namespace tarnwick
