// A program linked against "VORNIX32.DLL" (here the proxy's libVORNIX32.so)
// the way the installer support library and the patcher are: the proxy is in
// the program's global symbol scope. Driven one line at a time:
//   call IdxOpen   -> IdxOpen(7, "KUNDEN.DAT")
//   exit
#include <iostream>
#include <string>

#include "include/vornix32.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "exit") break;
    if (line == "call IdxOpen")
      std::cout << IdxOpen(7, "KUNDEN.DAT") << std::endl;
    else
      std::cout << "unknown" << std::endl;
  }
  return 0;
}
