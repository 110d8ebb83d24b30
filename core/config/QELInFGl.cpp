/*
 * Resolves configuration paths: joins and splits paths with either separator, tests existence, and
 * finds the QEL folder. FindQELDir tries its sources in a fixed order and stops at the first
 * non-empty answer; it reads and may fill the module-wide cache that SetCachedQELDir and
 * ClearCachedQELDir also set and empty.
 */
#include "core/config/QELInFGl.h"

#include "core/config/ProfileText.h"
#include "core/config/cQELRegConfig.h"
#include "core/text/codec.h"
#include "platform/file.h"
#include "platform/path.h"

namespace {

String g_cachedQELDir;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

String WithoutTrailingSeparators(String path) {
  while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
  return path;
}

// The folder "BLDAT" in the parent of the folder.
String BlDatBeside(const String& folder) {
  // E.g. "/opt/qel/bin/" gives "/opt/qel/BLDAT".
  return JoinConfigPath(ExtractFolder(WithoutTrailingSeparators(folder)), u"BLDAT");
}

}  // namespace

String JoinConfigPath(const String& folder, const String& name) {
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  // The forward slash is used only for a folder holding "/" and no backslash; "QEL" and "x" join
  // as "QEL\x".
  const bool native = folder.find(u'/') != String::npos && folder.find(u'\\') == String::npos;
  String joined = folder;
  if (!IsSeparator(joined.back())) joined += native ? u'/' : u'\\';
  return joined + (IsSeparator(name.front()) ? name.substr(1) : name);
}

String ExtractFolder(const String& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return i == 1 ? path.substr(0, 1) : path.substr(0, i - 1);
  return String();
}

bool ConfigFileExists(const String& path) {
  platform::FileAttributes attributes;
  return !path.empty() && platform::GetFileAttributes(UnicodeToUtf8(path), &attributes) && !attributes.is_directory;
}

bool ConfigDirectoryExists(const String& path) {
  platform::FileAttributes attributes;
  return !path.empty() && platform::GetFileAttributes(UnicodeToUtf8(path), &attributes) && attributes.is_directory;
}

String GetProgramFileName() { return Utf8ToUnicode(platform::ProgramFilePath()); }

String GetProgramFolder() { return ExtractFolder(GetProgramFileName()); }

String GetModuleFolder() {
  // The address of this function locates the module that holds this code.
  return ExtractFolder(Utf8ToUnicode(platform::ModuleFilePath(reinterpret_cast<const void*>(&GetModuleFolder))));
}

void SetCachedQELDir(const String& folder) { g_cachedQELDir = folder; }
String GetCachedQELDir() { return g_cachedQELDir; }
void ClearCachedQELDir() { g_cachedQELDir.clear(); }

String FindQELDir(bool allowFallback, bool storeInCache, bool reloadRegistry) {
  String result = g_cachedQELDir;
  if (result.empty()) {
    const String localIni = JoinConfigPath(GetProgramFolder(), u"QELLOCAL.INI");
    if (ConfigFileExists(localIni)) result = ProfileReadString(localIni, u"BLINIT", u"QELPath", u"", 512);
  }
  if (result.empty()) {
    // A cached folder skips this step, so reloadRegistry has no effect then.
    if (reloadRegistry) cQELRegConfig::getInstance()->reload(false);
    result = cQELRegConfig::getInstance()->QELDir();
  }
  if (result.empty()) result = WinIniReadString(u"QELDir", u"IniDirectory", u"", 512);
  if (result.empty() && allowFallback) {
    result = BlDatBeside(GetProgramFolder());
    // The module's BLDAT is returned without checking that it exists.
    if (!ConfigDirectoryExists(result)) result = BlDatBeside(GetModuleFolder());
  }
  if (!result.empty() && storeInCache) g_cachedQELDir = result;
  return result;
}

String GetQELDir(bool allowFallback, bool storeInCache) { return FindQELDir(allowFallback, storeInCache, false); }

String GetBlInitFileName(const String& userSuffix) {
  // E.g. an empty suffix gives BLINIT.INI in the QEL folder, found with fallback but not cached.
  return JoinConfigPath(GetQELDir(true, false), u"BLINIT" + userSuffix + u".INI");
}
