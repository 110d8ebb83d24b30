#include "proxy/ProxyConfig.h"

#include "core/config/ProfileText.h"
#include "core/config/QELInFGl.h"
#include "core/config/cQELRegConfig.h"

namespace vorxproxy {

namespace {

// The ini value is read with room for more than a path may hold, so that an
// over-long value is seen (and refused) rather than cut.
constexpr uint32_t kReadBuffer = 4096;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

String BlDatBeside(const String& folder) {
  String trimmed = folder;
  while (trimmed.size() > 1 && IsSeparator(trimmed.back())) trimmed.pop_back();
  return JoinConfigPath(ExtractFolder(trimmed), u"BLDAT");
}

String ProxyDataFolder() {
  String folder = cQELRegConfig::getInstance()->QELDir();
  if (folder.empty()) folder = WinIniReadString(u"QELDir", u"IniDirectory", u"", 514);
  if (folder.empty()) {
    folder = BlDatBeside(GetProgramFolder());
    if (!ConfigDirectoryExists(folder)) folder = BlDatBeside(GetModuleFolder());
  }
  return folder;
}

String ProxyMainIniFile() { return JoinConfigPath(ProxyDataFolder(), u"BLINIT.INI"); }

String ReadEngineFolder() {
  const String ini = ProxyMainIniFile();
  String folder = ProfileReadString(ini, u"Login", u"EXEPfad", u"", kReadBuffer);
  if (ProfileReadInteger(ini, u"Network", u"Installed", 0) != 0) {
    const String number = cQELRegConfig::getInstance()->getKartenNr(u"WORK_STATION_1");
    if (!number.empty()) folder = ProfileReadString(ini, u"Karte" + number, u"EXEPfad", folder, kReadBuffer);
  }
  return folder.size() > kMaxPathChars ? String() : folder;
}

}  // namespace vorxproxy
