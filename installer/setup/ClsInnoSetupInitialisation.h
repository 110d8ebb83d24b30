// The installation state of the library (unit ClsInnoSetupInitialisation):
// where the installation's root, data and program folders are, which program
// of the family is installed there, and the flags a setup script reads to
// tell a new installation from an update.
//
// One state per process, reset when the library is loaded and by every
// initialisation. Paths are Windows texts ("C:\DORNAKE\BLDAT"); the platform
// maps them at the file system.
//
// Program types (the byte a setup passes; what marks it as installed in the
// program folder, the older name first):
//   1 expert program              "DURMAX.EXE", "DURMA32.EXE"
//   2 quotation program           "KOVRA.EXE", "KOVRA32.EXE"
//   3 bill-of-quantities program  "PEXO.EXE", "PEXO32.EXE"
//   4 address program             "ROS_TA.EXE", "ROSTA32.EXE"
//   5 main program                "TARVO.EXE", "TARVO32.EXE", "BLSYS.EXE"
// Types 1 to 3 share one program folder and are detected together.
#pragma once

#include <cstdint>

#include "core/text/text.h"

namespace tarnwick {

enum TQELProgType : uint8_t {
  ptNone = 0,
  ptExpert = 1,
  ptQuotation = 2,
  ptBillOfQuantities = 3,
  ptAddress = 4,
  ptMainProgram = 5,
};

struct TInstallationState {
  String RootDir = u"C:\\DORNAKE";
  String DataDir = u"C:\\DORNAKE\\BLDAT";
  bool HasRoot = false;
  uint8_t RequestedProgType = ptExpert;
  uint8_t InstalledProgType = ptNone;
  bool IsUpdate = false;
  bool CanInstall = true;
  bool MustTestVersion = false;
  // Cached answer of the tariff-year question: 0 not known, 2 yes.
  uint8_t TarifJahrAnswer = 0;
  // The last answer of GetProgPath.
  String ProgPath;
};

// The process's state.
TInstallationState& InstallationState();
// Every field back to the values above.
void ResetInstallationState();

// The initialisation (QELSetupInitialize): reset, store the requested type,
// find the root from the data folder of the configuration, detect the
// installed program. Never raises for missing files, folders or settings:
// they leave the defaults.
void InitializeInstallation(uint8_t progType);
// QELSetupInitializeExt: with a tariff year (non-null) it becomes the setup
// tariff year first, and is dropped again when an update is detected.
void InitializeInstallationExt(uint8_t progType, const String* tarifJahr);

// The root becomes dir, the data folder dir joined with "\BLDAT". An empty
// folder (no root at all) changes nothing.
void SetInstallDirectory(const String& dir);

// The program folder: root\BRELLOCK, or on an update the "EXEPfad" of the
// main ini file (with the workstation's override). Stored in ProgPath.
String GetProgPath();

// Whether the setup must ask the user which tariff years to copy.
bool ShouldCopyTarifJahrManuel();

// The root of a data folder: its parent folder after trailing separators are
// cut ("C:\DORNAKE\BLDAT\" gives "C:\DORNAKE"; "C:\BLDAT" gives "C:\"; a
// native "/BLDAT" gives "/"); empty when it has no parent.
String RootOfDataFolder(const String& dataFolder);

}  // namespace tarnwick
