// A patch file of kind aftBin: a sequential file of records of the script's
// record length (DataFileObj).
#pragma once

#include <cstdint>

#include "patcher/files/cPatchFile.h"

class cQELPatchFixedLen : public cPatchFile {
 public:
  cQELPatchFixedLen(bool isInputFile, bool skipIfInpFileDoesntExist, TQELPatchPathes pathType,
                    const String& setFileName, int32_t recLen)
      : cPatchFile(isInputFile, skipIfInpFileDoesntExist, pathType, setFileName), FRecLen(recLen) {}

  std::unique_ptr<DBMSClass> newDBFile() override;
  std::unique_ptr<cPatchFile> getClone() override;
  int32_t recLen() const { return FRecLen; }

 private:
  cQELPatchFixedLen(CloneOf clone, int32_t recLen) : cPatchFile(clone), FRecLen(recLen) {}

  int32_t FRecLen;
};
