// tarnwick_unload <library> <folder> [keep]: a host without Qt of its own
// that loads the installer library by path, queues the creation of <folder>
// (a Windows or native path), runs the queue behind the progress window (the
// library makes its own QApplication when a display or a Qt platform is
// named) and prints "<result of the run> <unloaded|loaded>".
//
// Without "keep" it unloads the library first ("unloaded": the library's
// code is no longer mapped) and then waits for "exit" or the end of its
// input (a peer of the tests, tests/testsupport/peer_process.h). With
// "keep" it ends at once, with the library still loaded: what the library
// made must go at the process's end without harm (exit code 0).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "core/text/codec.h"
#include "include/tarnwick.h"
#include "platform/module.h"

namespace {

template <typename F>
F* Bind(platform::ModuleHandle library, const char* name) {
  return reinterpret_cast<F*>(platform::GetModuleSymbol(library, name));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const bool keep = argc == 4 && std::strcmp(argv[3], "keep") == 0;
  platform::ModuleHandle library = platform::LoadModule(argv[1]);
  if (library == nullptr) return 3;
  auto* add = Bind<decltype(QELSetupAddCreateDirectoryAction)>(library, "QELSetupAddCreateDirectoryAction");
  auto* run = Bind<decltype(QELSetupExecActionsWithProgressDlg)>(library, "QELSetupExecActionsWithProgressDlg");
  if (add == nullptr || run == nullptr) return 4;
  add(Utf8ToUnicode(argv[2]).c_str(), 0);
  const int result = run();
  if (!keep) platform::FreeModule(library);
  const bool loaded = platform::ModuleHandleOfAddress(reinterpret_cast<const void*>(run)) != nullptr;
  std::printf("%d %s\n", result, loaded ? "loaded" : "unloaded");
  std::fflush(stdout);
  if (keep) return 0;
  std::string line;
  while (std::getline(std::cin, line) && line != "exit") {
  }
  return 0;
}
