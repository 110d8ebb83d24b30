// A program that reaches the engine through the run-time binding; the
// binding tests copy it into a folder of their own (the program's folder is
// where the binding looks last) and drive it one line at a time:
//   call IdxOpen   -> the result of FileUse::IdxOpen(7, "KUNDEN.DAT")
//   path           -> the engine file loaded ("-" when none)
//   exit
#include <iostream>
#include <string>

#include "core/binding/FileUse.h"
#include "core/text/codec.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "exit") break;
    if (line == "call IdxOpen") {
      std::cout << FileUse::IdxOpen(7, "KUNDEN.DAT") << std::endl;
    } else if (line == "path") {
      const std::string path = UnicodeToUtf8(FileUse::EngineLibraryPath());
      std::cout << (path.empty() ? "-" : path) << std::endl;
    } else {
      std::cout << "unknown" << std::endl;
    }
  }
  return 0;
}
