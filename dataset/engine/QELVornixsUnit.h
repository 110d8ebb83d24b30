// Inside the unit qelvornixs (qelvornixs.h): its objects, for the database
// component's own code.
#pragma once

#include "dataset/engine/cOpenDBs.h"
#include "dataset/engine/cQELDatabases.h"
#include "dataset/engine/cVornixs.h"

class TQELDatabase;

// Members in the order the unit makes them; destroyed in reverse.
struct QELVornixsUnit {
  cOpenDBs openDBs;
  cQELDatabases databases{openDBs};
  cVornixs vornixs{openDBs};
  TQELDatabase* defaultDatabase = nullptr;  // the unit's own, owned
  TQELDatabase* current = nullptr;          // the current component
};

// The unit, made on first use; nullptr after the module's end.
QELVornixsUnit* TheQELVornixsUnit();
// The unit when it exists (never makes it).
QELVornixsUnit* ExistingQELVornixsUnit();
