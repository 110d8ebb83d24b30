// The run flow behind the library's exports, and the library's
// process-wide state that the flow keeps.
//
// Run of a script (DoPatching, DoExtPatch, DoExtExtPatch):
//   1. the first run of the process fills the current name server from the
//      main and user ini files (once per process);
//   2. a missing script shows an information box owned by the caller's
//      window, captioned with the script's path, and ends the run (it has
//      no items; nothing connects, so no second box about the database
//      follows);
//   3. the script is read (cQELPatch);
//   4. the dataset layer's default database connects; from here a guard
//      disconnects it also when a step raises;
//   5. the caller's window becomes the owner of the library's windows (it
//      is kept, not restored);
//   6. the record-file layer's engine handle becomes the default database's
//      engine task; a guard puts the previous one back;
//   7. cQELPatch::doPatch behind the progress window, with the existing
//      input files LoadFilesOfPatch recorded for a script of the same file
//      name (an empty list when none);
//   8. disconnect; the script is freed.
// LoadFilesOfPatch runs steps 1 to 6, then records the existing input files
// (cQELExistingFiles::loadAllFiles) in place of step 7, then step 8.
// WritePatchInfos(Ext) runs steps 1 to 3 (the box without owner) and
// records every item as done; no engine, no window.
//
// The engine task: each run first tells the dataset layer which task to
// use (UseExternalEngineHandle): the caller's task when it passed one
// (neither registered nor ended by the library), else none, so that the
// library registers its own at the connect and ends it at the disconnect,
// also after an earlier call lent a caller's task.
#pragma once

#include <cstdint>
#include <functional>

#include "core/text/text.h"
#include "platform/ui_hooks.h"

namespace mendra {

// The library's own file (the module this code is linked into) as a native
// path, and its own script: "Mendra32.INI" beside it (the system's name of
// the library, "lib" and ".so" of the platform's file name taken off, with
// the extension "INI").
String ModuleFile();
String OwnScriptFile();

// The caller's window of the last run (0 before the first).
platform::WindowHandle ApplicationWindow();

// The run flows (above); they raise what the run raises.
void RunScript(platform::WindowHandle window, int32_t hWorkInst, const String& script, bool onlyExistingDBs);
void LoadFilesOfScript(platform::WindowHandle window, int32_t hWorkInst, const String& script);
// Marks every item of the script as done. Catches its own failures and
// shows them ("Fehler bei WritePatchInfosStrParam(<script>)").
void WritePatchInfosStrParam(const String& script);

// Runs an export's body: one export at a time (a nested call raises
// "Mendra32 arbeitet bereits"), and every exception caught and shown in an
// error box without owner whose text is prefix + path + ")" and whose
// caption is the exception's message ("Unbekannter Fehler" for one that is
// not the system's own). Nothing leaves it.
void GuardExport(const String& prefix, const std::function<String()>& path, const std::function<void()>& body) noexcept;

// Whether an export is running.
bool ExportRunning();

}  // namespace mendra
