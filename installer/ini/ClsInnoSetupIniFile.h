// The installation's ini files and registry as the library reads and writes
// them (unit ClsInnoSetupIniFile): the setup tariff year and the tariff years
// of "BLINIT.INI", automatic registration, single entries read the way the
// family's programs read them on a network installation, and registry texts.
//
// All ini files lie in the data folder of the installation state and are
// read and written through the profile functions on every call (nothing is
// cached: the programs of other workstations share them). Sections used:
//   "TarifJahr"  the installation's tariff years as values (two-digit texts);
//                rewritten as keys "1" .. "n" in list order
//   "AutoReg"    key = a tariff year or key, value "1"
//   "GHSTFAK"    a key deleted by automatic registration
//   "NETWORK"    "INSTALLED" = 1 on a network installation
//   "Karte"<id>  the workstation's own entries, read before the given section
#pragma once

#include <vector>

#include "core/text/text.h"
#include "platform/win/registry.h"

namespace tarnwick {

// The tariff year this setup installs (empty: none).
void SetSetupTarifJahr(const String& year);
const String& SetupTarifJahr();

// A file of the data folder, and the main ini file "BLINIT.INI" there.
String DataFolderFile(const String& name);
String MainIniFileName();

// The workstation identifier: the registry value "WorkStation" of
// "Software\Qelmont Systems\Config" under the current user, else under the
// local machine, else the environment variable "WORK_STATION_1"; empty when
// none gives one.
String WorkstationId();

// An entry of "BLINIT.INI" as the programs read it: with net on a network
// installation ("NETWORK"/"INSTALLED" = 1) with a known workstation, the
// value of wsKey in the workstation's section "Karte"<id>; when that gives
// nothing, the value of key in section (the default when missing).
String NetIniEntry(bool net, const String& wsKey, const String& key, const String& defaultValue,
                   const String& section);

// The values of "TarifJahr" in key order, empty ones skipped; unique: a value
// already listed (without regard to case) skipped; addSetupYear: the setup
// tariff year appended when set and missing.
std::vector<String> TarifJahrList(bool unique, bool addSetupYear);
// The unique list sorted (case-insensitive text order), each line ended by
// CR LF; empty text for no year.
String AllTarifJahreText(bool addSetupYear);
// Appends the setup tariff year to "TarifJahr" when it is set and missing,
// rewriting the section as "1" .. "n"; otherwise the section is not touched.
void AddSetupTarifJahrToIni();
// "AutoReg" = "1" for every year, only when the requested program type is 3.
void WriteAutoRegForTarifJahre(const std::vector<String>& years);
// "AutoReg"/key = "1"; with autoRegister the key also leaves "GHSTFAK".
void SetAutoRegister(const String& key, bool autoRegister);

// Registry texts: the write creates the key when missing and answers false
// on any failure; the read opens the key without creating it and answers
// false when the key or value is missing or cannot be read.
bool WriteRegistryText(platform::RegHive root, const String& key, const String& name, const String& value);
bool ReadRegistryText(platform::RegHive root, const String& key, const String& name, String* value);

// "Software\Qelmont Systems\Config"
extern const char16_t* const kQelConfigKey;

}  // namespace tarnwick
