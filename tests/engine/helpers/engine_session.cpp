// A program that uses the record engine the way a program of the family
// does: it loads "VORNIX32.DLL" (the file libVORNIX32.so) by path and calls
// its exports. The library is the one named by the first argument, or with
// the argument "beside" the one in the program's own folder (the engine, or
// the proxy that finds the installation's engine). Driven one line at a
// time:
//   session <folder> <task>   -> "ok <steps>" or "fail <why>": the whole
//                                session of tests/engine/support/engine_session.h
//   register <folder> <task>  -> the result of InitIdxForProcessExt (the task
//                                stays registered)
//   quit <task>               -> the result of QuitIdxForProcess
//   unload                    -> "ok" when the library was let go
//   exit
#include "tests/engine/support/engine_session.h"

#include <iostream>
#include <sstream>
#include <string>

#include "platform/module.h"
#include "platform/path.h"
#include "platform/win/win_error.h"

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : "beside";
  if (path == "beside") {
    std::string program = platform::ProgramFilePath();
    path = program.substr(0, program.find_last_of('/') + 1) + platform::MapModuleName("VORNIX32.DLL");
  }
  platform::ModuleHandle module = platform::LoadModule(path);
  if (module == nullptr) {
    std::cout << "fail cannot load " << path << ": " << platform::GetLastError() << std::endl;
    return 1;
  }
  enginetest::EngineApi api;
  std::string why;
  if (!api.Bind(module, &why)) {
    std::cout << "fail " << why << std::endl;
    return 1;
  }
  std::cout << "loaded" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command, folder;
    int32_t task = 0;
    in >> command;
    if (command == "exit") break;
    if (command == "session") {
      in >> folder >> task;
      enginetest::SessionReport report = enginetest::RunSession(api, folder, task);
      std::string steps;
      for (const std::string& s : report.steps) steps += (steps.empty() ? "" : "; ") + s;
      std::cout << (report.ok ? "ok " + steps : "fail " + report.failure) << std::endl;
    } else if (command == "register") {
      in >> folder >> task;
      const std::string lock = folder + "/LOCK.DAT";
      std::cout << api.InitIdxForProcessExt(task, lock.c_str(), 0, "PEER", "PC2", "PEER") << std::endl;
    } else if (command == "quit") {
      in >> task;
      std::cout << api.QuitIdxForProcess(task) << std::endl;
    } else if (command == "unload") {
      std::cout << (platform::FreeModule(module) ? "ok" : "fail") << std::endl;
      module = nullptr;
    } else {
      std::cout << "unknown" << std::endl;
    }
  }
  return 0;
}
