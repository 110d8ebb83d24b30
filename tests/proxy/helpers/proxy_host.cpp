// A program that uses the proxy the way a program of the family does: the
// tests copy it into a folder of their own (the program's folder matters to
// the proxy's search) and drive it one line at a time:
//   load <path>        -> "ok" or "fail <error>"   (loads the proxy)
//   call <name>        -> the result of the export, called with fixed
//                         arguments (IdxOpen, IdxNewFilter,
//                         IdxGetRecCountInBurstList, QuitIdxForProcess)
//   exit
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "include/vornix32.h"
#include "platform/module.h"
#include "platform/win/win_error.h"

namespace {

platform::ModuleHandle g_proxy = nullptr;

template <typename F>
F Export(const char* name) {
  return reinterpret_cast<F>(platform::GetModuleSymbol(g_proxy, name));
}

std::string Call(const std::string& name) {
  if (g_proxy == nullptr) return "no proxy";
  if (name == "IdxOpen") {
    auto f = Export<decltype(&::IdxOpen)>("IdxOpen");
    return f != nullptr ? std::to_string(f(7, "KUNDEN.DAT")) : "missing";
  }
  if (name == "IdxNewFilter") {
    auto f = Export<decltype(&::IdxNewFilter)>("IdxNewFilter");
    return f != nullptr ? std::to_string(f(7, 1)) : "missing";
  }
  if (name == "IdxGetRecCountInBurstList") {
    auto f = Export<decltype(&::IdxGetRecCountInBurstList)>("IdxGetRecCountInBurstList");
    return f != nullptr ? std::to_string(f(7, 1)) : "missing";
  }
  if (name == "QuitIdxForProcess") {
    auto f = Export<decltype(&::QuitIdxForProcess)>("QuitIdxForProcess");
    return f != nullptr ? std::to_string(f(7)) : "missing";
  }
  return "unknown";
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command, argument;
    in >> command;
    std::getline(in >> std::ws, argument);
    std::string answer;
    if (command == "exit") break;
    if (command == "load") {
      g_proxy = platform::LoadModule(argument);
      answer = g_proxy != nullptr ? "ok" : "fail " + std::to_string(platform::GetLastError());
    } else if (command == "call") {
      answer = Call(argument);
    } else {
      answer = "unknown";
    }
    std::cout << answer << std::endl;
  }
  return 0;
}
