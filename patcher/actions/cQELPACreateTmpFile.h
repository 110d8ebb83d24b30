// Action 10: a temporary engine file for the records of each work file.
//
// "10,before,after,recLen,fileNo,fileType,version,k,(pos,len,kind) x k,name"
//
//   before   TTmpFileActionBefore: tfabSetAsDestFile makes the temporary
//            file the output of the records
//   after    TTmpFileActionAfter: tfaaRename replaces the input file by it,
//            tfaaErase erases it, tfaaNone keeps it until the run ends
//   recLen, fileNo (0: the input file's number), fileType (TTmpFileTypen),
//   version: the new file's description
//   k        number of keys, 0 to 60 (a script error otherwise), then k
//            triples of position, length and key kind (0, 1 or 2)
//   name     the temporary file's name (not quotable); empty: a free name
//            in the input file's folder
//
// This holds what the script says; creating, filling and replacing the file
// belong to the item run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/text/text.h"
#include "patcher/actions/cQELPatchAction.h"

class cPatchFile;

struct cQELPATmpFileKey {
  int32_t pos = 0;
  int32_t len = 0;
  int32_t keyArt = 0;
};

class cQELPACreateTmpFile : public cQELPatchAction {
 public:
  explicit cQELPACreateTmpFile(cPatchTokenReader& reader);
  ~cQELPACreateTmpFile() override;

  TTmpFileActionBefore actionBefore() const { return FActionBefore; }
  TTmpFileActionAfter actionAfter() const { return FActionAfter; }
  int32_t recLen() const { return FRecLen; }
  int32_t fileNummer() const { return FFileNummer; }
  TTmpFileTypen fileType() const { return FFileType; }
  int32_t version() const { return FVersion; }
  int32_t keyCount() const { return FKeyCount; }
  const cQELPATmpFileKey& key(int32_t index) const { return FKeys.at(static_cast<size_t>(index)); }
  const String& tempCreateName() const { return FTempCreateName; }

 protected:
  TTmpFileActionBefore FActionBefore;
  TTmpFileActionAfter FActionAfter;
  int32_t FRecLen;
  int32_t FFileNummer;
  TTmpFileTypen FFileType;
  int32_t FVersion;
  int32_t FKeyCount;
  std::array<cQELPATmpFileKey, kMaxTempFileKeys> FKeys{};
  String FTempCreateName;
  // The current temporary file: its full name (empty when none), its patch
  // file, and whether the first record after its creation is still to come.
  String FTempFileName;
  std::unique_ptr<cPatchFile> FTempFile;
  bool FFirstPatch = false;
};
