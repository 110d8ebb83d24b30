// A test seam of the exports: every export passes a fault point named after
// it, inside its operation (after the handle lookup of a file export), where
// a test can make it raise. Without a hook the point does nothing.
//
// The hook is set only through SetExportFaultHook, a C++ function of the
// engine's static library. The shared library contains it too, but does not
// export it (its exports are exactly those of include/vornix32.h), so no
// program that loads the library can reach it; tests link the static
// library and call the exports directly.
#pragma once

#include <functional>

namespace vorx_test {

// Called with the export's name; may raise whatever it likes.
using ExportFaultHook = std::function<void(const char* export_name)>;

// Sets the hook (an empty function removes it) and answers the previous one.
// The engine library's unload removes it.
ExportFaultHook SetExportFaultHook(ExportFaultHook hook);

}  // namespace vorx_test

// The fault point (the frame calls it).
void ExportFaultPoint(const char* export_name);
