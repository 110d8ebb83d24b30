/*
 * Builds and applies the registry rows that make a program a default-program candidate.
 * registryRows turns a cQELDefAppProgram's fields into the rows of the header's table, with
 * program and icon paths made absolute by the process-wide cQELDefAppOptions. doRegister writes
 * these rows, isRegistered reads the value rows back and compares them, and doUnRegister deletes
 * the keys from the deepest up. cQELDefAppPrograms holds the programs that can be registered,
 * looked up by index. The paths in the rows depend on whether setInstallDir was called, so
 * registering and testing need the same install-folder setting, or the test answers false.
 */
#include "installer/defapps/QELDefaultApps.h"

#include <filesystem>
#include <system_error>

#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/system/FileHelpers.h"
#include "core/text/codec.h"
#include "dataset/names/cNameServer.h"
#include "installer/actions/cSetupActions.h"
#include "platform/path.h"
#include "platform/win/win_error.h"

namespace tarnwick {

namespace {

using platform::RegHive;

const char16_t kQelmontKey[] = u"SOFTWARE\\Qelmont";
const char16_t kRegisteredApplications[] = u"SOFTWARE\\RegisteredApplications";

std::string Utf8(const String& text) { return UnicodeToUtf8(text); }

// A deletion that finds nothing to delete is no failure.
bool DeletedOrMissing(bool deleted) { return deleted || platform::GetLastError() == platform::kErrorFileNotFound; }

// The delete runs as the argument, so the last-error code that DeletedOrMissing reads is the
// delete's own.
bool DeleteKeyIfPresent(RegHive hive, const String& key) { return DeletedOrMissing(platform::RegDeleteKey(hive, Utf8(key))); }

// SOFTWARE\Qelmont goes when no program's key is left below it.
bool DeleteVendorKeyWhenEmpty() {
  // A missing vendor key counts as done; any other reason for the existence check to fail is a
  // failure.
  if (!platform::RegKeyExists(RegHive::kLocalMachine, Utf8(kQelmontKey)))
    return platform::GetLastError() == platform::kErrorFileNotFound;
  std::vector<std::string> subKeys;
  if (!platform::RegEnumKeys(RegHive::kLocalMachine, Utf8(kQelmontKey), &subKeys)) return false;
  // A remaining subkey (another program's) keeps the vendor key and counts as success; a failed
  // enumeration stops the unregistration.
  return !subKeys.empty() || DeleteKeyIfPresent(RegHive::kLocalMachine, kQelmontKey);
}

}  // namespace

// ---- cQELDefAppOptions -------------------------------------------------------

cQELDefAppOptions& cQELDefAppOptions::getInstance() {
  // A function-local static, so every caller in the process shares one install-folder setting.
  static cQELDefAppOptions instance;
  return instance;
}

void cQELDefAppOptions::setInstallDir(const String& dir) {
  FInstallDir = dir;
  FInstallDirSet = true;
}

String cQELDefAppOptions::getFileName(const String& name) const {
  if (FileExistsReconnect(name)) {
    // An existing absolute name is returned unchanged.
    if (IsAbsoluteFolder(name)) return name;
    // A relative name lies in the working folder; registered by its full path.
    std::string native;
    std::error_code error;
    // When the relative path cannot be resolved or made absolute, it falls through to the install
    // folder or the name server, even though the file exists.
    if (platform::ResolvePath(Utf8(name), &native)) {
      const std::filesystem::path full = std::filesystem::absolute(native, error);
      if (!error) return Utf8ToUnicode(full.lexically_normal().string());
    }
  }
  if (FInstallDirSet) return ConcatPath(FInstallDir, name);
  return cNameServer::IniNameServer()->MakeExeName(name);
}

// ---- cQELDefAppProgram -------------------------------------------------------

cQELDefAppProgram::cQELDefAppProgram(const String& uniqueName, const String& appName, const String& description,
                                     const String& exeName, const String& iconName, int32_t iconIndex,
                                     std::vector<String> mappedExts)
    : cNamedListEle(uniqueName),
      FAppName(appName),
      FAppDescription(description),
      FExeName(exeName),
      FIconName(iconName),
      FIconIndex(iconIndex),
      FMappedExts(std::move(mappedExts)) {}

String cQELDefAppProgram::getProgID() const { return u"qelmont." + Name(); }

std::vector<cQELDefAppProgram::TRegRow> cQELDefAppProgram::registryRows() const {
  const cQELDefAppOptions& options = cQELDefAppOptions::getInstance();
  const String progId = getProgID();
  const String appKey = String(kQelmontKey) + u"\\" + Name();
  const String capabilities = appKey + u"\\Capabilities";
  // Classes-root rows first, then the vendor and program keys, then the capabilities; doRegister
  // writes in this order and does not undo anything, so a failure leaves the earlier rows in
  // place.
  std::vector<TRegRow> rows = {
      {RegHive::kClassesRoot, progId, false, u"", FAppName},
      {RegHive::kClassesRoot, progId, false, u"FriendlyTypeName", FAppName},
      {RegHive::kClassesRoot, progId + u"\\DefaultIcon", false, u"",
       options.getFileName(FIconName) + u"," + IntToString(FIconIndex)},
      {RegHive::kClassesRoot, progId + u"\\shell\\open\\command", false, u"",
       u"\"" + options.getFileName(FExeName) + u"\" \"%1\""},
      {RegHive::kLocalMachine, kQelmontKey, true, u"", u""},
      {RegHive::kLocalMachine, appKey, true, u"", u""},
      {RegHive::kLocalMachine, capabilities, false, u"ApplicationName", FAppName},
      {RegHive::kLocalMachine, capabilities, false, u"ApplicationDescription", FAppDescription},
  };
  // One FileAssociations value per extension, named by the extension with the ProgID as its data;
  // for the address program: value ".vcf" = "qelmont.rosta32".
  for (const String& ext : FMappedExts)
    rows.push_back({RegHive::kLocalMachine, capabilities + u"\\FileAssociations", false, ext, progId});
  rows.push_back({RegHive::kLocalMachine, kRegisteredApplications, false, u"Qelmont." + Name(), capabilities});
  return rows;
}

bool cQELDefAppProgram::doRegister() const {
  for (const TRegRow& row : registryRows()) {
    // Key-only rows only create the key; every other row writes one text value under its key.
    const bool written = row.keyOnly ? platform::RegCreateKey(row.hive, Utf8(row.key))
                                     : platform::RegSetString(row.hive, Utf8(row.key), Utf8(row.valueName),
                                                              Utf8(row.value), true);
    if (!written) return false;
  }
  return true;
}

bool cQELDefAppProgram::doUnRegister() const {
  const String progId = getProgID();
  // Children before parents, the ProgID key itself last (empty suffix); the first delete that
  // fails for any reason other than a missing key stops here.
  for (const char16_t* below : {u"\\DefaultIcon", u"\\shell\\open\\command", u"\\shell\\open", u"\\shell", u""})
    if (!DeleteKeyIfPresent(RegHive::kClassesRoot, progId + below)) return false;
  const String appKey = String(kQelmontKey) + u"\\" + Name();
  for (const char16_t* below : {u"\\Capabilities\\FileAssociations", u"\\Capabilities", u""})
    if (!DeleteKeyIfPresent(RegHive::kLocalMachine, appKey + below)) return false;
  if (!DeleteVendorKeyWhenEmpty()) return false;
  // The RegisteredApplications key is created first, so the value delete always runs against an
  // existing key; a missing value still counts as success through DeletedOrMissing.
  if (!platform::RegCreateKey(RegHive::kLocalMachine, Utf8(kRegisteredApplications))) return false;
  return DeletedOrMissing(
      platform::RegDeleteValue(RegHive::kLocalMachine, Utf8(kRegisteredApplications), Utf8(u"Qelmont." + Name())));
}

bool cQELDefAppProgram::isRegistered() const {
  for (const TRegRow& row : registryRows()) {
    // Key-only rows are not checked, only value rows.
    if (row.keyOnly) continue;
    std::string text;
    if (!platform::RegQueryString(row.hive, Utf8(row.key), Utf8(row.valueName), &text)) {
      // Only "not found" is read as an empty value, which differs from any non-empty expected
      // value and so answers false below.
      if (platform::GetLastError() != platform::kErrorFileNotFound) return false;
      text.clear();
    }
    if (Utf8ToUnicode(text) != row.value) return false;
  }
  return true;
}

// ---- cQELDefAppPrograms ------------------------------------------------------

cQELDefAppPrograms::cQELDefAppPrograms() {
  // Index 0 for getItems; the unique name "rosta32" gives ProgID "qelmont.rosta32" and the program
  // key SOFTWARE\Qelmont\rosta32.
  Add(new cQELDefAppProgram(u"rosta32", u"QEL-Adressverwaltung", u"Die Adressverwaltung der Qelmont Systems",
                            u"ROSTA32.EXE", u"ROSTA32.EXE", 0, {u".vcf"}));
}

cQELDefAppProgram* cQELDefAppPrograms::getItems(int32_t index) const {
  // Any index out of range answers nullptr, which callers must check.
  if (index < 0 || index >= Count()) return nullptr;
  return ItemAs<cQELDefAppProgram>(index);
}

}  // namespace tarnwick
