// A dataset's fields sorted by name, for lookups by bisection instead of the
// framework's linear search (a dataset uses it when its "quick find" is on).
//
// Names compare ordinally and with letter case (the framework's own lookup
// ignores case): a name in other letter case is not found. The cache does
// not own the fields; it is rebuilt whenever the dataset's fields change.
#pragma once

#include <cstdint>

#include "core/lists/cList.h"
#include "core/text/text.h"

class TField;
class TFields;

class cDBCachedField : public cUrLstElement {
 public:
  cDBCachedField(String Name, int32_t Idx, TField* Field);

  const String& Name() const { return FName; }
  int32_t Idx() const { return FIdx; }  // position in the dataset's field list
  TField* Field() const { return FField; }
  // Ordinal comparison of the names.
  int compare(const cUrLstElement* SecEle) const override;

 private:
  String FName;
  int32_t FIdx;
  TField* FField;
};

class cDBCachedFields : public cList {
 public:
  // One element per field of the list, sorted by name.
  explicit cDBCachedFields(const TFields& Fields);

  // The field of that name; a missing one raises EDatabaseError
  // "Das Feld '<name>' wurde nicht gefunden".
  TField* FieldByName(const String& Name);
  // The field of that name, or nullptr.
  TField* FindField(const String& Name);
};
