// A worker of the multi-process stress run (see support/stress_harness.h).
//
//   stress_worker <folder> <worker> <workers> <ids> <ops> <seed> <network 0|1>
//                 <incarnation> <log file> [victim]
//
// Works on <folder>/STRESS.DAT through the engine's exported functions, as
// a task of its own (registered with the record lock file <folder>/LOCK.DAT,
// so it holds a user slot and is counted in VORNIXS.APP): changes the records it owns (id modulo workers =
// worker) under their record locks, reads every record by key 1 and key 2
// and checks what it reads, locks others' records for a moment, and appends
// to its log before and after each change. A restarted worker (incarnation
// > 0) takes its records' state from the file and its versions from its
// log, and logs a change its dead incarnation began and the file holds done
// ("L ..."). Every call of the engine is timed: one that lasts a lock
// time-out is a fault. Exit code 0 when done, 1 after a fault (logged as
// "E ...").
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "include/vornix32.h"
#include "platform/clock.h"
#include "tests/engine/support/stress_harness.h"

using namespace enginetest;

namespace {

int g_log = -1;

void Log(const std::string& line) {
  std::string text = line + "\n";
  // One write per line: a killed worker leaves whole lines.
  if (::write(g_log, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(1);
}

// A fault the worker saw (a writer killed by the harness never leaves one:
// the next transaction puts its change back).
[[noreturn]] void Fault(const std::string& what) {
  Log("E " + what);
  std::_Exit(1);
}

// Runs one call of the engine and answers its result. A call that lasted a
// lock time-out of the engine waited for a lock nobody let go: a fault
// however busy the machine is (legitimate waits are for others' short
// transactions).
template <typename Call>
int32_t Timed(const char* what, Call call) {
  const uint64_t begun = platform::TickCount64();
  const int32_t rc = call();
  const uint64_t took = platform::TickCount64() - begun;
  if (took >= kStressLockTimeoutMs)
    Fault(std::string(what) + " waited " + std::to_string(took) + " ms, as long as a lock time-out");
  return rc;
}

struct Own {
  bool present = false;
  int64_t version = 0;      // of the present record
  int64_t key_version = 0;  // whose key 2 it holds (a key change's version)
  int64_t next = 1;         // the next version to use
};

// The worker: every access goes through the engine's exported functions.
class Worker {
 public:
  Worker(int32_t task, int worker, int workers, int ids) : task_(task), worker_(worker), workers_(workers), ids_(ids) {}
  ~Worker() { Close(); }

  void Open(const std::string& folder) {
    file_ = Timed("IdxOpen", [&] { return IdxOpen(task_, (folder + "/STRESS.DAT").c_str()); });
    if (file_ <= 0) Failed("IdxOpen", file_);
  }
  void Close() {
    if (file_ > 0) IdxClose(task_, file_);
    file_ = 0;
  }

  // The state of the own records after a restart: from the log, and for a
  // change the log does not confirm, from the file.
  void Load(const std::string& log_path) {
    std::ifstream in(log_path);
    std::string line;
    std::map<int, std::pair<int64_t, char>> begun;  // id -> unconfirmed change
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      char kind = 0, op = 0;
      int id = 0;
      int64_t version = 0;
      if (!(fields >> kind)) continue;
      if ((kind != 'I' && kind != 'D' && kind != 'L') || !(fields >> id >> version >> op)) continue;
      Own& own = own_[id];
      own.next = std::max(own.next, version + 1);
      if (kind == 'I') {
        begun[id] = {version, op};
      } else {
        begun.erase(id);
        Done(own, version, op);
      }
    }
    // A change begun and not confirmed: whole in the file, or not at all.
    for (const auto& [id, change] : begun) {
      std::string b = Buffer(id);
      Own& own = own_[id];
      const auto [v, op] = change;
      int32_t rc = Timed("IdxRead", [&] { return IdxRead(task_, file_, b.data()); });
      bool done;
      if (rc == idxResOk) {
        int got = 0;
        int64_t version = 0;
        std::string key2, why;
        if (!StressParse(b, &got, &version, &key2, &why) || got != id)
          Fault("restart: record " + std::to_string(id) + ": " + why);
        const bool as_before = own.present && version == own.version && key2 == StressKey2(id, own.key_version);
        const bool as_after = op == 'K' ? own.present && version == own.version && key2 == StressKey2(id, v)
                                        : op != 'X' && version == v && key2 == StressKey2(id, v);
        if (!as_before && !as_after)
          Fault("restart: record " + std::to_string(id) + " half changed (" + std::string(1, op) + " " +
                std::to_string(v) + ")");
        done = as_after;
      } else if (rc == idxResNotFound) {
        if (own.present && op != 'X') Fault("restart: record " + std::to_string(id) + " lost by an unfinished change");
        done = own.present && op == 'X';
      } else {
        Failed("restart: IdxRead of " + std::to_string(id), rc);
      }
      if (done) {
        Log("L " + std::to_string(id) + " " + std::to_string(v) + " " + op);
        Done(own, v, op);
      }
    }
  }

  // A victim (a worker the harness kills at random moments) mostly changes
  // records, so that most kills hit a change.
  void Run(int ops, uint64_t seed, bool victim) {
    std::mt19937_64 random(seed);
    std::vector<int> mine;
    for (int id = worker_; id < ids_; id += workers_) mine.push_back(id);
    for (int i = 0; i < ops; ++i) {
      int choice = static_cast<int>(random() % 100);
      int id = static_cast<int>(random() % static_cast<uint64_t>(ids_));
      if (choice < (victim ? 85 : 50)) {
        int own = mine[random() % mine.size()];
        Change(own, static_cast<int>(random() % 100));
        if (random() % 8 == 0) ReadByKey1(own);
      } else if (choice < 75) {
        ReadByKey1(id);
      } else if (choice < 90) {
        ReadByKey2(StressKey2(id, static_cast<int64_t>(random() % 64)));
      } else {
        LockOther(id);
      }
    }
  }

  int64_t reads_ = 0;
  int64_t locks_taken_ = 0;
  int64_t busy_ = 0;

 private:
  std::string Buffer(int id) {
    std::string b(kStressRecLen, '\0');
    std::string k = StressKey1(id);
    b.replace(0, k.size(), k);
    return b;
  }

  // Takes the record lock of the id: false when another holds it (-7).
  bool Lock(int id) {
    std::string b = Buffer(id);
    int32_t rc = Timed("IdxLockRec", [&] { return IdxLockRec(task_, file_, b.data()); });
    if (rc == idxResOk) return true;
    if (rc == idxResLocked) {
      ++busy_;
      return false;
    }
    Failed("IdxLockRec of " + std::to_string(id), rc);
  }
  void Unlock(int id) {
    std::string b = Buffer(id);
    int32_t rc = Timed("IdxUnlockRec", [&] { return IdxUnlockRec(task_, file_, b.data()); });
    if (rc != idxResOk) Failed("IdxUnlockRec of " + std::to_string(id), rc);
  }

  // The record's state after a change of version v.
  static void Done(Own& own, int64_t v, char op) {
    own.next = std::max(own.next, v + 1);
    if (op == 'K') {
      own.key_version = v;
      return;
    }
    own.present = op != 'X';
    own.version = v;
    own.key_version = v;
  }

  void Change(int id, int dice) {
    if (!Lock(id)) return;  // a reader holds it just now: another time
    Own& own = own_[id];
    int64_t v = own.next;
    char op = !own.present ? 'W' : dice < 50 ? 'R' : dice < 75 ? 'K' : 'X';
    Log("I " + std::to_string(id) + " " + std::to_string(v) + " " + op);
    std::string record = op == 'X' || op == 'K' ? Buffer(id) : StressRecord(id, v, worker_);
    const std::string key2 = StressKey2(id, v);
    int32_t rc = Timed("a change", [&] {
      return op == 'W'   ? IdxWrite(task_, file_, record.data())
             : op == 'R' ? IdxRewrite(task_, file_, record.data())
             : op == 'K' ? IdxChangeKey(task_, file_, 2, key2.data(), record.data())
                         : IdxDelete(task_, file_, record.data());
    });
    if (rc != idxResOk) Failed(std::string("change ") + op + " of " + std::to_string(id), rc);
    Log("D " + std::to_string(id) + " " + std::to_string(v) + " " + op);
    Done(own, v, op);
    Unlock(id);
  }

  // Reads the record of the id and checks it; the own records exactly.
  void ReadByKey1(int id) {
    std::string b = Buffer(id);
    int32_t rc = Timed("IdxRead", [&] { return IdxRead(task_, file_, b.data()); });
    ++reads_;
    bool found = rc == idxResOk;
    if (!found && rc != idxResNotFound) Failed("IdxRead of " + std::to_string(id), rc);
    if (found) CheckRecord(b, id, "read by key 1");
    if (id % workers_ == worker_) {
      const Own& own = own_[id];
      if (found != own.present) Fault("record " + std::to_string(id) + (found ? " is there after its delete" : " is lost"));
    }
  }

  void CheckRecord(const std::string& record, int want_id, const char* what) {
    int id = 0;
    int64_t version = 0;
    std::string key2, why;
    if (!StressParse(record, &id, &version, &key2, &why)) Fault(std::string(what) + ": " + why);
    if (want_id >= 0 && id != want_id)
      Fault(std::string(what) + ": record " + std::to_string(want_id) + " read as " + std::to_string(id));
    const Own& own = own_[id];
    if (id % workers_ == worker_ &&
        !(own.present && own.version == version && key2 == StressKey2(id, own.key_version)))
      Fault(std::string(what) + ": record " + std::to_string(id) + " has not its last content");
  }

  // Every record of the key-2 value must carry that value.
  void ReadByKey2(const std::string& value) {
    std::string b(kStressRecLen, '\0');
    b.replace(kStressKey2Offset, value.size(), value);
    ++reads_;
    int32_t rc = Timed("IdxStartGleich", [&] { return IdxStartGleich(task_, file_, b.data(), 2); });
    if (rc == idxResNotFound) return;
    if (rc != idxResOk) Failed("IdxStartGleich on key 2", rc);
    int steps = 0;
    while ((rc = Timed("IdxReadNext", [&] { return IdxReadNext(task_, file_, b.data()); })) == idxResOk) {
      if (b.compare(kStressKey2Offset, kStressKey2Length, value) != 0) break;
      CheckRecord(b, -1, "read by key 2");
      if (++steps > ids_) Fault("endless walk on key 2");
    }
    if (rc != idxResOk && rc != idxResNoRecord) Failed("IdxReadNext on key 2", rc);
  }

  // Locks another's record for a moment and reads it meanwhile.
  void LockOther(int id) {
    if (!Lock(id)) return;
    ++locks_taken_;
    ReadByKey1(id);
    Unlock(id);
  }

  [[noreturn]] void Failed(const std::string& what, int32_t result) { Fault(what + " answered " + std::to_string(result)); }

  int32_t task_;
  int32_t file_ = 0;
  int worker_;
  int workers_;
  int ids_;
  std::map<int, Own> own_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 10 && argc != 11) {
    std::fprintf(stderr, "usage: stress_worker folder worker workers ids ops seed network incarnation log [victim]\n");
    return 2;
  }
  const bool victim = argc == 11 && std::string(argv[10]) == "victim";
  std::string folder = argv[1];
  int worker = std::atoi(argv[2]);
  int workers = std::atoi(argv[3]);
  int ids = std::atoi(argv[4]);
  int ops = std::atoi(argv[5]);
  uint64_t seed = std::strtoull(argv[6], nullptr, 10);
  bool network = std::atoi(argv[7]) != 0;
  int incarnation = std::atoi(argv[8]);
  std::string log_path = argv[9];
  g_log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (g_log < 0) return 2;
  IdxVorxSetDoMsgBoxLogSilent(1);
  const int32_t task = 1000 + worker;
  // A task of its own: a user slot in curusers.lok, a count in VORNIXS.APP.
  const std::string lock = folder + "/LOCK.DAT";
  const std::string program = "stress_worker" + std::to_string(worker);
  int32_t rc = Timed("InitIdxForProcessExt", [&] {
    return InitIdxForProcessExt(task, lock.c_str(), network ? 1 : 0, "stress", "stresshost", program.c_str());
  });
  if (rc != idxResOk) Fault("InitIdxForProcessExt answered " + std::to_string(rc));
  {
    Worker w(task, worker, workers, ids);
    w.Open(folder);
    if (incarnation > 0) w.Load(log_path);
    Log("S " + std::to_string(incarnation));
    w.Run(ops, seed * 1000003 + static_cast<uint64_t>(worker) * 7919 + static_cast<uint64_t>(incarnation), victim);
    Log("R " + std::to_string(w.reads_) + " " + std::to_string(w.locks_taken_) + " " + std::to_string(w.busy_));
  }
  QuitIdxForProcess(task);
  return 0;
}
