// The module's database components (unit qelvornixs): a list of elements
// that each name one TQELDatabase (without owning it), in creation order.
// Lookups by the components' DataBaseName ignore case.
#pragma once

#include <cstdint>

#include "core/base/StringList.h"
#include "core/lists/cList.h"
#include "core/text/text.h"

class TQELDatabase;
class cOpenDBs;

class cQELDataBase : public cUrLstElement {
 public:
  explicit cQELDataBase(TQELDatabase* DataBase) : FDataBase(DataBase) {}
  TQELDatabase* DataBase() const { return FDataBase; }

 private:
  TQELDatabase* FDataBase;
};

class cQELDatabases : public cList {
 public:
  explicit cQELDatabases(cOpenDBs& openDBs);
  ~cQELDatabases() override;

  void Add(TQELDatabase* DataBase);
  // Closes the open datasets of the component's database name, then removes
  // it from the list (nothing when it is not listed).
  void Erase(TQELDatabase* DataBase);
  bool Contains(const TQELDatabase* DataBase) const;

  // The first component of that name; none raises EQELDataBaseNotFound
  // "Database " + name + " not found".
  TQELDatabase* GetDataBase(const String& name) const;
  // The same, nullptr when none.
  TQELDatabase* FindDataBase(const String& name) const;
  // By index (EListError outside the list).
  TQELDatabase* GetDataBaseByIdx(int32_t Idx) const;
  String GetName(int32_t Idx) const;
  // The names, in list order, appended to the list.
  void GetNames(TStringList& names) const;

 private:
  cOpenDBs& FOpenDBs;
};
