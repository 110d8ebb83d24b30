/*
 * Fills cLoginObj once, in its constructor, through ReadAllPathNames. That method finds the main
 * ini, reads the network flags and workstation number, resolves the user and that user's ini name,
 * reads the folder values with the workstation override, and reads the user-ini values last.
 * g_showErrors is shared by the whole process. The lock file and AdrMandant are read again on each
 * call rather than stored.
 */
#include "core/config/cLoginObj.h"

#include "core/config/ProfileText.h"
#include "core/config/QELInFGl.h"
#include "core/config/QELLastUser.h"
#include "core/config/cQELRegConfig.h"
#include "platform/ui_hooks.h"

namespace {

bool g_showErrors = true;

constexpr uint32_t kTextBuffer = 512;
constexpr uint32_t kNetBuffer = 1024;

}  // namespace

cLoginObj::cLoginObj() {
  FNeverDraw3D = false;
  // FInitOk is false when the main ini is missing or when any of the four folders stays empty.
  FInitOk = ReadAllPathNames();
}

String cLoginObj::GetQELDirName() { return GetQELDir(true, false); }

bool cLoginObj::SetLoginShowErrors(bool flag) {
  bool old = g_showErrors;
  g_showErrors = flag;
  return old;
}

String cLoginObj::getNetValSection() const { return u"Karte" + FKarteNr; }

String cLoginObj::ReadNetValue(const String& section, const String& key, const String& def) const {
  if (FIsNet) {
    // The workstation section is read with an empty default so that an empty result means "not
    // set". For example, when "Karte3"/"OffPfad" is empty, "Login"/"OffPfad" and then def are
    // used.
    String value = ProfileReadString(FIniName, getNetValSection(), key, u"", kNetBuffer);
    if (!value.empty()) return value;
  }
  return ProfileReadString(FIniName, section, key, def, kNetBuffer);
}

void cLoginObj::SetTarifJahr(const String& value) {
  FTarifJahr = value;
  while (FTarifJahr.size() < 2) FTarifJahr.insert(FTarifJahr.begin(), u'0');
}

bool cLoginObj::ReadAllPathNames() {
  // These members are reset before the possible early return, so with a missing main ini they keep
  // these values while the other members keep their initial ones.
  FUserKuerzel.clear();
  FProgStartDir = GetProgramFolder();
  FUseExePathAsStartDir = true;
  FAppServerMode = lasmNone;

  const String dataFolder = GetQELDirName();
  FIniName = JoinConfigPath(dataFolder, u"BLINIT.INI");
  if (!ConfigFileExists(FIniName)) {
    if (g_showErrors)
      platform::MessageBox(u"File not found: " + FIniName, u"cLoginObj.ReadAllPathNames",
                           platform::kMbOk | platform::kMbIconInformation);
    return false;
  }

  FKarteNr = cQELRegConfig::getInstance()->getKartenNr(u"WORK_STATION_1");
  FIsNet = ProfileReadInteger(FIniName, u"NETWORK", u"Installed", 0) != 0;
  FIsMultiApp = ProfileReadInteger(FIniName, u"NETWORK", u"MultiApp", 0) != 0;

  String user = ProfileReadString(FIniName, u"LOGIN", u"UserKuerz", u"ZZ", kTextBuffer);
  // On a network installation the workstation's "LastUser" wins, with "UserKuerz" (or "ZZ") as its
  // default.
  if (FIsNet) user = ProfileReadString(FIniName, getNetValSection(), u"LastUser", user, kTextBuffer);
  FUserKuerzel = GetLastUser(user);
  // The user ini name depends on the resolved abbreviation, so it must come after GetLastUser.
  FUserIniName = JoinConfigPath(dataFolder, u"BLINIT" + FUserKuerzel + u".INI");

  FKVPath = ReadNetValue(u"Login", u"OffPfad", u"");
  FBLPath = ReadNetValue(u"Login", u"BLPfad", u"");
  FAdrPath = ReadNetValue(u"Login", u"AdrPfad", u"");
  FExePath = ReadNetValue(u"Login", u"EXEPfad", u"");
  // Only the exact text "1" enables the executable folder as the start folder; for example "01" or
  // "yes" disable it.
  FUseExePathAsStartDir = ReadNetValue(u"Login", u"UseExePathAsStartDir", u"1") == u"1";
  // This value is read from "Login" without the workstation override. Any number other than 1 or 2
  // gives lasmNone.
  switch (ProfileReadInteger(FIniName, u"Login", u"AppServerMode", 0)) {
    case 1: FAppServerMode = lasmRemote; break;
    case 2: FAppServerMode = lasmLocal; break;
    default: FAppServerMode = lasmNone; break;
  }
  // The address folder is derived before the result is computed, so a derived folder counts as
  // present.
  if (FAdrPath.empty() && !FBLPath.empty()) FAdrPath = JoinConfigPath(FBLPath, u"ADRVER");
  // The tariff year and the languages below are read even when the result is false, and they do
  // not affect it.
  const bool result = !FKVPath.empty() && !FBLPath.empty() && !FAdrPath.empty() && !FExePath.empty();

  SetTarifJahr(ProfileReadString(FUserIniName, u"Login", u"OffTarifJahr", u"95", kTextBuffer));
  FDlgSprache = static_cast<uint32_t>(ProfileReadInteger(FUserIniName, u"Login", u"DialogSprache", 1));
  FPrjSprache = static_cast<uint32_t>(ProfileReadInteger(FUserIniName, u"Login", u"ProjektSprache", 1));
  return result;
}

String cLoginObj::getLockFileName() const { return ReadNetValue(u"NetWork", u"LockFile", u"LOCK.DAT"); }

String cLoginObj::LockFilePath() const { return ExtractFolder(getLockFileName()); }

String cLoginObj::getAdrMandant() const {
  return ProfileReadString(FUserIniName, u"AdrLogin", u"AdrDB", u"UnKnown", kTextBuffer);
}

String cLoginObj::getProgStartDir() const { return FUseExePathAsStartDir ? FExePath : FProgStartDir; }
