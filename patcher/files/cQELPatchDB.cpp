/*
 * Handles files of the engine kind: it makes DBMSClass record files, and it builds the field list
 * from the database header once and caches it. The field list is used to name the fields that a
 * byte range touches.
 */
#include "patcher/files/cQELPatchDB.h"

#include "dataset/fields/TQELFld.h"
#include "dataset/headers/cQELHdr.h"
#include "patcher/records/DBMSClass.h"

void cQELPatchDB::fileChanged() {
  FFields.reset();
  FFieldInitDone = false;
}

TQELFlds* cQELPatchDB::getFields() {
  if (FFieldInitDone) return FFields.get();
  // The flag is set before the attempt, so a missing header or an exception is cached as nullptr
  // and is not tried again until fileChanged.
  FFieldInitDone = true;
  try {
    cQELHdr* table = cQELHdr::getInstance();
    const String setName = GetfileNames().getSetFileName();
    cDBHdr* header = table->GetWholeHeaderFile(table->GetHeaderFileNameExt(setName));
    if (header == nullptr) return nullptr;
    auto fields = std::make_unique<TQELFlds>();
    fields->DefineFields(setName, *header, header->RecordLen(), false, false);
    FFields = std::move(fields);
  } catch (...) {
    FFields.reset();
  }
  return FFields.get();
}

std::unique_ptr<DBMSClass> cQELPatchDB::newDBFile() { return std::make_unique<DBMSClass>(); }

String cQELPatchDB::getFieldName(int32_t pos, int32_t len) {
  const TQELFlds* fields = getFields();
  if (fields == nullptr) return String();
  // The bounds use 64-bit values so that pos+len-1 cannot overflow. Example: pos 10 and len 4
  // cover bytes 10..13. A field at 12 with length 5 overlaps and is named; a field starting at 14
  // is skipped.
  const int64_t first = pos, last = static_cast<int64_t>(pos) + len - 1;
  String names;
  for (int32_t i = 0; i < fields->GetCount(); ++i) {
    const TQELFld* field = fields->GetFieldOfIdx(i);
    const int64_t start = field->QELPos(), end = static_cast<int64_t>(field->QELPos()) + field->QELLen() - 1;
    if (start > last || end < first) continue;
    if (!names.empty()) names += u", ";
    names += field->Name();
  }
  return names.empty() ? String() : u" (" + names + u")";
}

std::unique_ptr<cPatchFile> cQELPatchDB::getClone() {
  auto clone = std::unique_ptr<cQELPatchDB>(new cQELPatchDB(CloneOf{*this}));
  // The clone gets its own copy of the field list, so freeing one file leaves the other's list
  // intact.
  if (FFields) clone->FFields = std::make_unique<TQELFlds>(*FFields);
  clone->FFieldInitDone = FFieldInitDone;
  return clone;
}
