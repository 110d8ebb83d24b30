// The load and unload of the shared library Mendra32. At load the logging
// root of the module logs "Module [...] loaded", and the dataset layer's
// entry table is filled from "VORNIX32.DLL" (libVORNIX32.so, the engine or
// the proxy) in the library's own folder; without that file every engine
// call answers the binding's fixed result. At unload the existing-file
// lists and the done list are freed and the register of temporary files
// erases what is left (static objects), the entry table lets its library go
// and the module's QApplication, if it made one, goes with the Qt layer.
#include "core/logging/cScriboModule.h"
#include "dataset/engine/VornixEntries.h"

QEL_SCRIBO_MODULE();

namespace {

struct EngineBinding {
  EngineBinding() { vorx::LoadEngineBesideModule(); }
} g_engine_binding;

}  // namespace
