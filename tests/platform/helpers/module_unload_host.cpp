// A program that unloads a library which loaded and freed a library the
// program holds as well (as libMendra32 and Tarnwick do with the engine a
// program has loaded too): the freed library stays loaded then.
//
//   module_unload_host <library> <library user>
//
// Loads <library>, then <library user> (tests/platform/testlib/
// module_user.cpp), has the user load and free <library>, unloads the user
// and then <library>; prints "loaded and freed <1|0>".
#include <cstdio>

#include "platform/module.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  platform::ModuleHandle held = platform::LoadModule(argv[1]);
  platform::ModuleHandle user = platform::LoadModule(argv[2]);
  if (held == nullptr || user == nullptr) return 1;
  using LoadAndFreeFn = int (*)(const char*);
  auto loadAndFree = reinterpret_cast<LoadAndFreeFn>(platform::GetModuleSymbol(user, "QelTestLoadAndFree"));
  if (loadAndFree == nullptr) return 1;
  const int done = loadAndFree(argv[1]);
  platform::FreeModule(user);
  platform::FreeModule(held);
  std::printf("loaded and freed %d\n", done);
  return 0;
}
