// A program of the engine's free-page chain tests: its tasks lock and unlock
// their own records, or open a record file, change one of their own
// records and close it again, round after round, through the engine's
// exported functions. Reads one command a line and answers one line:
//
//   scale <s>   network 0|1   silent
//   register <lock file> <task> <network 0|1>   -> OK | ERR <result>
//   open <task> <data file>          -> OK | ERR <result> (kept open)
//   write <task> <id>                -> the result of IdxWrite of the id's
//                                       record into the file kept open
//   locks <rounds> <seed> <first id> <ids per task>
//       each round, each task in turn (in the order registered) locks 1 to
//       5 of its own records (task j of the program owns the ids
//       first + j * ids .. + ids - 1; those of a round follow each other
//       from a random one), then each task unlocks its locks again
//       -> OK <failed calls> <first failure: call and result, or "-">
//   changes <task> <data file> <rounds> <seed> <first id> <ids>
//       each round opens the file, writes one of the ids first .. + ids - 1
//       or deletes it when it is there, and closes the file
//       -> OK <failed calls> <first failure>
//   every <task> <data file> <n>
//       opens the file and, for each id 0 .. n-1, writes the record when it
//       is missing, locks it, reads it (it must be the id's record) and
//       unlocks it -> OK <failed calls> <first failure>
//   exit
//
// Records (kind I, kChainRecLen bytes): key 1 is the id as digits, padded
// with blanks to kChainKeyLength bytes; the rest is the letter of the id.
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "include/vornix32.h"
#include "tests/engine/support/chain_shapes.h"
#include "tests/engine/support/peer_settings.h"
#include "tests/testsupport/peer_process.h"

using namespace enginetest;

