// Second process of the index file tests. Reads one command a line and
// answers one line: "OK ...", "ERR <work error>" or "EXC <message>".
//
//   scale <s>   network 0|1   silent
//   open <path>                                 close
//   insert <key> <value> <position>             delete <key> <value> <position>
//   find <key> <value>          -> OK <position>
//   count <key>                 -> OK <records of the key>
//   run <n> <prefix> [<total>]  -> OK <reloads>: n write transactions, each
//        inserting "<prefix><i>" (key 1, 10 bytes) and a key-2 value, each
//        followed by a read transaction that finds it (and now and then
//        counts key 1); then read transactions until key 1 has <total>
//        records (the other writer's are there too; at most 60 s)
//   exclusive w|r               unexclusive
//   exit
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "core/text/codec.h"
#include "engine/cache/cIdxCache.h"
#include "engine/index/IdxFile.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"
#include "tests/engine/support/index_fixture.h"
#include "tests/engine/support/peer_settings.h"
#include "tests/testsupport/peer_process.h"

namespace {

constexpr int32_t kTask = 77;
cIdxCache g_cache(kTask);
std::unique_ptr<IdxFile> g_file;
std::unique_ptr<cTransActionData> g_exclusive;

std::string Error() { return "ERR " + std::to_string(TakeWorkError(kTask)); }

int Count(int key) {
  int n = 0;
  std::string low(key == 1 ? 10 : 1, '\0');
  if (!g_file->Start(key, low, kStartGreaterEqual)) return -1;
  while (g_file->Next() >= 0) ++n;
  TakeWorkError(kTask);
  return n;
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (enginetest::RunSettingCommand(cmd, in)) return "OK";
  if (cmd == "open") {
    std::string path;
    in >> path;
    g_file = std::make_unique<IdxFile>(&g_cache);
    return g_file->Open(path) ? "OK" : Error();
  }
  if (!g_file) return "ERR -1";
  if (cmd == "close") {
    g_file->Close();
    g_file.reset();
    return "OK";
  }
  if (cmd == "insert" || cmd == "delete") {
    int key = 0;
    std::string value;
    int32_t position = 0;
    in >> key >> value >> position;
    IdxTransaction t(*g_file, true);
    if (!t.Ok()) return Error();
    bool ok = cmd == "insert" ? g_file->Insert(key, value, position) : g_file->Delete(key, value, position);
    return ok ? "OK" : Error();
  }
  if (cmd == "find") {
    int key = 0;
    std::string value;
    in >> key >> value;
    IdxTransaction t(*g_file, false);
    if (!t.Ok()) return Error();
    int32_t p = g_file->FindKey(key, value);
    return p >= 0 ? "OK " + std::to_string(p) : Error();
  }
  if (cmd == "count") {
    int key = 0;
    in >> key;
    IdxTransaction t(*g_file, false);
    if (!t.Ok()) return Error();
    return "OK " + std::to_string(Count(key));
  }
  if (cmd == "run") {
    int n = 0;
    int total = 0;
    std::string prefix;
    in >> n >> prefix >> total;
    int last_count = -1;
    for (int i = 0; i < n; ++i) {
      {
        IdxTransaction t(*g_file, true);
        if (!t.Ok()) return Error();
        std::string key = prefix + enginetest::NumberKey(i, 9);
        int32_t position = (prefix[0] << 20) + i;
        if (!g_file->Insert(1, key, position) || !g_file->Insert(2, std::string(1, "xyz"[i % 3]), position))
          return Error();
      }
      IdxTransaction t(*g_file, false);
      if (!t.Ok()) return Error();
      if (g_file->FindKey(1, prefix + enginetest::NumberKey(i, 9)) < 0) return Error();
      if (i % 100 == 99) {
        int count = Count(1);
        if (count <= last_count) return "ERR count " + std::to_string(count);
        last_count = count;
      }
    }
    // However the two processes were scheduled, this one sees every change
    // of the other before it answers.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      IdxTransaction t(*g_file, false);
      if (!t.Ok()) return Error();
      const int count = Count(1);
      if (count >= total) break;
      if (std::chrono::steady_clock::now() > until) return "ERR count " + std::to_string(count);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "OK " + std::to_string(g_file->Identity()->FReloads);
  }
  if (cmd == "exclusive") {
    std::string kind;
    in >> kind;
    if (!g_exclusive) g_exclusive = std::make_unique<cTransActionData>(kind == "w", true);
    return g_file->LockExclusive(*g_exclusive) ? "OK" : Error();
  }
  if (cmd == "unexclusive") {
    if (g_exclusive) g_file->UnlockExclusive(*g_exclusive);
    return "OK";
  }
  return "ERR -1";
}

}  // namespace

int main() {
  qeltest::ServeCommands(Run);
  if (g_file) g_file->Close();
  return 0;
}
