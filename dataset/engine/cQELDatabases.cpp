/*
 * Wraps each database component in a list element and finds components by comparing upper-cased
 * names. Erase first closes the component's open datasets through the shared cOpenDBs, then drops
 * its element.
 */
#include "dataset/engine/cQELDatabases.h"

#include <exception>

#include "core/text/case_map.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/VornixsErrors.h"
#include "dataset/engine/cOpenDBs.h"

cQELDatabases::cQELDatabases(cOpenDBs& openDBs) : cList(false), FOpenDBs(openDBs) {}

cQELDatabases::~cQELDatabases() { Clear(); }

// There is no duplicate check: adding one component twice lists it twice, and Erase then removes
// only the first element.
void cQELDatabases::Add(TQELDatabase* DataBase) { cList::Add(new cQELDataBase(DataBase)); }

void cQELDatabases::Erase(TQELDatabase* DataBase) {
  if (!Contains(DataBase)) return;
  std::exception_ptr failure;
  // A failing close is held back so the element is still removed; the failure is raised
  // afterwards.
  try {
    FOpenDBs.CloseAllOfDB(DataBase->DataBaseName());
  } catch (...) {
    failure = std::current_exception();
  }
  for (int32_t i = 0; i < Count(); ++i)
    if (ItemAs<cQELDataBase>(i)->DataBase() == DataBase) {
      Delete(i);
      break;
    }
  if (failure) std::rethrow_exception(failure);
}

bool cQELDatabases::Contains(const TQELDatabase* DataBase) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (ItemAs<cQELDataBase>(i)->DataBase() == DataBase) return true;
  return false;
}

TQELDatabase* cQELDatabases::GetDataBase(const String& name) const {
  TQELDatabase* found = FindDataBase(name);
  if (found == nullptr) throw EQELDataBaseNotFound(u"Database " + name + u" not found");
  return found;
}

TQELDatabase* cQELDatabases::FindDataBase(const String& name) const {
  // Both sides are upper-cased, so "Main" finds a component named "MAIN". When several match, the
  // earliest in list order wins.
  const String wanted = UpperCase(name);
  for (int32_t i = 0; i < Count(); ++i) {
    TQELDatabase* db = ItemAs<cQELDataBase>(i)->DataBase();
    if (UpperCase(db->DataBaseName()) == wanted) return db;
  }
  return nullptr;
}

TQELDatabase* cQELDatabases::GetDataBaseByIdx(int32_t Idx) const { return ItemAs<cQELDataBase>(Idx)->DataBase(); }

String cQELDatabases::GetName(int32_t Idx) const { return GetDataBaseByIdx(Idx)->DataBaseName(); }

void cQELDatabases::GetNames(TStringList& names) const {
  for (int32_t i = 0; i < Count(); ++i) names.Add(GetName(i));
}
