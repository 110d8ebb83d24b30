// A patch file over one engine file of a test folder, standing in for the
// patch files of the item run in the tests of the actions that work on
// engine files: a record-file object (DBMSClass) opened on "<folder>/<name>",
// clones named in the same folder, the open rule of a missing file with and
// without the skip flag, and a count of opens.
#pragma once

#include <memory>
#include <string>

#include "patcher/files/cPatchFile.h"
#include "patcher/records/DBMSClass.h"

namespace patchtest {

class EnginePatchFile : public cPatchFile {
 public:
  EnginePatchFile(std::string folder, std::string name, bool skipIfMissing = false);

  // Opens the file (as an item opens its work file); false when it is
  // missing and skipped.
  bool open(const String& patchName);

  uint8_t* getBuffer() override { return db_ != nullptr ? db_->RecordBuffer() : nullptr; }
  int32_t getRecLength() override { return db_ != nullptr ? db_->GetRecLength() : 0; }
  DBMSClass* getDBFile() override { return db_.get(); }
  std::unique_ptr<cPatchFile> getCloneWithName(const String& name) override;
  void setSkipIfInpFileDoesntExist(bool skip) override { skip_ = skip; }
  void setWorkSubPath(const String& patchName, const String& subPath) override;
  void freeDBFile() override { db_.reset(); }
  bool createSaveFile(const String&, TQELPatchPathes) override { return false; }

  std::string fullName() const { return folder_ + "/" + name_; }
  int opens() const { return opens_; }
  const String& subPath() const { return sub_path_; }

 private:
  std::string folder_;
  std::string name_;
  bool skip_;
  std::unique_ptr<DBMSClass> db_;
  String sub_path_;
  int opens_ = 0;
};

}  // namespace patchtest
