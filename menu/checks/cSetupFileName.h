// The files a check names: a path type and a ";"-separated list of names
// relative to the folder of that type (cSetupRuntimeData::getPath, with the
// run's context and entry).
//
// File-names block (id 1, version 1): byte path type; text the names.
#pragma once

#include <cstdint>

#include "core/base/StringList.h"
#include "core/text/text.h"
#include "menu/checks/TSetupPathType.h"

class cSetupInstallCheckData;
class cStreamIO;

class cSetupFileName {
 public:
  static constexpr int32_t kBlockId = 1;
  static constexpr int32_t kBlockVersion = 1;

  // The list is emptied and receives each name joined to the folder of the
  // path type, one per line, in order; an empty FFileName gives an empty
  // list. Empty names (";;", a ";" at the end) are left out: they name the
  // folder, not a file.
  void fillFileNames(const cSetupInstallCheckData& data, TStringList& list) const;
  // The folder of the path type joined with the name.
  String makeFileName(const cSetupInstallCheckData& data, StringView name) const;

  void loadFromStream(cStreamIO& stream);
  void saveToStream(cStreamIO& stream) const;

  uint8_t FPathTyp = sptNone;
  String FFileName;
};
