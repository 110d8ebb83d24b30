/*
 * Full file names are built from a set of configured folders. The default constructor fills fixed
 * defaults, IniFileCreate fills them from the main and user ini files, and each Make...Name joins
 * one folder with a name through MakeName. The module keeps a default server, an optional current
 * server and an ini-made server in globals under one mutex, freed together at the module's end.
 * NameServer answers the current server or else the default. GetNameAndPathType goes the other
 * way, finding which folder kind a full name belongs to.
 */
#include "dataset/names/cNameServer.h"

#include <exception>
#include <memory>
#include <mutex>

#include "core/config/QELInFGl.h"
#include "core/config/cUserIniFile.h"
#include "core/strings/Paths.h"
#include "core/strings/TextEdit.h"
#include "core/system/DateHelpers.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "platform/module_end.h"

namespace {

const char16_t kDbNrData[] = u"DBNRDATA.DAT";
const char16_t kAdrDbNrData[] = u"ADRVER\\DBNRDATA.DAT";

}  // namespace

cNameServer::cNameServer() { SetDefaults(); }

cNameServer* cNameServer::IniFileCreate() {
  // The server is held in a unique_ptr until it is initialized, so an exception escaping
  // InitFromIniFiles frees it.
  auto server = std::unique_ptr<cNameServer>(new cNameServer(Empty{}));
  server->InitFromIniFiles();
  return server.release();
}

void cNameServer::SetDefaults() {
  FQELExePath = u"C:\\DORNAKE\\BRELLOCK";
  FQELBLDatPath = u"C:\\DORNAKE\\BLDAT";
  FQELKVPath = u"C:\\DORNAKE\\BLDAT\\OFF";
  FQELBLPath = u"C:\\DORNAKE\\BLDAT\\HEIZUNG";
  // The tariff year and the tenant are stored as 8-bit strings; their accessors convert them to
  // and from String.
  FTarifJahr = "98";
  FHdrPath = u"C:\\DORNAKE\\BLDAT\\HEADERS";
  FNewHdrPath = u"C:\\DORNAKE\\BLDAT\\NEWDBHDR";
  FAdrPath = u"C:\\DORNAKE\\BLDAT\\ADRVER";
  FAdrMandat = "QEL";
  FIsNetWork = false;
  FLockPath = u"C:\\LOCK.DAT";
  FProgStartDir = u"C:\\DORNAKE\\BRELLOCK";
  FQELUpdSrc = u"C:\\DORNAKE\\UpdtSrc";
  FIniFileInit = false;
}

void cNameServer::SetIniFileInit(bool v) {
  // true reads the ini files again, and false falls back to the defaults; either way every folder
  // field is assigned again.
  if (v) InitFromIniFiles();
  else SetDefaults();
}

void cNameServer::InitFromIniFiles() {
  FIniFileInit = false;
  // Any std::exception while opening or reading the main ini file puts every value back to the
  // defaults, FIniFileInit included, so a half-read configuration is not kept.
  try {
    cMainIniFile mainIni(true);
    FIniFileInit = true;
    ReadMainIni(mainIni);
    ReadUserIni(mainIni);
  } catch (const std::exception&) {
    SetDefaults();
  }
}

void cNameServer::ReadMainIni(cMainIniFile& mainIni) {
  FIsNetWork = mainIni.IsNetWork();
  FLockPath = mainIni.ReadNetString(u"Network", u"LockFile", u"C:\\LOCK.DAT", u"LockFile");
  FQELExePath = mainIni.ReadNetString(u"Login", u"EXEPfad", u"C:\\DORNAKE\\BRELLOCK", u"ExePfad");
  FQELUpdSrc = mainIni.ReadNetString(u"Login", u"UpdtSrc", u"", u"UpdtSrc");
  // Without an update source, the folder of the exe path plus "UpdtSrc" is used: "C:\A\EXE" gives
  // "C:\A\UpdtSrc".
  if (FQELUpdSrc.empty()) FQELUpdSrc = ExtractFilePath(FQELExePath) + u"UpdtSrc";
  FQELBLDatPath = mainIni.ReadNetString(u"Login", u"BLPfad", u"C:\\DORNAKE\\BLDAT", u"BLPfad");
  // The BL folder is derived from the data folder and is not read on its own.
  FQELBLPath = MakeName(FQELBLDatPath, u"HEIZUNG");
  FQELKVPath = mainIni.ReadNetString(u"Login", u"OffPfad", u"C:\\DORNAKE\\BLDAT\\OFF", u"OffPfad");
  FAdrPath = mainIni.ReadNetString(u"Login", u"AdrPfad", u"C:\\DORNAKE\\BLDAT\\ADRVER", u"AdrPfad");
  // Both header folders sit beside the address folder: "C:\D\ADRVER" gives "C:\D\HEADERS" and
  // "C:\D\NEWDBHDR".
  FHdrPath = ExtractFilePath(FAdrPath) + u"HEADERS";
  FNewHdrPath = ExtractFilePath(FAdrPath) + u"NEWDBHDR";
  const String startAtExe =
      mainIni.ReadNetString(u"Login", u"UseExePathAsStartDir", u"1", u"UseExePathAsStartDir");
  // Any value other than "1" starts programs in the program folder instead of the exe path.
  FProgStartDir = startAtExe == u"1" ? FQELExePath : GetProgramFolder();
}

