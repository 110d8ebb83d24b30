// The proxy's engine: found, loaded and bound once per process, on the first
// forwarded call.
//
// The search (EnsureEngineLoaded) runs once; a failed search is never
// repeated while the proxy is loaded:
//   1. read the engine folder "EXEPfad" (proxy/ProxyConfig.h); errors count
//      as an empty folder;
//   2. with an external folder and the copy flag (IdxSetExternDLLPathExt):
//      copy "EXEPfad"\"VORNIX32.DLL" into the external folder and check the
//      copy byte for byte; nothing is loaded in this step. Otherwise load the
//      engine from "EXEPfad" (LoadEngineLib);
//   3. with an external folder and no engine yet: load from the external
//      folder, but only when step 2 made a verified copy there; then the
//      library file name as given;
//   4. bind the 90 names (proxy/ProxyTables.h); when some are missing and an
//      external folder with copy was given, load the library file name as
//      given instead and bind that.
//
// Engine code is loaded only by platform::LoadModule: an absolute path to an
// existing regular file that neither group nor others may write, and here
// always one whose file name is the engine's ("VORNIX32.DLL", mapped to
// libVORNIX32.so). The bare name "VORNIX32.DLL" means the program's folder,
// by absolute path; never the working folder or the library search path.
// Paths longer than 255 characters count as not given. A library that turns
// out to be this proxy itself (same module), or another proxy (it exports
// the proxy's own IdxSetExternDLLPathExt), counts as not loaded, so a
// forwarder never ends up calling itself.
#pragma once

#include <cstddef>

#include "core/text/text.h"

namespace vorxproxy {

// The bound entry point of slot (an index of kBindNames) after the one-time
// search, nullptr when the engine or the name is missing.
void* EngineEntry(size_t slot);

// Runs the one-time search when it has not run; true when an engine is held.
bool EnsureEngineLoaded();

// IdxSetExternDLLPathExt: remembers the external folder, the library file
// name and the copy flag (a value longer than 255 characters counts as not
// given) and marks the external folder as given. Effective only before the
// first forwarded call.
void SetExternDLLPath(const AnsiString& folder, const AnsiString& libraryFileName, bool copy);

// Frees the engine, clears the handle, the bound names and the tried flag
// (when the proxy is unloaded).
void FreeEngineLib();

// LoadEngineLib: folder + one separator + "VORNIX32.DLL", or the program's
// folder when folder is empty. nullptr when nothing acceptable was loaded.
void* LoadEngineLib(const String& folder);

// Copies folder\"VORNIX32.DLL" to target folder\"VORNIX32.DLL" (creating
// the target folder with its parents), replacing what is there, and answers
// true only when the target then holds exactly the source's bytes.
bool CopyEngineVerified(const String& sourceFolder, const String& targetFolder);

}  // namespace vorxproxy
