/*
 * Builds a name-sorted index over a dataset's fields and answers name lookups from it. The
 * constructor adds one element per field with its list position, and both lookups search with a
 * temporary key element.
 */
#include "dataset/fields/cDBCachedFields.h"

#include "core/lists/Compare.h"
#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/TField.h"

cDBCachedField::cDBCachedField(String Name, int32_t Idx, TField* Field)
    : FName(std::move(Name)), FIdx(Idx), FField(Field) {}

int cDBCachedField::compare(const cUrLstElement* SecEle) const {
  // The sign of CompareStrings is reduced to -1, 0 or 1 for the list's ordering.
  const int c = CompareStrings(FName, static_cast<const cDBCachedField*>(SecEle)->FName);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

cDBCachedFields::cDBCachedFields(const TFields& Fields) : cList(true) {
  for (int32_t i = 0; i < Fields.Count(); ++i) {
    TField* field = Fields.Field(i);
    Add(new cDBCachedField(field->FieldName(), i, field));
  }
}

TField* cDBCachedFields::FindField(const String& Name) {
  // A key element with index -1 and no field, built only to search by name.
  cDBCachedField searcher(Name, -1, nullptr);
  auto* hit = static_cast<cDBCachedField*>(Find(&searcher, false));
  return hit != nullptr ? hit->Field() : nullptr;
}

TField* cDBCachedFields::FieldByName(const String& Name) {
  TField* field = FindField(Name);
  if (field == nullptr) DatabaseErrorFmt(SFieldNotFound, Name);
  return field;
}
