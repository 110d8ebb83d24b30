// A patch file of kind aftDB: an engine file (DBMSClass), with the record
// layout of its database header for naming fields in reports.
#pragma once

#include <memory>

#include "dataset/fields/TQELFlds.h"
#include "patcher/files/cPatchFile.h"

class cQELPatchDB : public cPatchFile {
 public:
  using cPatchFile::cPatchFile;

  // Drops the field list (the next getFields makes it for the new name).
  void fileChanged() override;
  // Once per file name: the fields of the database header that the header
  // table names for the set file name (cQELHdr::GetHeaderFileNameExt), with
  // the header's record length; nullptr when that fails in any way.
  TQELFlds* getFields() override;
  std::unique_ptr<DBMSClass> newDBFile() override;
  String getFieldName(int32_t pos, int32_t len) override;
  // A copy with a copy of the field list.
  std::unique_ptr<cPatchFile> getClone() override;

 private:
  std::unique_ptr<TQELFlds> FFields;
  bool FFieldInitDone = false;
};
