#include "dataset/engine/qelvornixs.h"

#include "dataset/engine/QELVornixsUnit.h"
#include "dataset/engine/TQELDatabase.h"

namespace {

// The unit's objects: plain values, valid whenever static objects of the
// module are made or destroyed.
constinit QELVornixsUnit* g_unit = nullptr;
constinit bool g_finalized = false;

// Runs the unit's finalisation at the module's end. Made at the unit's
// first use, so it is destroyed before the static objects made before that
// use (the engine entry table and the run-time binding among them), which
// the finalisation still calls.
struct Finalizer {
  ~Finalizer() { FinalizeQELVornixs(); }
};

void EnsureFinalizer() { static Finalizer finalizer; }

}  // namespace

QELVornixsUnit* TheQELVornixsUnit() {
  if (g_unit == nullptr && !g_finalized) {
    EnsureFinalizer();
    g_unit = new QELVornixsUnit();
    // The default component registers itself and becomes current.
    g_unit->defaultDatabase = new TQELDatabase();
    g_unit->defaultDatabase->Loaded();
  }
  return g_unit;
}

QELVornixsUnit* ExistingQELVornixsUnit() { return g_unit; }

void FinalizeQELVornixs() {
  g_finalized = true;
  QELVornixsUnit* unit = g_unit;
  if (unit == nullptr) return;
  // The default's destruction disconnects (closing every open dataset and
  // ending the task) while the lists still exist.
  delete unit->defaultDatabase;
  unit->defaultDatabase = nullptr;
  g_unit = nullptr;
  delete unit;
}

void RestartQELVornixs() { g_finalized = false; }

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
