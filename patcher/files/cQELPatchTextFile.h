// A patch file of kind aftText: a text file with one record per line
// (TextFileObj, records of at most 255 bytes).
#pragma once

#include "patcher/files/cPatchFile.h"

class cQELPatchTextFile : public cPatchFile {
 public:
  using cPatchFile::cPatchFile;

  std::unique_ptr<DBMSClass> newDBFile() override;
  std::unique_ptr<cPatchFile> getClone() override;

 private:
  explicit cQELPatchTextFile(CloneOf clone) : cPatchFile(clone) {}
};
