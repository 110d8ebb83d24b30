// The record engine of the library: on Windows the library imports
// "VORNIX32.DLL" (the engine, or the proxy in front of it) from its own
// folder. Here the dataset layer's entry table (dataset/engine/VornixEntries.h)
// is filled from that file beside the library, by absolute path, the first
// time an export needs the engine. Without the file every engine call
// answers the binding's fixed result (-120, 0 or nothing); the library does
// not look again.
#pragma once

#include <string>

namespace tarnwick {

// Fills the entry table once per library lifetime from "VORNIX32.DLL" in the
// library's folder; answers whether an engine library is bound.
bool EnsureEngineBound();

// The same from the file in another folder (a native or Windows path; for
// tests, and for programs that link the library's units); a later
// EnsureEngineBound keeps what this bound.
bool BindEngineFrom(const std::string& folder);

}  // namespace tarnwick
