// The load and unload of the shared library Tarnwick. The logging root of
// the module logs "Module [...] loaded" when a setup loads the library and
// "... unloaded" when it lets it go; the installation state starts from its
// reset values (ClsInnoSetupInitialisation.h). The queue, the version
// readers, the text results and the engine binding are freed with the
// module (static objects and platform::AtModuleEnd), the module's
// QApplication, if it made one, by the platform's Qt layer.
#include "core/logging/cScriboModule.h"

QEL_SCRIBO_MODULE();
