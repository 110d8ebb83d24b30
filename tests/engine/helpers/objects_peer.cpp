// A program of the machine-wide objects tests: it uses the record engine
// through its exports, either the engine linked into it or, with a library
// path as its argument, the shared library loaded by that path (as the
// family's programs load "VORNIX32.DLL"). One command a line, one answer
// line:
//
//   register <task> <lock file>      -> InitIdxForProcessExt (local mode)
//   create <task> <data file>        -> IdxCreate
//   open <task> <data file>          -> IdxOpen: the file's ident or the failure
//   write <task> <file> <key>        -> IdxWrite of a 16-byte record with key 1 <key>
//   read <task> <file> <key>         -> IdxRead of it
//   close <task> <file>              -> IdxClose
//   quit <task>                      -> QuitIdxForProcess
//   silent                           -> the engine shows no boxes
//   exit                             -> ends the program normally (files left open)
//
// Only with the engine linked in:
//   message              -> the texts of the engine's message boxes since the
//                           last "message", joined by " | " ("" for none)
//   scale <s>            -> the engine's clock at that scale
//   holdmutex            -> takes the mutex of the process's lock table and keeps it
//   releasemutex         -> lets it go again
#include <cstdint>
#include <sstream>
#include <string>

#include "include/vornix32.h"
#include "engine/locking/LockTable.h"
#include "engine/locking/cLockArray.h"
#include "platform/module.h"
#include "tests/engine/support/engine_session.h"
#include "tests/engine/support/peer_settings.h"
#include "tests/testsupport/peer_process.h"

namespace {

enginetest::EngineApi g_api;
bool g_linked = true;

std::string Record(const std::string& key) {
  std::string rec(16, '.');
  rec.replace(0, key.size() < 4 ? key.size() : 4, key.substr(0, 4));
  return rec;
}

void BindLinkedEngine() {
  g_api.InitIdxForProcessExt = &::InitIdxForProcessExt;
  g_api.QuitIdxForProcess = &::QuitIdxForProcess;
  g_api.IdxVorxSetDoMsgBoxLogSilent = &::IdxVorxSetDoMsgBoxLogSilent;
  g_api.IdxCreate = &::IdxCreate;
  g_api.IdxOpen = &::IdxOpen;
  g_api.IdxClose = &::IdxClose;
  g_api.IdxWrite = &::IdxWrite;
  g_api.IdxRead = &::IdxRead;
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (cmd == "silent") {
    g_api.IdxVorxSetDoMsgBoxLogSilent(1);
    return "OK";
  }
  if (g_linked) {
    if (enginetest::RunSettingCommand(cmd, in)) return "OK";
    if (cmd == "message") return qeltest::TakeMessageBoxTexts();
    try {
      if (cmd == "holdmutex") {
        LockObject().Lock();
        return "OK";
      }
      if (cmd == "releasemutex") {
        LockObject().Unlock();
        return "OK";
      }
    } catch (const std::exception& e) {
      return std::string("EXC ") + e.what();
    }
  }
  int32_t task = 0, file = 0;
  std::string text;
  in >> task;
  if (cmd == "quit") return std::to_string(g_api.QuitIdxForProcess(task));
  if (cmd == "register" || cmd == "create" || cmd == "open") {
    in >> text;
    if (cmd == "register")
      return std::to_string(g_api.InitIdxForProcessExt(task, text.c_str(), 0, "OBJEKTE", "PC", "OBJEKTE"));
    return std::to_string(cmd == "create" ? g_api.IdxCreate(task, text.c_str()) : g_api.IdxOpen(task, text.c_str()));
  }
  in >> file;
  if (cmd == "close") return std::to_string(g_api.IdxClose(task, file));
  if (cmd == "write" || cmd == "read") {
    in >> text;
    std::string rec = Record(text);
    return std::to_string(cmd == "write" ? g_api.IdxWrite(task, file, rec.data()) : g_api.IdxRead(task, file, rec.data()));
  }
  return "unknown command";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    platform::ModuleHandle module = platform::LoadModule(argv[1]);
    std::string why;
    if (module == nullptr || !g_api.Bind(module, &why)) return 2;
    g_linked = false;
  } else {
    BindLinkedEngine();
    qeltest::KeepMessageBoxTexts();
  }
  qeltest::ServeCommands(Run);
  return 0;
}
