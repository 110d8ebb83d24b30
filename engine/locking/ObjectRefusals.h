// Reports about the engine's machine-wide objects: an object the platform
// refused to use (one that someone outside the installation made first, or a
// file of more than one name: platform/ipc/named_object.h, "Whose"), and
// objects kept in the fall-back because the objects folder is missing.
//
// What was reported lives until FreeObjectReports (the library's unload,
// after every file is closed), never in a static object that the exit
// handlers destroy: files still open at the end of a program are closed
// after those, and a close may meet a refused object again.
#pragma once

// Reports platform::ObjectRefusal() of this thread's last open through the
// engine's message routine, once per object and process, with the place of
// the refusing call (the call itself fails with its own error); later
// refusals of the same object are logged only. Nothing when that open
// refused nothing. Answers whether there was a refusal.
bool ReportRefusedObject(const char* place);

// Says once per process, on the standard error output and in the engine's
// log (warning), that the machine-wide objects lie in the fall-back
// (/dev/shm) because the objects folder is missing, and how to make it.
void ReportObjectsInFallBack();

// Forgets what was reported (library unload).
void FreeObjectReports();
