/*
 * Makes the text record object for aftText patch files, and clones them through cPatchFile's clone
 * constructor.
 */
#include "patcher/files/cQELPatchTextFile.h"

#include "patcher/records/TextFileObj.h"

std::unique_ptr<DBMSClass> cQELPatchTextFile::newDBFile() { return std::make_unique<TextFileObj>(); }

std::unique_ptr<cPatchFile> cQELPatchTextFile::getClone() {
  return std::unique_ptr<cPatchFile>(new cQELPatchTextFile(CloneOf{*this}));
}
