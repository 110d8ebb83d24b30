// The installation's data folder (the folder of "BLINIT.INI" and the user ini
// files) and the ini file names.
//
// The search takes the first source that gives a folder:
//   1. the cached data folder (SetCachedQELDir);
//   2. "QELLOCAL.INI" in the running program's folder, section "BLINIT",
//      key "QELPath";
//   3. the registry value "Dir" (cQELRegConfig: current user, else local
//      machine);
//   4. win.ini, section "QELDir", key "IniDirectory";
//   5. with the fallback: the folder "BLDAT" beside the program's folder
//      (a program in C:\DORNAKE\BRELLOCK gives C:\DORNAKE\BLDAT); when that
//      does not exist, the same beside the running module's folder (for a
//      library, the library file), taken whether it exists or not.
// Nothing here raises: what cannot be read moves the search on.
#pragma once

#include "core/text/text.h"

String FindQELDir(bool allowFallback, bool storeInCache, bool reloadRegistry);
// FindQELDir without reloading the registry.
String GetQELDir(bool allowFallback, bool storeInCache);
// The data folder (with the fallback, not cached) joined with
// "BLINIT" + userSuffix + ".INI": "" gives the main ini file "BLINIT.INI",
// a user abbreviation the user's ini file ("AB" gives "BLINITAB.INI").
String GetBlInitFileName(const String& userSuffix);

void SetCachedQELDir(const String& folder);
String GetCachedQELDir();
void ClearCachedQELDir();

// The running program's file and folder (without a trailing separator), and
// the folder of the module (program or library) that holds this code.
String GetProgramFileName();
String GetProgramFolder();
String GetModuleFolder();

// Joins a folder and a name with exactly one separator: "/" when the folder
// is a native path (it holds "/" and no "\"), else "\".
String JoinConfigPath(const String& folder, const String& name);
// The folder part of a path (before the last "\" or "/"), "" when none.
String ExtractFolder(const String& path);

// Whether a file (not a folder) or a folder of that name exists.
bool ConfigFileExists(const String& path);
bool ConfigDirectoryExists(const String& path);
