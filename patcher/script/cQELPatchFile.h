// The file specification of an item's "InpFile" or "OutFile": four tokens
// "name,pathType,fileKind,recLen".
//
// The name is not quotable; it is relative to the folder of its path type,
// an input's name may hold the wildcards "?" and "*", and an empty name
// stands for "DUMMY.TXT" when the patch file resolves it. The record length
// counts only for sequential files (aftBin).
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "patcher/script/PatchTypes.h"

class cPatchTokenReader;

class cQELPatchFile {
 public:
  explicit cQELPatchFile(cPatchTokenReader& reader);
  cQELPatchFile(String fileName, TQELPatchPathes pathType, TQELFileTypes fileType, int32_t recLen)
      : FFileName(std::move(fileName)), FPathType(pathType), FFileType(fileType), FRecLen(recLen) {}

  const String& fileName() const { return FFileName; }
  TQELPatchPathes pathType() const { return FPathType; }
  TQELFileTypes fileType() const { return FFileType; }
  int32_t recLen() const { return FRecLen; }

 private:
  String FFileName;
  TQELPatchPathes FPathType;
  TQELFileTypes FFileType;
  int32_t FRecLen;
};
