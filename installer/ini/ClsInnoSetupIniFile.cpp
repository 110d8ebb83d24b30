/*
 * Reads and writes BLINIT.INI in the data folder, plus the configuration registry key. The setup
 * tariff year lives only in g_setupTarifJahr until AddSetupTarifJahrToIni writes it. TarifJahrList
 * is the one reader of the TarifJahr section; the sorted text, the ini append and the header copy
 * all build on it. Every function opens the ini file afresh, so InstallationState().DataDir must
 * be set before any of them is called.
 */
#include "installer/ini/ClsInnoSetupIniFile.h"

#include <algorithm>
#include <string>

#include "core/config/TCustomIniFile.h"
#include "core/lists/Compare.h"
#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/strings/TextEdit.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "installer/setup/ClsInnoSetupInitialisation.h"
#include "platform/env.h"

namespace tarnwick {

const char16_t* const kQelConfigKey = u"Software\\Qelmont Systems\\Config";

namespace {

// Empty until SetSetupTarifJahr is called; while empty, every function skips appending a setup
// year.
String g_setupTarifJahr;

const char16_t kTarifJahr[] = u"TarifJahr";

// Equality is tested by upper-casing both sides, so "a1" and "A1" count as one tariff year.
bool SameTextIgnoringCase(const String& a, const String& b) { return UpperCase(a) == UpperCase(b); }

bool ListHolds(const std::vector<String>& list, const String& value) {
  return std::any_of(list.begin(), list.end(), [&](const String& s) { return SameTextIgnoringCase(s, value); });
}

}  // namespace

void SetSetupTarifJahr(const String& year) { g_setupTarifJahr = year; }

const String& SetupTarifJahr() { return g_setupTarifJahr; }

String DataFolderFile(const String& name) { return ConcatPath(InstallationState().DataDir, name); }

String MainIniFileName() { return DataFolderFile(u"BLINIT.INI"); }

bool WriteRegistryText(platform::RegHive root, const String& key, const String& name, const String& value) {
  return platform::RegSetString(root, UnicodeToUtf8(key), UnicodeToUtf8(name), UnicodeToUtf8(value), true);
}

bool ReadRegistryText(platform::RegHive root, const String& key, const String& name, String* value) {
  std::string text;
  if (!platform::RegQueryString(root, UnicodeToUtf8(key), UnicodeToUtf8(name), &text)) return false;
  *value = Utf8ToUnicode(text);
  return true;
}

String WorkstationId() {
  String id;
  // The current user is read before the local machine. A value that is present but empty under the
  // user falls through to the machine, and then to the environment.
  for (platform::RegHive hive : {platform::RegHive::kCurrentUser, platform::RegHive::kLocalMachine})
    if (ReadRegistryText(hive, kQelConfigKey, u"WorkStation", &id) && !id.empty()) return id;
  return Utf8ToUnicode(platform::EnvironmentValue("WORK_STATION_1"));
}

String NetIniEntry(bool net, const String& wsKey, const String& key, const String& defaultValue,
                   const String& section) {
  TIniFile ini(MainIniFileName());
  String answer;
  if (net) {
    int32_t installed = 0;
    // A missing or non-numeric INSTALLED counts as 0, so the install is not treated as a network
    // one. A value of " 1 " is trimmed to 1 and does count.
    if (!IniTextToInt(Trim(ini.ReadString(u"NETWORK", u"INSTALLED", u"0")), &installed)) installed = 0;
    if (installed == 1) {
      const String workstation = WorkstationId();
      // The section name is "Karte" plus the id; for example, id 07 reads section Karte07.
      if (!workstation.empty()) answer = ini.ReadString(u"Karte" + workstation, wsKey, u"");
    }
  }
  // An empty workstation value is treated as missing, so an entry written empty in Karte<id> still
  // falls back to section and key.
  if (answer.empty()) answer = ini.ReadString(section, key, defaultValue);
  return answer;
}

std::vector<String> TarifJahrList(bool unique, bool addSetupYear) {
  TIniFile ini(MainIniFileName());
  TStringList keys;
  ini.ReadSection(kTarifJahr, keys);
  std::vector<String> years;
  for (int32_t i = 0; i < keys.Count(); ++i) {
    const String year = ini.ReadString(kTarifJahr, keys.Strings(i), u"");
    // For example, values 24, 25, 24 give 24, 25 with unique set; without unique, all three stay.
    if (year.empty() || (unique && ListHolds(years, year))) continue;
    years.push_back(year);
  }
  // The setup year goes last, not into sorted position; only AllTarifJahreText sorts afterwards.
  if (addSetupYear && !g_setupTarifJahr.empty() && !ListHolds(years, g_setupTarifJahr))
    years.push_back(g_setupTarifJahr);
  return years;
}

String AllTarifJahreText(bool addSetupYear) {
  std::vector<String> years = TarifJahrList(true, addSetupYear);
  // The comparison is of text, so for the two-digit years stored here it matches numeric order.
  std::stable_sort(years.begin(), years.end(),
                   [](const String& a, const String& b) { return CompareStrings(UpperCase(a), UpperCase(b)) < 0; });
  String text;
  // Every year is followed by CR LF, including the last: 24 and 25 give "24\r\n25\r\n".
  for (const String& year : years) text += year + u"\r\n";
  return text;
}

void AddSetupTarifJahrToIni() {
  std::vector<String> years = TarifJahrList(true, false);
  // Nothing is written when the year is empty or already present in any case, so repeated calls
  // leave the section as it is.
  if (g_setupTarifJahr.empty() || ListHolds(years, g_setupTarifJahr)) return;
  years.push_back(g_setupTarifJahr);
  TIniFile ini(MainIniFileName());
  // The section is erased and rewritten as 1..n, so the old key names are lost. Keys A and B
  // holding 24 and 25 become 1=24, 2=25, 3=<setup year>, and duplicate values dropped by the
  // unique read disappear from the file.
  ini.EraseSection(kTarifJahr);
  for (size_t i = 0; i < years.size(); ++i)
    ini.WriteString(kTarifJahr, IntToString(static_cast<int32_t>(i + 1)), years[i]);
}

void WriteAutoRegForTarifJahre(const std::vector<String>& years) {
  // Only the bill-of-quantities program type writes anything; for any other requested type the
  // call does nothing.
  if (InstallationState().RequestedProgType != ptBillOfQuantities) return;
  TIniFile ini(MainIniFileName());
  for (const String& year : years) ini.WriteString(u"AutoReg", year, u"1");
}

void SetAutoRegister(const String& key, bool autoRegister) {
  TIniFile ini(MainIniFileName());
  // AutoReg is written whatever autoRegister is; the flag only decides whether the GHSTFAK entry
  // is deleted.
  ini.WriteString(u"AutoReg", key, u"1");
  if (autoRegister) ini.DeleteKey(u"GHSTFAK", key);
}

}  // namespace tarnwick