void cNameServer::ReadUserIni(cMainIniFile& mainIni) {
  try {
    std::unique_ptr<cUserIniFile> userIni = cUserIniFile::IniCreate(mainIni, true);
    // The year is cut to two characters and left-padded with zeros, so "123" gives "12", "5" gives
    // "05" and an empty value gives "00".
    String year = userIni->ReadString(u"Login", u"OffTarifJahr", u"98").substr(0, 2);
    while (year.size() < 2) year.insert(year.begin(), u'0');
    const String tenant = userIni->ReadString(u"AdrLogin", u"AdrDB", u"QEL");
    // Both values are set only after both reads have succeeded, so a failed read leaves the
    // previous pair unchanged.
    SetTarifJahr(year);
    SetAdrMandant(tenant);
  } catch (const std::exception&) {
    // No user ini file: tariff year and tenant stay as they were.
  }
}

String cNameServer::TarifJahr() const { return AnsiToUnicode(FTarifJahr); }

void cNameServer::SetTarifJahr(const String& v) { FTarifJahr = UnicodeToAnsi(StringView(v).substr(0, 2)); }

String cNameServer::TarifJahrWithCentury() const { return YearWithCentury(TarifJahr()); }

String cNameServer::AdrMandant() const { return AnsiToUnicode(FAdrMandat); }

void cNameServer::SetAdrMandant(const String& v) {
  // The value is cut to eight characters first and then loses its trailing blanks: "AB" followed
  // by six blanks and "X" keeps "AB".
  FAdrMandat = UnicodeToAnsi(TrimBlanksRight(StringView(v).substr(0, 8)));
}

String cNameServer::MakeName(const String& path, const String& name) {
  if (path.empty()) return name;
  // Exactly one backslash joins the two, and only the backslash counts: "C:\D" with "X" and
  // "C:\D\" with "\X" both give "C:\D\X", while an empty name after "C:\D" gives "C:\D\".
  const bool pathEndsWithSep = path.back() == u'\\';
  const bool nameBeginsWithSep = !name.empty() && name.front() == u'\\';
  if (pathEndsWithSep && nameBeginsWithSep) return path + name.substr(1);
  if (!pathEndsWithSep && !nameBeginsWithSep) return path + u'\\' + name;
  return path + name;
}

String cNameServer::MakeBLName(const String& name) const { return MakeName(FQELBLPath, name); }

String cNameServer::MakeMakroName(const String& name) const {
  return MakeName(MakeName(FQELBLDatPath, u"MAKROS"), name);
}

String cNameServer::MakeOffName(const String& name) const { return MakeName(FQELKVPath, name); }

String cNameServer::MakeOffTarifName(const String& name) const {
  return MakeName(MakeName(FQELKVPath, TarifJahr()), name);
}

String cNameServer::MakeNewHdrName(const String& name) const { return MakeName(FNewHdrPath, name); }

String cNameServer::MakeAdrRootName(const String& name) const {
  // An empty name gives the number file in the address root.
  return MakeName(FAdrPath, name.empty() ? String(kDbNrData) : name);
}

String cNameServer::MakeAdrName(const String& name) const {
  // This one name, written exactly so, is resolved in the address root instead of the tenant's
  // subfolder; every other name goes under the tenant.
  if (name == kAdrDbNrData) return MakeName(FAdrPath, kDbNrData);
  return MakeName(MakeName(FAdrPath, AdrMandant()), name);
}

String cNameServer::MakeBLDatName(const String& name) const { return MakeName(FQELBLDatPath, name); }

String cNameServer::MakeExeName(const String& name) const { return MakeName(FQELExePath, name); }

String cNameServer::MakeProgExecName(const String& name) const { return MakeName(FProgStartDir, name); }

