// The load and unload of the shared library VORNIX32MT. Only the shared
// library is built from this folder; programs that link the engine's static
// library call EngineLibraryLoad and EngineLibraryUnload themselves.
//
// The unload runs from the destructor of a static object of this library,
// at dlclose or at the end of the process. Every table of the engine is made
// on the heap and freed only by EngineLibraryUnload, never by the static
// destructors; the two static objects of the platform layer the unload
// still uses (the clock and the drive table) are made first here, so that
// they are destroyed after this object.
#include <string>

#include "engine/exports/EngineLibrary.h"
#include "platform/clock.h"
#include "platform/path.h"

namespace {

class VornixLibrary {
 public:
  VornixLibrary() {
    platform::TickCount64();
    std::string native;
    platform::ResolvePath("C:\\", &native);
    EngineLibraryLoad();
  }
  ~VornixLibrary() { EngineLibraryUnload(); }
};

VornixLibrary g_library;

}  // namespace