namespace {

std::vector<int32_t> g_tasks;          // in the order registered
std::map<int32_t, int32_t> g_files;    // task -> file ident of "open"

struct Failures {
  int64_t count = 0;
  std::string first = "-";
  void Note(const char* call, int32_t result) {
    if (count++ == 0) first = std::string(call) + "=" + std::to_string(result);
  }
  std::string Answer() const { return "OK " + std::to_string(count) + " " + first; }
};

std::string Locks(std::istream& in) {
  int rounds = 0, first = 0, ids = 0;
  uint64_t seed = 0;
  in >> rounds >> seed >> first >> ids;
  std::mt19937_64 random(seed);
  Failures failures;
  for (int r = 0; r < rounds; ++r) {
    // Every task takes its locks, then every task lets them go.
    std::vector<std::vector<int>> locked(g_tasks.size());
    for (size_t j = 0; j < g_tasks.size(); ++j) {
      const int32_t task = g_tasks[j];
      const int own = first + static_cast<int>(j) * ids;
      // 1 to 5 distinct ids from a random start (a task that locks its
      // record again holds it once).
      const int n = 1 + static_cast<int>(random() % 5);
      const int start = static_cast<int>(random() % static_cast<uint64_t>(ids));
      for (int i = 0; i < n && i < ids; ++i) {
        const int id = own + (start + i) % ids;
        std::string record = ChainRecord(id);
        const int32_t rc = IdxLockRec(task, g_files[task], record.data());
        if (rc == idxResOk) locked[j].push_back(id);
        else failures.Note("IdxLockRec", rc);
      }
    }
    for (size_t j = 0; j < g_tasks.size(); ++j) {
      for (int id : locked[j]) {
        std::string record = ChainRecord(id);
        const int32_t rc = IdxUnlockRec(g_tasks[j], g_files[g_tasks[j]], record.data());
        if (rc != idxResOk) failures.Note("IdxUnlockRec", rc);
      }
    }
  }
  return failures.Answer();
}

std::string Changes(std::istream& in) {
  int32_t task = 0;
  std::string path;
  int rounds = 0, first = 0, ids = 0;
  uint64_t seed = 0;
  in >> task >> path >> rounds >> seed >> first >> ids;
  std::mt19937_64 random(seed);
  Failures failures;
  for (int r = 0; r < rounds; ++r) {
    const int32_t file = IdxOpen(task, path.c_str());
    if (file <= 0) {
      failures.Note("IdxOpen", file);
      continue;
    }
    const int id = first + static_cast<int>(random() % static_cast<uint64_t>(ids));
    std::string record = ChainRecord(id);
    std::string probe = record;
    const int32_t read = IdxRead(task, file, probe.data());
    if (read == idxResOk) {
      const int32_t rc = IdxDelete(task, file, record.data());
      if (rc != idxResOk) failures.Note("IdxDelete", rc);
    } else if (read == idxResNotFound) {
      const int32_t rc = IdxWrite(task, file, record.data());
      if (rc != idxResOk) failures.Note("IdxWrite", rc);
    } else {
      failures.Note("IdxRead", read);
    }
    const int32_t closed = IdxClose(task, file);
    if (closed != idxResOk) failures.Note("IdxClose", closed);
  }
  return failures.Answer();
}

std::string Every(std::istream& in) {
  int32_t task = 0;
  std::string path;
  int n = 0;
  in >> task >> path >> n;
  Failures failures;
  const int32_t file = IdxOpen(task, path.c_str());
  if (file <= 0) {
    failures.Note("IdxOpen", file);
    return failures.Answer();
  }
  for (int id = 0; id < n; ++id) {
    std::string record = ChainRecord(id);
    std::string read = record;
    int32_t rc = IdxRead(task, file, read.data());
    if (rc == idxResNotFound) {
      rc = IdxWrite(task, file, record.data());
      if (rc != idxResOk) failures.Note("IdxWrite", rc);
    } else if (rc != idxResOk) {
      failures.Note("IdxRead", rc);
    }
    rc = IdxLockRec(task, file, record.data());
    if (rc != idxResOk) {
      failures.Note("IdxLockRec", rc);
      continue;
    }
    read = ChainRecord(id);
    rc = IdxRead(task, file, read.data());
    if (rc != idxResOk) failures.Note("IdxRead", rc);
    else if (read != record) failures.Note("IdxRead (another record)", id);
    rc = IdxUnlockRec(task, file, record.data());
    if (rc != idxResOk) failures.Note("IdxUnlockRec", rc);
  }
  const int32_t closed = IdxClose(task, file);
  if (closed != idxResOk) failures.Note("IdxClose", closed);
  return failures.Answer();
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (RunSettingCommand(cmd, in)) return "OK";
  if (cmd == "register") {
    std::string lock;
    int32_t task = 0, network = 0;
    in >> lock >> task >> network;
    const std::string program = "chain" + std::to_string(task);
    const int32_t rc = InitIdxForProcessExt(task, lock.c_str(), network, "CHAIN", "PC", program.c_str());
    if (rc != idxResOk) return "ERR " + std::to_string(rc);
    g_tasks.push_back(task);
    return "OK";
  }
  if (cmd == "open") {
    int32_t task = 0;
    std::string path;
    in >> task >> path;
    const int32_t file = IdxOpen(task, path.c_str());
    if (file <= 0) return "ERR " + std::to_string(file);
    g_files[task] = file;
    return "OK";
  }
  if (cmd == "write") {
    int32_t task = 0;
    int id = 0;
    in >> task >> id;
    std::string record = ChainRecord(id);
    return std::to_string(IdxWrite(task, g_files[task], record.data()));
  }
  if (cmd == "locks") return Locks(in);
  if (cmd == "changes") return Changes(in);
  if (cmd == "every") return Every(in);
  return "ERR -1";
}

}  // namespace

int main() {
  qeltest::ServeCommands(Run);
  for (const auto& [task, file] : g_files) IdxClose(task, file);
  for (int32_t task : g_tasks) QuitIdxForProcess(task);
  return 0;
}
