// Second process of the task tests. Reads one command a line and answers
// one line: "OK <value>", "ERR <work error>" or "EXC <message>".
//
//   register <task> <lock file> [<user> <computer> <program>]  -> OK <result>
//   quit <task>                                                -> OK <result>
//   setonly <task>     clearonly <task>                        -> OK 1|0
//   open <task> <data file>      (one record file per task)
//   lockrec <task> <key>         unlockrec <task> <key>
//   diemoving <task> <data>      rewrites the variable-length record of that
//                                data and ends the program (exit code 9) as
//                                soon as the moved record is appended
//   dierecreating <task>         re-creates the record file and ends the
//                                program as soon as the data file is empty
//   scale <s>    network 0|1    silent    exit
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/text/codec.h"
#include "engine/data/DataFile.h"
#include "engine/io/FileErrors.h"
#include "engine/tasks/cTaskList.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/peer_settings.h"
#include "tests/testsupport/peer_process.h"

namespace {

std::map<int32_t, std::unique_ptr<DataFile>> g_files;

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  int32_t task = 0;
  in >> cmd;
  if (enginetest::RunSettingCommand(cmd, in)) return "OK";
  in >> task;
  if (cmd == "register") {
    std::string lock, user, computer, program;
    in >> lock >> user >> computer >> program;
    int32_t r = RegisterProcessTask(task, lock.c_str(), false, user.empty() ? nullptr : user.c_str(),
                                    computer.empty() ? nullptr : computer.c_str(),
                                    program.empty() ? nullptr : program.c_str());
    return "OK " + std::to_string(r);
  }
  if (cmd == "quit") {
    g_files.erase(task);
    return "OK " + std::to_string(QuitProcessTask(task));
  }
  if (cmd == "setonly") return std::string("OK ") + (cTaskList::Instance().SetOnlyOneApp(task, kOnlyOneAppWait) ? "1" : "0");
  if (cmd == "clearonly") return std::string("OK ") + (cTaskList::Instance().ClearOnlyOneApp(task) ? "1" : "0");
  if (cmd == "open") {
    std::string path;
    in >> path;
    cTaskVars& vars = cTaskList::Instance().GetTask(task);
    auto f = std::make_unique<DataFile>(&vars.Cache(), &vars.RecordLockFile());
    if (!f->Open(Utf8ToAnsi(path))) return "ERR " + std::to_string(TakeWorkError(task));
    g_files[task] = std::move(f);
    return "OK";
  }
  if (cmd == "lockrec" || cmd == "unlockrec") {
    std::string key;
    in >> key;
    auto it = g_files.find(task);
    if (it == g_files.end()) return "ERR -1";
    std::string rec(static_cast<size_t>(it->second->GetRecLength()), '.');
    rec.replace(0, key.size(), key);
    bool ok = cmd == "lockrec" ? it->second->LockRecord(rec.data()) : it->second->UnlockRecord(rec.data());
    return ok ? "OK" : "ERR " + std::to_string(TakeWorkError(task));
  }
  if (cmd == "diemoving" || cmd == "dierecreating") {
    auto it = g_files.find(task);
    if (it == g_files.end()) return "ERR -1";
    bool ok = false;
    if (cmd == "diemoving") {
      std::string data;
      in >> data;
      DataFile::SetKillPointHookForTests([](const char* point) {
        if (std::string(point) == "moved record appended") std::_Exit(9);
      });
      std::string rec = enginetest::VarRecord(it->second->GetRecLength(), data);
      ok = it->second->ReWrite(rec.data(), false, nullptr);
    } else {
      DataFile::SetKillPointHookForTests([](const char* point) {
        if (std::string(point) == "data file emptied") std::_Exit(9);
      });
      ok = it->second->ReCreate();
    }
    DataFile::SetKillPointHookForTests(nullptr);
    return ok ? "OK not ended" : "ERR " + std::to_string(TakeWorkError(task));
  }
  return "ERR -1";
}

}  // namespace

int main() {
  qeltest::ServeCommands(Run);
  g_files.clear();
  cTaskList::Free();
  return 0;
}
