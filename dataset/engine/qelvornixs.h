// The unit qelvornixs: the module's process-wide objects of the engine
// binding, and the functions through which datasets and other libraries
// reach them.
//
// Made on first use, in this order: the open-dataset list (cOpenDBs), the
// database list (cQELDatabases), the connection (cVornixs) and a default
// TQELDatabase without owner, marked loaded. Freed at the module's end (the
// program's end, or the unload of a library that links the dataset layer) in
// the reverse order: the default database's destruction disconnects, which
// closes every open dataset and ends the module's engine task. Afterwards
// the accessors answer nullptr and the objects are not made again.
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "dataset/engine/IOpenDataSet.h"

class cOpenDBs;
class cQELDatabases;
class cVornixs;
class TQELDatabase;

// The unit's objects (nullptr after the module's end).
cOpenDBs* QELOpenDBs();
cQELDatabases* QELDatabases();
cVornixs* QELVornixs();
// The current database component: the one created last that is still alive,
// else the unit's own default. Datasets connect through it and take its
// task number (hVornixs).
TQELDatabase* QELDefaultDatabase();
// The component of that name (without regard to case); the current one for
// an empty name; nullptr when none has it.
TQELDatabase* FindQELDatabase(const String& name);

// Lends the module an engine task registered by someone else: later
// connects take that task number instead of registering one, and
// disconnects leave it registered. The installer support library lends its
// task 55443322; the patcher its caller's.
// UseExternalEngineHandle(0) takes the loan back: a connection on the lent
// task is closed (its datasets closed, the task left to its owner), and the
// next connect registers the module's own task.
void UseExternalEngineHandle(int32_t task);

// Registers an open dataset with the database component of that name (see
// TQELDatabase::RegisterOpenTable), or unregisters it (doRegister false);
// when no component has that name, with the module's open-dataset list
// directly. The dataset side of the contract is in IOpenDataSet.h.
void RegisterOpenTable(const String& dataBaseName, IOpenDataSet* dataSet, bool doRegister);

// The unit's finalisation, as the module's end runs it (for tests of that
// end). Nothing raises out of it. The unit is not made again afterwards
// (the module is ending) until RestartQELVornixs.
void FinalizeQELVornixs();
// After FinalizeQELVornixs: the next use makes the unit anew, as at the
// module's start (for tests that end the module and go on in the same
// process).
void RestartQELVornixs();
