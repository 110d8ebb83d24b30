// The life of the engine library: what loading and unloading it do.
//
// The shared library calls these from its load and unload code
// (engine/library/); a program that links the engine's static library (the
// tests) calls them itself.
#pragma once

// Load: the logger categories are made, the silent switch is off, the
// process-wide mark of the only-one-app lock and the warning mark of
// opportunistic locking are clear, and no table exists yet (each is made on
// first use); the module's load is logged. Works again after an unload.
void EngineLibraryLoad();

// Unload frees every process-wide object of the engine, in this order: the
// handle table (every open file object is freed and its file closed), then
// the task list (every task left is removed: its user logged out of
// "curusers.lok", counted off "VORNIXS.APP", its locks released) and the
// login handler; then what they used: the lock table of local mode (slots
// this process still holds are cleared; its mapping, mutex and mark file
// let go, the shared objects stay for the other processes), the pool of
// index page handles, the file table (handles left are closed), the tasks'
// error entries, the network record and the test fault hook. Last, the
// module's unload is logged and the logging library let go. Nothing of the
// engine is left allocated or open. Runs again harmlessly.
void EngineLibraryUnload();
