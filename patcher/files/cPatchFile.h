// A patch file: one input or output file of a patch item, with the
// record-file object of its current work file (DBMSClass and its kinds).
//
// These are the operations the actions use; the concrete kinds (engine
// file, sequential file, text file) implement them over their record-file
// object and their file names.
#pragma once

#include <cstdint>
#include <memory>

#include "core/text/text.h"
#include "patcher/script/PatchTypes.h"

class DBMSClass;

class cPatchFile {
 public:
  cPatchFile() = default;
  virtual ~cPatchFile() = default;
  cPatchFile(const cPatchFile&) = delete;
  cPatchFile& operator=(const cPatchFile&) = delete;

  // The record buffer of the open record-file object; nullptr when there is
  // none (no file open).
  virtual uint8_t* getBuffer() = 0;
  // Its length in bytes.
  virtual int32_t getRecLength() = 0;

  // The record-file object of the current work file; nullptr when none is
  // open.
  virtual DBMSClass* getDBFile() = 0;

  // A copy of this patch file (same kind, path type and record length, not
  // opened) whose set name is `name` joined to the folder part of the
  // current file name (the name alone when there is no folder part). A
  // clone never becomes the current input file.
  virtual std::unique_ptr<cPatchFile> getCloneWithName(const String& name) = 0;
  // Whether a work file that does not exist is skipped without a report
  // instead of raising the open error.
  virtual void setSkipIfInpFileDoesntExist(bool skip) = 0;
  // Switches to the sub path (tariff year, tenant, catalogue folder) and
  // opens the work file there when the sub path changed or no record-file
  // object is open; a file that cannot be opened (and is not skipped) is
  // reported with the patch name and raises.
  virtual void setWorkSubPath(const String& patchName, const String& subPath) = 0;
  // Closes and frees the record-file object.
  virtual void freeDBFile() = 0;
  // Copies the current work file (and its index) into the folder
  // "PATCHSAVE" of the path type; reports a failure itself and answers
  // false.
  virtual bool createSaveFile(const String& patchName, TQELPatchPathes saveType) = 0;
};
