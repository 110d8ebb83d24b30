// How a check names the folder of its files (cSetupRuntimeData::getPath).
// Stored as one byte in the check list; any other value names no folder.
#pragma once

#include <cstdint>

enum TSetupPathType : uint8_t {
  sptNone = 0,          // no folder
  sptBrellock = 1,      // the installation's program folder
  sptOff = 2,           // the quotation program's data folder
  sptTarifJahr = 3,     // that data folder and the current tariff year
  sptQELDir = 4,        // the installation's data folder
  sptTarifJahrSpr = 5,  // that quotation data folder and the entry's tariff year
};
