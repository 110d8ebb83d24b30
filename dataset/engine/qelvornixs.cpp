#include "dataset/engine/qelvornixs.h"

#include "dataset/engine/QELVornixsUnit.h"
#include "dataset/engine/TQELDatabase.h"

namespace {

// The unit's objects. The holder is a function-local static made at the
// first use of the unit, so its destructor (the unit's finalisation) runs at
// the module's end before the static objects made before that use, the
// engine entry table and the run-time binding among them.
struct UnitHolder {
  QELVornixsUnit* unit = nullptr;
  bool finalized = false;
  ~UnitHolder() { FinalizeQELVornixs(); }
};

UnitHolder& Holder() {
  static UnitHolder holder;
  return holder;
}

}  // namespace

QELVornixsUnit* TheQELVornixsUnit() {
  UnitHolder& holder = Holder();
  if (holder.unit == nullptr && !holder.finalized) {
    holder.unit = new QELVornixsUnit();
    // The default component registers itself and becomes current.
    holder.unit->defaultDatabase = new TQELDatabase();
    holder.unit->defaultDatabase->Loaded();
  }
  return holder.unit;
}

QELVornixsUnit* ExistingQELVornixsUnit() { return Holder().unit; }

void FinalizeQELVornixs() {
  UnitHolder& holder = Holder();
  holder.finalized = true;
  QELVornixsUnit* unit = holder.unit;
  if (unit == nullptr) return;
  // The default's destruction disconnects (closing every open dataset and
  // ending the task) while the lists still exist.
  delete unit->defaultDatabase;
  unit->defaultDatabase = nullptr;
  holder.unit = nullptr;
  delete unit;
}

cOpenDBs* QELOpenDBs() {
  QELVornixsUnit* unit = TheQELVornixsUnit();
  return unit != nullptr ? &unit->openDBs : nullptr;
}

cQELDatabases* QELDatabases() {
  QELVornixsUnit* unit = TheQELVornixsUnit();
  return unit != nullptr ? &unit->databases : nullptr;
}

cVornixs* QELVornixs() {
  QELVornixsUnit* unit = TheQELVornixsUnit();
  return unit != nullptr ? &unit->vornixs : nullptr;
}

TQELDatabase* QELDefaultDatabase() {
  QELVornixsUnit* unit = TheQELVornixsUnit();
  return unit != nullptr ? unit->current : nullptr;
}

TQELDatabase* FindQELDatabase(const String& name) {
  QELVornixsUnit* unit = TheQELVornixsUnit();
  if (unit == nullptr) return nullptr;
  if (name.empty()) return unit->current;
  return unit->databases.FindDataBase(name);
}

void UseExternalEngineHandle(int32_t task) {
  QELVornixsUnit* unit = TheQELVornixsUnit();
  if (unit != nullptr) unit->vornixs.UseExternalHandle(task);
}

void RegisterOpenTable(const String& dataBaseName, IOpenDataSet* dataSet, bool doRegister) {
  QELVornixsUnit* unit = TheQELVornixsUnit();
  if (unit == nullptr) return;
  TQELDatabase* database = FindQELDatabase(dataBaseName);
  if (database != nullptr)
    database->RegisterOpenTable(dataSet, doRegister);
  else if (doRegister)
    unit->openDBs.Register(dataSet);
  else
    unit->openDBs.UnRegister(dataSet);
}
