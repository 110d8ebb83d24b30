// Second process of the engine's multi-process tests. Reads one command a
// line from standard input and answers one line: "OK ...", "ERR <work error>"
// or "FAIL".
//
//   scale <real seconds per clock second>   silent   network 0|1
//   reset <var> <task> <path>      close <var>        (openings 0..7)
//   read <var> <pos> <n>  -> OK <count>     write <var> <pos> <text> -> OK <count>
//   mullock <var> <start> <len> s|x         mulunlock <var> <start> <len>
//   lock <var> s|x        unlock <var>      netread <var> s|x
//   tablelock <n>         tableunlock <n>   (the process's lock table)
//   tablelockshared <n>   (a reader's hold)  sharedloop <n> <ms> -> OK <reads>
//   mutexwait <name> <ms> -> OK (holds the named mutex) | FAIL
//   exit
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "engine/io/FileErrors.h"
#include "engine/io/MulDosFile.h"
#include "engine/locking/cIdxLocking.h"
#include "engine/locking/cLockArray.h"
#include "engine/locking/cMutex.h"
#include "tests/engine/support/peer_settings.h"
#include "tests/testsupport/peer_process.h"

namespace {

constexpr int kVars = 8;
DosFileVar g_vars[kVars];
std::unique_ptr<cIdxLocking> g_locks[kVars];
std::unique_ptr<cMapLockArray> g_table;
std::unique_ptr<cMutex> g_mutex;

std::string Result(bool ok, int32_t task) {
  int32_t error = TakeWorkError(task);
  if (ok) return "OK";
  return "ERR " + std::to_string(error);
}

cIdxLocking& Locking(int v) {
  if (!g_locks[v]) g_locks[v] = std::make_unique<cIdxLocking>(&g_vars[v]);
  return *g_locks[v];
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  int v = 0;
  if (enginetest::RunSettingCommand(cmd, in)) return "OK";
  if (cmd == "tablelock" || cmd == "tableunlock" || cmd == "tablelockshared") {
    int32_t number = 0;
    in >> number;
    if (!g_table) g_table = std::make_unique<cMapLockArray>();
    if (cmd == "tableunlock") {
      TableUnlock(*g_table, 1, number);
      return "OK";
    }
    if (cmd == "tablelockshared") return TableLockShared(*g_table, 1, number) ? "OK" : "FAIL";
    return TableLock(*g_table, 1, number) ? "OK" : "FAIL";
  }
  if (cmd == "sharedloop") {
    // Reads of <number> for <ms> real milliseconds, each held about a
    // millisecond: "OK <reads>", or "FAIL" at the first hold not had.
    int32_t number = 0;
    int ms = 0;
    in >> number >> ms;
    if (!g_table) g_table = std::make_unique<cMapLockArray>();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int reads = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (!TableLockShared(*g_table, 1, number)) return "FAIL";
      std::this_thread::sleep_for(std::chrono::microseconds(1000));
      TableUnlock(*g_table, 1, number);
      ++reads;
    }
    return "OK " + std::to_string(reads);
  }
  if (cmd == "mutexwait") {
    std::string name;
    uint32_t ms = 0;
    in >> name >> ms;
    g_mutex = std::make_unique<cMutex>(name);
    return g_mutex->Wait(ms) ? "OK" : "FAIL";
  }
  in >> v;
  if (v < 0 || v >= kVars) return "ERR -1";
  DosFileVar& var = g_vars[v];
  if (cmd == "reset") {
    int32_t task = 0;
    std::string path;
    in >> task >> path;
    return Result(MulReset(var, task, path, false), task);
  }
  int32_t task = var.Task();
  if (cmd == "close") {
    g_locks[v].reset();
    return Result(MulClose(var), task);
  }
  if (cmd == "read") {
    int32_t pos = 0, n = 0;
    in >> pos >> n;
    std::string buffer(static_cast<size_t>(n), '\0');
    int32_t count = MulReadAt(var, pos, n, buffer.data());
    int32_t error = TakeWorkError(task);
    return error != 0 ? "ERR " + std::to_string(error) : "OK " + std::to_string(count);
  }
  if (cmd == "write") {
    int32_t pos = 0;
    std::string text;
    in >> pos >> text;
    int32_t count = MulWriteAt(var, pos, static_cast<int32_t>(text.size()), text.data());
    int32_t error = TakeWorkError(task);
    return error != 0 ? "ERR " + std::to_string(error) : "OK " + std::to_string(count);
  }
  if (cmd == "mullock" || cmd == "mulunlock") {
    int32_t start = 0, length = 0;
    std::string kind;
    in >> start >> length >> kind;
    bool ok = cmd == "mullock" ? MulLock(var, start, length, kind == "x") : MulUnlock(var, start, length);
    return Result(ok, task);
  }
  if (cmd == "lock") {
    std::string kind;
    in >> kind;
    Locking(v).Lock(kind == "s" ? kIdxLockShared : kIdxLockExclusive);
    int32_t error = TakeWorkError(task);
    return error != 0 ? "ERR " + std::to_string(error) : "OK " + std::to_string(Locking(v).LockedStart());
  }
  if (cmd == "unlock") {
    Locking(v).Unlock();
    return Result(true, task);
  }
  if (cmd == "netread") {
    std::string kind;
    in >> kind;
    return Result(Locking(v).NetworkReadLock(kind == "x"), task);
  }
  return "ERR -1";
}

}  // namespace

int main() {
  qeltest::ServeCommands(Run);
  return 0;
}
