// Second process of the record lock tests. Reads one command a line and
// answers one line: "OK", "ERR <work error>" or "EXC <message>".
//
//   init <lock file>             the task's record lock file (LockFile::Init)
//   lock <file number> <key>     unlock <file number> <key>
//   end                          the task ends: its ".ALK" handle closes
//   scale <s>   network 0|1   silent
//   exit
#include <memory>
#include <sstream>
#include <string>

#include "core/text/codec.h"
#include "engine/cache/cIdxCache.h"
#include "engine/data/LockFile.h"
#include "engine/io/FileErrors.h"
#include "tests/engine/support/peer_settings.h"
#include "tests/testsupport/peer_process.h"

namespace {

constexpr int32_t kTask = 88;
std::unique_ptr<cIdxCache> g_cache;
std::unique_ptr<LockFile> g_lock;

std::string Error() { return "ERR " + std::to_string(TakeWorkError(kTask)); }

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (enginetest::RunSettingCommand(cmd, in)) return "OK";
  if (cmd == "init") {
    std::string path;
    in >> path;
    g_lock.reset();
    g_cache = std::make_unique<cIdxCache>(kTask);
    g_lock = std::make_unique<LockFile>(g_cache.get());
    return g_lock->Init(Utf8ToAnsi(path)) ? "OK" : Error();
  }
  if (!g_lock) return "ERR -1";
  if (cmd == "lock" || cmd == "unlock") {
    int32_t file_no = 0;
    std::string key;
    in >> file_no >> key;
    bool ok = cmd == "lock" ? g_lock->LockSatz(file_no, key) : g_lock->UnLockSatz(file_no, key);
    return ok ? "OK" : Error();
  }
  if (cmd == "end") {
    g_lock.reset();
    g_cache.reset();
    return "OK";
  }
  return "ERR -1";
}

}  // namespace

int main() {
  qeltest::ServeCommands(Run);
  g_lock.reset();
  g_cache.reset();
  return 0;
}
