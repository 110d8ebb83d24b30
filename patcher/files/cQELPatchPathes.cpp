/*
 * Resolves patch file names by path type through the process's name server, and builds the list of
 * sub paths that a path type repeats over. makeFullName and getSubPath ask the current name server
 * on each call. loadSubPathes maps the input and output path types to groups, rejects two
 * different real groups, then hands off to one of three loaders. Tenants come through a
 * replaceable process-wide source held in a function-local static; SetTenantSource swaps that
 * source, and an empty source falls back to reading the address root table.
 */
#include "patcher/files/cQELPatchPathes.h"

#include "core/base/Exception.h"
#include "core/base/StringList.h"
#include "core/config/QELInFGl.h"
#include "core/config/cUserIniFile.h"
#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "dataset/names/cNameServer.h"
#include "dataset/table/AdrRootTenants.h"
#include "patcher/files/EPath.h"
#include "platform/file.h"

namespace {

// Function-local static, so the slot is built on first use; an empty function in it means the
// table read is used.
cQELPatchPathes::TenantSource& TenantSourceSlot() {
  static cQELPatchPathes::TenantSource source;
  return source;
}

// Appends the file name to a folder that was itself resolved from a sub path, through the name
// server's MakeName.
String Join(const String& folder, const String& name) { return cNameServer::MakeName(folder, name); }

}  // namespace

String cQELPatchPathes::makeFullName(TQELPatchPathes pathType, const String& name, const String& subPath) {
  // An empty name becomes kDummyName, so every branch still yields a file name; for example,
  // appAbsPath with an empty name answers "DUMMY.TXT".
  const String n = name.empty() ? String(kDummyName) : name;
  const cNameServer* ns = cNameServer::NameServer();
  switch (pathType) {
    case appOff:
      return ns->MakeOffName(n);
    case appOffTarif:
      // The sub path itself goes through MakeOffName as a folder, and the file name is joined
      // under it.
      return Join(ns->MakeOffName(subPath), n);
    case appCurOffTarif:
      return ns->MakeOffTarifName(n);
    case appSourcePath:
      return JoinConfigPath(GetModuleFolder(), n);
    case appAdrMandant:
      return Join(ns->MakeAdrRootName(subPath), n);
    case appCurAdrMandant:
      return ns->MakeAdrName(n);
    case appAdress:
      return ns->MakeAdrRootName(n);
    case appMakros:
      return ns->MakeMakroName(n);
    case appBrellock:
      return ns->MakeExeName(n);
    case appBLDat:
      return ns->MakeBLName(n);
    case appBLDatTarif:
      // The sub path names a folder under \Sys\Kat of the BL tree, the same folders
      // loadCatalogueFolders lists.
      return Join(ns->MakeBLName(u"\\Sys\\Kat\\" + subPath), n);
    default:  // appAbsPath, appLikeInputFile and unknown numbers
      return n;
  }
}

String cQELPatchPathes::getSubPath(TQELPatchPathes pathType) {
  const cNameServer* ns = cNameServer::NameServer();
  // Only the two tenant types take the current tenant; every other type, including those without a
  // group, takes the current tariff year.
  return pathType == appAdrMandant || pathType == appCurAdrMandant ? ns->AdrMandant() : ns->TarifJahr();
}

bool cQELPatchPathes::needSubPath(TQELPatchPathes pathType) {
  return pathType == appOffTarif || pathType == appAdrMandant || pathType == appBLDatTarif;
}

cQELPatchPathes::Group cQELPatchPathes::group(TQELPatchPathes pathType) {
  switch (pathType) {
    case appOff:
    case appOffTarif:
    case appCurOffTarif:
      return Group::kTariffYears;
    case appAdrMandant:
    case appCurAdrMandant:
    case appAdress:
      return Group::kTenants;
    case appBLDat:
    case appBLDatTarif:
      return Group::kCatalogue;
    default:
      return Group::kNone;
  }
}

void cQELPatchPathes::loadSubPathes(TQELPatchPathes inType, TQELPatchPathes outType, std::vector<String>& list) {
  list.clear();
  // Resolved before grouping, so an output that follows its input can never conflict with it.
  if (outType == appLikeInputFile) outType = inType;
  const Group in = group(inType);
  const Group out = group(outType);
  // A conflict needs two different real groups; a group paired with kNone passes.
  if (in != Group::kNone && out != Group::kNone && out != in)
    throw EPathInvalid(u"Der Ausgabepfad ist nicht kompatible mit dem Eingabepfad");
  // Worked cases: appOff in with appAbsPath out loads tariff years; appAbsPath in with appAdress
  // out loads tenants; appAbsPath in with appBLDat out loads tariff years, because only a tenant
  // group is taken from the output.
  switch (in != Group::kNone ? in : (out == Group::kTenants ? Group::kTenants : Group::kTariffYears)) {
    case Group::kTenants:
      loadTenants(list);
      break;
    case Group::kCatalogue:
      loadCatalogueFolders(list);
      break;
    default:
      loadTariffYears(list);
      break;
  }
}

void cQELPatchPathes::loadTariffYears(std::vector<String>& list) {
  cMainIniFile ini(false);
  TStringList years;
  ini.ReadSectionVar(u"TarifJahr", years);
  for (int32_t i = 0; i < years.Count(); ++i) list.push_back(years.Strings(i));
}

void cQELPatchPathes::loadTenants(std::vector<String>& list) {
  const TenantSource& source = TenantSourceSlot();
  // An installed source replaces the table read entirely.
  if (source)
    source(list);
  else
    ReadTenantsFromTable(list);
}

void cQELPatchPathes::loadCatalogueFolders(std::vector<String>& list) {
  // A failed search leaves the list empty instead of raising.
  const String pattern = cNameServer::NameServer()->MakeBLName(u"\\Sys\\Kat\\*");
  std::vector<platform::FindData> found;
  if (!platform::FindFiles(UnicodeToUtf8(pattern), &found)) return;
  for (const platform::FindData& entry : found) {
    if (!entry.attributes.is_directory) continue;
    // The dot test also drops "." and "..".
    if (entry.name.find('.') != std::string::npos || entry.name == "0000") continue;
    list.push_back(Utf8ToUnicode(entry.name));
  }
}

cQELPatchPathes::TenantSource cQELPatchPathes::SetTenantSource(TenantSource source) {
  // The current source is moved out before the new one goes in, so the caller can hand it back
  // later to restore it.
  TenantSource previous = std::move(TenantSourceSlot());
  TenantSourceSlot() = std::move(source);
  return previous;
}

void cQELPatchPathes::ReadTenantsFromTable(std::vector<String>& list) {
  // Names are appended only after ReadAdrRootTenants has returned its whole vector, so a read
  // failure adds nothing to the list.
  try {
    for (String& name : ReadAdrRootTenants()) list.push_back(std::move(name));
  } catch (const Exception& e) {
    // The item cannot walk its tenants: the run ends with the table's name.
    throw EPath(u"cQELPatchPathes.loadTenants: Kann Datei nicht lesen: " +
                cNameServer::NameServer()->MakeAdrRootName(kAdrRootTableName) + u" (" + e.Message() + u")");
  }
}
