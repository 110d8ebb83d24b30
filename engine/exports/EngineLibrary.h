// The life of the engine library: what loading and unloading it do.
//
// The shared library calls these from its load and unload code
// (engine/library/); a program that links the engine's static library (the
// tests) calls them itself.
#pragma once

// Load: the logger categories are made, the silent switch is off, the
// process-wide mark of the only-one-app lock is clear, and no table exists
// yet (each is made on first use); the module's load is logged.
void EngineLibraryLoad();

// Unload, in this order: the handle table (every open file object is freed
// and its file closed), then the task list (every task left is removed: its
// user logged out of "curusers.lok", counted off "VORNIXS.APP", its locks
// released) and the login handler; the module's unload is logged and the
// logging library let go. Runs again harmlessly.
void EngineLibraryUnload();
