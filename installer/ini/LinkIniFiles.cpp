#include "installer/ini/LinkIniFiles.h"

#include <vector>

#include "core/base/Exception.h"
#include "core/config/TCustomIniFile.h"
#include "core/config/cQELRegConfig.h"
#include "core/logging/cScriboLogger.h"
#include "core/strings/Paths.h"
#include "core/strings/TextEdit.h"
#include "core/strings/Conversions.h"
#include "core/system/FileHelpers.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "installer/frame/ExportFrame.h"
#include "installer/frame/InstallerWindow.h"
#include "installer/ini/ClsInnoSetupIniFile.h"
#include "installer/ini/ShortPath.h"
#include "installer/setup/ClsInnoSetupInitialisation.h"
#include "platform/file.h"
#include "platform/shared_folder.h"
#include "platform/win/registry.h"

namespace tarnwick {

namespace {

struct TFolderKey {
  const char16_t* Section;
  const char16_t* Key;
  const char16_t* Relative;  // joined with the root
  bool CreateFolder;
};

// The folder keys of "BLINIT.INI" that an installation fills.
const TFolderKey kFolderKeys[] = {
    {u"LOGIN", u"BLPfad", u"BLDAT", true},
    {u"LOGIN", u"OffPfad", u"BLDAT\\OFF", true},
    {u"LOGIN", u"AdrPfad", u"BLDAT\\ADRVER", true},
    {u"LOGIN", u"EXEPfad", u"BRELLOCK", true},
    {u"LOGIN", u"PrintFormPfad", u"BLDAT\\PRINTING\\", false},
    {u"Network", u"LockFile", u"\\BRELLOCK\\LOCK.DAT", false},
    {u"Druckmodul", u"DictionaryDirectory", u"BRELLOCK\\", false},
    {u"Druckmodul", u"PrintmodulDirectory", u"BRELLOCK\\", false},
    {u"Druckmodul", u"FileDirectory", u"BLDAT\\PRINTING\\", false},
};

// The address program's dialogs: the key's first digit is the language (1
// German, 2 French, 3 Italian), its last the dialog. "30002" names
// KESSEL2.DLG, as the address program expects.
const TFolderKey kAddressDialogs[] = {
    {u"AdrVerDyna", u"10001", u"BLDAT\\ADRVER\\ANLAGE1.DLG,Anlage", false},
    {u"AdrVerDyna", u"20001", u"BLDAT\\ADRVER\\ANLAGE2.DLG,Installations", false},
    {u"AdrVerDyna", u"30001", u"BLDAT\\ADRVER\\ANLAGE3.DLG,Impianto", false},
    {u"AdrVerDyna", u"10002", u"BLDAT\\ADRVER\\KESSEL1.DLG,Kessel", false},
    {u"AdrVerDyna", u"20002", u"BLDAT\\ADRVER\\KESSEL2.DLG,Chaudi\u00E8re", false},
    {u"AdrVerDyna", u"30002", u"BLDAT\\ADRVER\\KESSEL2.DLG,Caldaia", false},
    {u"AdrVerDyna", u"10003", u"BLDAT\\ADRVER\\BRENNER1.DLG,Brenner", false},
    {u"AdrVerDyna", u"20003", u"BLDAT\\ADRVER\\BRENNER2.DLG,Br\u00FBleur", false},
    {u"AdrVerDyna", u"30003", u"BLDAT\\ADRVER\\BRENNER3.DLG,Bruciatore", false},
    {u"AdrVerDyna", u"10004", u"BLDAT\\ADRVER\\BOILER1.DLG,Boiler", false},
    {u"AdrVerDyna", u"20004", u"BLDAT\\ADRVER\\BOILER2.DLG,Boiler", false},
    {u"AdrVerDyna", u"30004", u"BLDAT\\ADRVER\\BOILER3.DLG,Boiler", false},
    {u"AdrVerDyna", u"10005", u"BLDAT\\ADRVER\\WARMPUM1.DLG,W\u00E4rmepumpe", false},
    {u"AdrVerDyna", u"20005", u"BLDAT\\ADRVER\\WARMPUM2.DLG,Pompe \u00E0 chaleur", false},
    {u"AdrVerDyna", u"30005", u"BLDAT\\ADRVER\\WARMPUM3.DLG,Pompa calore", false},
    {u"AdrVerDyna", u"10006", u"BLDAT\\ADRVER\\STEUERU1.DLG,Steuerung", false},
    {u"AdrVerDyna", u"20006", u"BLDAT\\ADRVER\\STEUERU2.DLG,Tab.d.comma.", false},
    {u"AdrVerDyna", u"30006", u"BLDAT\\ADRVER\\STEUERU3.DLG,Comando", false},
};

const char16_t* const kFragments[] = {u"PROG.INI", u"USER.INI", u"DSPRACH.INI", u"FSPRACH.INI", u"ISPRACH.INI"};

const char16_t kUserTemplateIni[] = u"BLINITZZ.INI";

// Ini writes of the linking write what they can: a refused write is logged
// and the linking goes on.
void WriteIniValue(TIniFile& ini, const String& section, const String& key, const String& value) {
  try {
    ini.WriteString(section, key, value);
  } catch (const Exception& e) {
    if (cScriboLogger* log = InstallerLogger()) log->warn(e.Message());
  }
}

void WriteDataFolderToRegistry() {
  const String dataFolder = InstallationState().DataDir;
  if (!WriteRegistryText(platform::RegHive::kCurrentUser, kQelConfigKey, u"Dir", ShortOrLongPath(dataFolder)))
    ShowInstallerBox(u"Fehler beim Aktualisieren der Registry (HKEY_CURRENT_USER)!", u"", platform::kMbIconError,
                     false);
}

// Fills the empty keys of the table; folders are made where the row says.
// A value naming a folder and a dialog ("...\ANLAGE1.DLG,Anlage") names no
// file, so it keeps its long form.
void FillFolderKeys(TIniFile& ini, const TFolderKey* rows, size_t count, bool shorten) {
  const String root = InstallationState().RootDir;
  for (size_t i = 0; i < count; ++i) {
    const TFolderKey& row = rows[i];
    const String path = ConcatPath(root, row.Relative);
    if (row.CreateFolder) platform::MakeFolders(UnicodeToUtf8(path));  // trusted links only, the folder's rights
    if (!ini.ReadString(row.Section, row.Key, u"").empty()) continue;
    WriteIniValue(ini, row.Section, row.Key, shorten ? ShortOrLongPath(path) : path);
  }
}

// "flag,section,key,value": false when a part is missing.
struct TConcatEntry {
  int32_t Flag = 0;
  String Section, Key, Value;
};

bool ParseConcatEntry(const String& text, TConcatEntry* entry) {
  const size_t first = text.find(u',');
  const size_t second = first == String::npos ? first : text.find(u',', first + 1);
  const size_t third = second == String::npos ? second : text.find(u',', second + 1);
  if (third == String::npos) return false;
  entry->Flag = StrToIntZero(StringView(text).substr(0, first));
  entry->Section = text.substr(first + 1, second - first - 1);
  entry->Key = text.substr(second + 1, third - second - 1);
  entry->Value = text.substr(third + 1);
  return !entry->Section.empty() && !entry->Key.empty();
}

void MergeLanguageFragment(const String& language) {
  const String fragment = language == u"it" ? u"ISPRACH.INI" : language == u"fr" ? u"FSPRACH.INI" : u"DSPRACH.INI";
  MergeIniFragment(fragment, kUserTemplateIni);
  MergeIniFragment(fragment, u"BLINIT.INI");
}

// The import link of another program ("Software\KPZ\VNQ") goes when it points
// into this installation's program folder: the folder itself or below it.
void RemoveImportLinkToProgramFolder() {
  const String key = u"Software\\KPZ\\VNQ";
  String link;
  if (!platform::RegKeyExists(platform::RegHive::kCurrentUser, UnicodeToUtf8(key))) return;
  if (!ReadRegistryText(platform::RegHive::kCurrentUser, key, u"KPZImportVNQ", &link) || link.empty()) return;
  const String folder = LowerCase(TrimCharRight(GetProgPath(), u'\\'));
  const String target = LowerCase(link);
  if (folder.empty()) return;
  if (target != folder && target.rfind(folder + u"\\", 0) != 0) return;
  for (const char* name : {"KPZImportVNQ", "ProgrammNameVNQ"})
    platform::RegDeleteValue(platform::RegHive::kCurrentUser, UnicodeToUtf8(key), name);
}

// Removed through the data folder (platform/shared_folder.h), which the
// installation's group may write: each entry itself, in a step with the
// folder's rights.
void DeleteFragments() {
  platform::SharedFolder folder;
  for (const char16_t* fragment : kFragments) {
    const std::string path = UnicodeToUtf8(DataFolderFile(fragment));
    if (folder.OpenFolderOf(path)) folder.Remove(path);
  }
}

}  // namespace

void MergeIniFragment(const String& fragment, const String& target) {
  const String fragmentFile = DataFolderFile(fragment);
  if (!FileExistsReconnect(fragmentFile)) return;
  TIniFile source(fragmentFile);
  TIniFile destination(DataFolderFile(target));
  TStringList keys;
  source.ReadSection(u"Concat", keys);
  for (int32_t i = 0; i < keys.Count(); ++i) {
    const String text = source.ReadString(u"Concat", keys.Strings(i), u"");
    TConcatEntry entry;
    if (text.empty() || !ParseConcatEntry(text, &entry)) continue;
    if (entry.Flag != 0 && !TrimBlanksRight(destination.ReadString(entry.Section, entry.Key, u"")).empty()) continue;
    WriteIniValue(destination, entry.Section, entry.Key, entry.Value);
  }
}

void LinkIniFiles(const String& language) {
  WriteDataFolderToRegistry();
  TIniFile mainIni(MainIniFileName());
  FillFolderKeys(mainIni, kFolderKeys, std::size(kFolderKeys), true);
  if (InstallationState().RequestedProgType == ptAddress)
    FillFolderKeys(mainIni, kAddressDialogs, std::size(kAddressDialogs), false);
  MergeLanguageFragment(language);
  MergeIniFragment(u"PROG.INI", u"BLINIT.INI");
  MergeIniFragment(u"USER.INI", kUserTemplateIni);
  RemoveImportLinkToProgramFolder();
  DeleteFragments();
  cQELRegConfig::releaseRegConfig();
}

}  // namespace tarnwick
