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
//   dieat <task> <point> <n>     the program ends (exit code 9) when a change
//                                reaches the point (engine/base/KillPoints.h)
//                                for the n-th time from now
//   stopat <task> <point> <n>    the program stops itself (SIGSTOP) there
//                                instead, holding what it holds, until the
//                                test kills it
//   write <task> <data>          the record of the data (fixed-length files:
//   rewrite <task> <data>        the data padded with '.'; variable-length:
//   delete <task> <data>         VarRecord of the data)
//   changekey <task> <k> <value> <data>
//   recreate <task>
//   hold <task> 1|0              the exclusive write hold taken or ended
//   writemany <task> <first> <n> records "<4 digits><2 digits>" of first..
//   scale <s>    network 0|1    silent    exit
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "engine/data/DataFile.h"
#include "engine/io/FileErrors.h"
#include "engine/net/NetworkRecord.h"
#include "engine/tasks/cTaskList.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/peer_settings.h"
#include "tests/testsupport/peer_process.h"

namespace {

std::map<int32_t, std::unique_ptr<DataFile>> g_files;
std::string g_die_point;
int g_die_left = 0;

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
    // In the mode the "network" command chose (the first task's
    // registration sets the process's mode).
    int32_t r = RegisterProcessTask(task, lock.c_str(), NetworkIsInstalled(), user.empty() ? nullptr : user.c_str(),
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
  if (cmd == "dieat" || cmd == "stopat") {
    // The point's name may hold blanks: all but the last word.
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    g_die_left = std::stoi(words.back());
    words.pop_back();
    g_die_point.clear();
    for (const std::string& w : words) g_die_point += (g_die_point.empty() ? "" : " ") + w;
    if (cmd == "dieat") {
      DataFile::SetKillPointHookForTests([](const char* point) {
        if (g_die_point == point && --g_die_left == 0) std::_Exit(9);
      });
    } else {
      DataFile::SetKillPointHookForTests([](const char* point) {
        if (g_die_point == point && --g_die_left == 0) ::raise(SIGSTOP);
      });
    }
    return "OK";
  }
  if (cmd == "write" || cmd == "rewrite" || cmd == "delete" || cmd == "changekey" || cmd == "recreate" ||
      cmd == "hold" || cmd == "writemany") {
    auto it = g_files.find(task);
    if (it == g_files.end()) return "ERR -1";
    DataFile& f = *it->second;
    const int32_t rec_len = f.GetRecLength();
    const bool variable = f.FileType() == 'V' || f.FileType() == 'W';
    auto record = [&](const std::string& data) {
      return variable ? enginetest::VarRecord(rec_len, data) : enginetest::Record(rec_len, {{0, data}});
    };
    bool ok = false;
    if (cmd == "recreate") {
      ok = f.ReCreate();
    } else if (cmd == "hold") {
      int on = 0;
      in >> on;
      if (on != 0) ok = f.LockFileExclusivExt(true, true);
      else f.UnLockFileExclusivExt(), ok = true;
    } else if (cmd == "writemany") {
      int first = 0, n = 0;
      in >> first >> n;
      ok = true;
      for (int i = first; ok && i < first + n; ++i) {
        char data[16];
        std::snprintf(data, sizeof data, "%04d%02d", i, i % 7);
        std::string rec = record(data);
        ok = f.Write(rec.data(), nullptr);
      }
    } else if (cmd == "changekey") {
      int k = 0;
      std::string value, data;
      in >> k >> value >> data;
      std::string rec = record(data);
      ok = f.ChangeKey(k, value.data(), rec.data());
    } else {
      std::string data;
      in >> data;
      std::string rec = record(data);
      ok = cmd == "write" ? f.Write(rec.data(), nullptr)
           : cmd == "rewrite" ? f.ReWrite(rec.data(), false, nullptr)
                              : f.Delete(rec.data());
    }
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
