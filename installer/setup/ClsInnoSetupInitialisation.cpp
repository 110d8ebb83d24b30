/*
 * Holds the single installation state and fills it for a requested program type.
 * InitializeInstallation resets the state and derives the root from the data folder. Only when
 * that root exists does it detect an installed program, which decides IsUpdate. Later calls read
 * and adjust the same state: SetInstallDirectory replaces root and data folder, GetProgPath stores
 * the program folder in ProgPath, and ShouldCopyTarifJahrManuel keeps its answer in
 * TarifJahrAnswer.
 */
#include "installer/setup/ClsInnoSetupInitialisation.h"

#include <initializer_list>

#include "core/config/QELInFGl.h"
#include "core/strings/Paths.h"
#include "core/system/FileHelpers.h"
#include "installer/ini/ClsInnoSetupIniFile.h"

namespace tarnwick {

namespace {

TInstallationState g_state;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// "C:\", "/" or "\": a folder without parent.
bool IsRootFolder(StringView path) {
  // A lone backslash or slash counts as a root, as does a drive letter, colon and separator; "C:"
  // alone does not.
  if (path.size() == 1) return IsSeparator(path[0]);
  return path.size() == 3 && path[1] == u':' && IsSeparator(path[2]);
}

// Whether one of the program's files lies in the folder (older name first).
bool ProgramPresent(const String& folder, std::initializer_list<const char16_t*> files) {
  for (const char16_t* file : files)
    if (FileExistsReconnect(ConcatPath(folder, file))) return true;
  return false;
}

// The folder the detection looks into: "LOGIN"/"ExePfad" (the workstation's
// first), root\BRELLOCK when it is missing or empty.
String DetectionFolder(const TInstallationState& s) {
  const String standard = ConcatPath(s.RootDir, u"BRELLOCK");
  const String folder = NetIniEntry(true, u"ExePfad", u"ExePfad", standard, u"LOGIN");
  return folder.empty() ? standard : folder;
}

// Types 1 to 3: one folder, tested together.
bool DetectProgramGroup(TInstallationState& s, const String& folder) {
  // Detection order decides when several programs share the folder: bill of quantities wins over
  // quotation, quotation over expert. A bill-of-quantities program blocks any other requested type
  // by clearing CanInstall.
  if (ProgramPresent(folder, {u"PEXO.EXE", u"PEXO32.EXE"})) {
    s.InstalledProgType = ptBillOfQuantities;
    if (s.RequestedProgType == ptBillOfQuantities)
      s.MustTestVersion = true;
    else
      s.CanInstall = false;
    return true;
  }
  if (ProgramPresent(folder, {u"KOVRA.EXE", u"KOVRA32.EXE"})) {
    s.InstalledProgType = ptQuotation;
    // For a bill-of-quantities request, MustTestVersion stays false and CanInstall is left as it
    // is.
    s.MustTestVersion = s.RequestedProgType == ptExpert || s.RequestedProgType == ptQuotation;
    return true;
  }
  s.InstalledProgType = ptExpert;
  s.MustTestVersion = true;
  return ProgramPresent(folder, {u"DURMAX.EXE", u"DURMA32.EXE"});
}

// Types 4 and 5: the program alone.
bool DetectSingleProgram(TInstallationState& s, const String& folder, uint8_t type,
                         std::initializer_list<const char16_t*> files) {
  if (!ProgramPresent(folder, files)) return false;
  s.InstalledProgType = type;
  s.MustTestVersion = true;
  return true;
}

bool DetectInstalledProgram(TInstallationState& s) {
  switch (s.RequestedProgType) {
    case ptExpert:
    case ptQuotation:
    case ptBillOfQuantities:
      return DetectProgramGroup(s, DetectionFolder(s));
    case ptAddress:
      return DetectSingleProgram(s, DetectionFolder(s), ptAddress, {u"ROS_TA.EXE", u"ROSTA32.EXE"});
    case ptMainProgram:
      return DetectSingleProgram(s, DetectionFolder(s), ptMainProgram,
                                 {u"TARVO.EXE", u"TARVO32.EXE", u"BLSYS.EXE"});
    default:
      return false;
  }
}

}  // namespace

TInstallationState& InstallationState() { return g_state; }

void ResetInstallationState() { g_state = TInstallationState(); }

String RootOfDataFolder(const String& dataFolder) {
  String path = dataFolder;
  while (!path.empty() && IsSeparator(path.back()) && !IsRootFolder(path)) path.pop_back();
  if (path.empty() || IsRootFolder(path)) return String();
  const size_t last = path.find_last_of(u"\\/");
  // A name without any separator, such as "BLDAT", has no parent folder and gives an empty root.
  if (last == String::npos) return String();
  if (last == 0) return path.substr(0, 1);                            // "/BLDAT" -> "/"
  if (last == 2 && path[1] == u':') return path.substr(0, 3);         // "C:\BLDAT" -> "C:\"
  return path.substr(0, last);
}

void InitializeInstallation(uint8_t progType) {
  ResetInstallationState();
  TInstallationState& s = g_state;
  s.RequestedProgType = progType;
  // The data folder as the programs find it, without the fallback beside
  // the program (the setup's own folder says nothing about an installation).
  const String dataFolder = GetQELDir(false, false);
  const String root = RootOfDataFolder(dataFolder);
  if (root.empty() || !DirectoryExistsReconnect(root)) return;
  s.HasRoot = true;
  s.RootDir = root;
  s.DataDir = dataFolder;
  s.IsUpdate = DetectInstalledProgram(s);
}

void InitializeInstallationExt(uint8_t progType, const String* tarifJahr) {
  if (tarifJahr != nullptr) SetSetupTarifJahr(*tarifJahr);
  InitializeInstallation(progType);
  // For an update, the tarif year given is cleared again after detection; it stays set only for a
  // fresh installation.
  if (tarifJahr != nullptr && g_state.IsUpdate) SetSetupTarifJahr(String());
}

void SetInstallDirectory(const String& dir) {
  if (dir.empty()) return;
  g_state.RootDir = dir;
  g_state.DataDir = ConcatPath(dir, u"\\BLDAT");
}

String GetProgPath() {
  String path = ConcatPath(g_state.RootDir, u"BRELLOCK");
  if (g_state.IsUpdate) {
    // Only an update reads the configured EXEPfad, with the standard folder as its default; an
    // empty entry keeps the standard.
    const String configured = NetIniEntry(true, u"EXEPfad", u"EXEPfad", path, u"LOGIN");
    if (!configured.empty()) path = configured;
  }
  g_state.ProgPath = path;
  return path;
}

bool ShouldCopyTarifJahrManuel() {
  // A fresh installation without a tarif year never copies.
  if (!g_state.IsUpdate && SetupTarifJahr().empty()) return false;
  // Once the answer is 2, the list is no longer asked. Otherwise a non-empty tarif-year list sets
  // it to 2.
  if (g_state.TarifJahrAnswer != 2 && !TarifJahrList(true, true).empty()) g_state.TarifJahrAnswer = 2;
  return g_state.TarifJahrAnswer == 2;
}

}  // namespace tarnwick