String cNameServer::MakeFileName(TQELPathes kind, const String& name) const {
  switch (kind) {
    case TAPOff: return MakeOffName(name);
    case TAPOffTarif: return MakeOffTarifName(name);
    case TAPAdr: return MakeAdrName(name);
    case TAPBL: return MakeBLName(name);
    case TAPAdrRoot: return MakeAdrRootName(name);
    case TAPExe: return MakeExeName(name);
    case TAPMakro: return MakeMakroName(name);
    // Every other kind answers the name unchanged.
    default: return name;
  }
}

String cNameServer::GetPath(TQELPathes kind) const {
  switch (kind) {
    case TAPOff: return FQELKVPath;
    case TAPOffTarif: return MakeName(FQELKVPath, TarifJahr());
    case TAPAdr: return MakeName(FAdrPath, AdrMandant());
    case TAPBL: return FQELBLPath;
    case TAPAdrRoot: return FAdrPath;
    case TAPExe: return FQELExePath;
    // Unlike MakeFileName, TAPMakro has no case here and gives an empty path.
    default: return String();
  }
}

bool cNameServer::GetNameAndPathType(const String& fullName, String& fileName, TQELPathes& kind) const {
  kind = TAPNone;
  const String trimmed = Trim(fullName);
  // Empty or blank input answers false with kind TAPNone; every other input answers true.
  if (trimmed.empty()) return false;
  const String upper = UpperCase(trimmed);
  // Only the file name part is kept. Each candidate rebuilds a full name from it, and the first
  // one equal to the input without regard to case gives the kind: with the data folder "C:\D",
  // "c:\d\x.dat" gives "X.DAT" and TAPBL.
  const String name = ExtractFileName(upper);
  struct Candidate {
    String full;
    TQELPathes kind;
  };
  const Candidate candidates[] = {
      {MakeOffName(name), TAPOff},         {MakeOffTarifName(name), TAPOffTarif},
      {MakeAdrName(name), TAPAdr},         {MakeAdrRootName(name), TAPAdrRoot},
      {MakeBLDatName(name), TAPBL},        {MakeExeName(name), TAPExe},
      {MakeMakroName(name), TAPMakro},
  };
  for (const Candidate& c : candidates) {
    if (UpperCase(c.full) == upper) {
      fileName = name;
      kind = c.kind;
      return true;
    }
  }
  // When no folder matches, the whole upper-cased name is answered with kind TAPNone.
  fileName = upper;
  return true;
}

// ---- The module's servers ------------------------------------------------

namespace {

std::mutex g_serversMutex;
cNameServer* g_defaultServer = nullptr;
cNameServer* g_currentServer = nullptr;  // nullptr: the default
cNameServer* g_iniServer = nullptr;
bool g_releaseRegistered = false;

// The current server is only forgotten here, not deleted.
void ReleaseServers() {
  std::lock_guard<std::mutex> lock(g_serversMutex);
  delete g_defaultServer;
  delete g_iniServer;
  g_defaultServer = g_iniServer = g_currentServer = nullptr;
}

// This is called with the mutex held; one flag covers both lazily made servers, so the release is
// registered once.
void RegisterReleaseLocked() {
  if (g_releaseRegistered) return;
  g_releaseRegistered = true;
  platform::AtModuleEnd(&ReleaseServers);
}

}  // namespace

cNameServer* cNameServer::NameServer() {
  std::lock_guard<std::mutex> lock(g_serversMutex);
  if (g_currentServer != nullptr) return g_currentServer;
  if (g_defaultServer == nullptr) {
    RegisterReleaseLocked();
    g_defaultServer = new cNameServer();
  }
  return g_defaultServer;
}

cNameServer* cNameServer::MakeCurrent(cNameServer* server) {
  std::lock_guard<std::mutex> lock(g_serversMutex);
  cNameServer* previous = g_currentServer;
  // Making the default current stores nullptr, so NameServer falls back to the default. The
  // previous current server is answered, with nullptr standing for the default, and passing it
  // back restores that state.
  g_currentServer = server == g_defaultServer ? nullptr : server;
  return previous;
}

cNameServer* cNameServer::IniNameServer() {
  std::lock_guard<std::mutex> lock(g_serversMutex);
  if (g_iniServer == nullptr) {
    RegisterReleaseLocked();
    // The ini server is made once and kept apart from the default, so making it current with
    // MakeCurrent leaves the default untouched.
    g_iniServer = IniFileCreate();
  }
  return g_iniServer;
}
