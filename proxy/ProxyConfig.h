// Where the proxy looks for the installation's engine: the data folder of the
// main ini file, found in the proxy's own order, and the engine folder
// ("EXEPfad") read from that ini file.
//
// The proxy's order differs from the programs' data-folder search
// (core/config/QELInFGl.h): it does not read "QELLOCAL.INI" and keeps
// nothing between calls.
//   1. the registry value "Dir" of "Software\Qelmont Systems\Config" (the
//      current user; the local machine only when the current user has
//      neither "Dir" nor "WorkStation"; cQELRegConfig);
//   2. win.ini, section "QELDir", key "IniDirectory";
//   3. the folder "BLDAT" beside the program's folder, when it exists;
//   4. else the folder "BLDAT" beside the proxy library's folder, whether it
//      exists or not.
// Nothing here raises; what cannot be read counts as empty.
#pragma once

#include "core/text/text.h"

namespace vorxproxy {

// Paths the proxy handles (folders, library names, joined paths) hold at
// most this many characters; a longer one counts as not given.
constexpr size_t kMaxPathChars = 255;

// The data folder, by the order above.
String ProxyDataFolder();

// The main ini file of that folder: folder, one separator, "BLINIT.INI".
String ProxyMainIniFile();

// "EXEPfad" of section "Login" of the main ini file; on a network
// installation ("Network"/"Installed" true) with a workstation number n, a
// key "EXEPfad" in section "Karte" + n replaces it (even when empty). The
// workstation number is the registry value "WorkStation", else the
// environment variable "WORK_STATION_1". A value longer than kMaxPathChars
// counts as empty.
String ReadEngineFolder();

// The folder "BLDAT" beside a folder: "C:\DORNAKE\BRELLOCK" gives
// "C:\DORNAKE\BLDAT".
String BlDatBeside(const String& folder);

}  // namespace vorxproxy
