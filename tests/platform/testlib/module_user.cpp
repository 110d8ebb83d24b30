// A library that loads and frees libraries itself through the platform
// layer (linked into it, as into every library of the family), for the
// tests of what a library's end leaves behind.
#include "platform/module.h"

// Loads the library at path and frees it again; 1 when both worked.
extern "C" __attribute__((visibility("default"))) int QelTestLoadAndFree(const char* path) {
  platform::ModuleHandle module = platform::LoadModule(path);
  return module != nullptr && platform::FreeModule(module) ? 1 : 0;
}
