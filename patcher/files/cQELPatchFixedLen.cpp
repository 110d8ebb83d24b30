/*
 * Sequential fixed-length kind: every record file it makes and every clone carries the script's
 * record length FRecLen.
 */
#include "patcher/files/cQELPatchFixedLen.h"

#include "patcher/records/DataFileObj.h"

std::unique_ptr<DBMSClass> cQELPatchFixedLen::newDBFile() { return std::make_unique<DataFileObj>(FRecLen); }

std::unique_ptr<cPatchFile> cQELPatchFixedLen::getClone() {
  return std::unique_ptr<cPatchFile>(new cQELPatchFixedLen(CloneOf{*this}, FRecLen));
}
