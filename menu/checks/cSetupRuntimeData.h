// The installation context the checks run in: the folders of the
// installation from "BLINIT.INI" and the user's ini file (cLoginObj).
//
// The process-wide instance is read on first use with the context's message
// box about a missing "BLINIT.INI" switched off (the earlier setting is put
// back afterwards); without the file every folder is empty. Every check run
// works on its own copy.
#pragma once

#include "core/config/cLoginObj.h"
#include "core/text/text.h"
#include "menu/checks/TSetupPathType.h"

class cMenuItem;

class cSetupRuntimeData {
 public:
  // Reads the context now (a message box when "BLINIT.INI" is missing,
  // unless switched off).
  cSetupRuntimeData() = default;
  cSetupRuntimeData(const cSetupRuntimeData&) = default;
  cSetupRuntimeData& operator=(const cSetupRuntimeData&) = default;

  static cSetupRuntimeData* getInstance();
  // Frees the process-wide instance; the next getInstance reads anew.
  static void releaseInstance();

  // The folder of a path type (joined parts with exactly one backslash):
  //   sptNone          empty
  //   sptBrellock      FExePath of the context
  //   sptOff           FKVPath
  //   sptTarifJahr     FKVPath and the context's tariff year
  //   sptQELDir        the data folder (cLoginObj::GetQELDirName)
  //   sptTarifJahrSpr  FKVPath and the entry's FKvTarJahr (FKVPath itself
  //                    when that is empty); without an entry as sptTarifJahr
  // Any other value gives an empty folder.
  String getPath(uint8_t pathType, const cMenuItem* entry) const;
  // The installation's program folder joined with the name.
  String makeExeName(StringView name) const;

  cLoginObj FLoginObj;
};
