// A worker of the multi-process stress run (see support/stress_harness.h).
//
//   stress_worker <folder> <worker> <workers> <ids> <ops> <seed> <network 0|1>
//                 <incarnation> <log file>
//
// Works on <folder>/STRESS.DAT through the engine's exported functions, as
// a task of its own (registered with the record lock file <folder>/LOCK.DAT,
// so it holds a user slot and is counted in VORNIXS.APP): changes the records it owns (id modulo workers =
// worker) under their record locks, reads every record by key 1 and key 2
// and checks what it reads, locks others' records for a moment, and appends
// to its log before and after each change. A restarted worker (incarnation
// > 0) takes its records' state from the file and its versions from its
// log. Every call of the engine is timed: one that lasts a lock time-out is
// a fault. Exit code 0 when done, 1 after a fault (logged as "E ..."), 3 when
// the engine refused a change because the index is marked damaged (logged
// as "F ...").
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

#include "engine/api/vornix32.h"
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

std::string g_folder;

// Whether the modify flag (byte 2041) of an index file is set: its last
// writer died before it finished.
bool MarkedDamaged(const std::string& index) {
  std::ifstream in(index, std::ios::binary);
  in.seekg(2041);
  char c = 0;
  return in.get(c) && c != 0;
}
bool AnyMarkedDamaged() {
  return MarkedDamaged(g_folder + "/STRESS.IDX") || MarkedDamaged(g_folder + "/STRESS.idx") ||
         MarkedDamaged(g_folder + "/LOCK.DAT");
}

// The engine refused a change: an index is marked damaged.
[[noreturn]] void Damaged(const std::string& what) {
  Log("F " + what);
  std::_Exit(3);
}

// A fault the worker saw. While an index is marked damaged (a writer died
// in the middle of a change), what it gives may be inconsistent: that is the
// damage, which the repair rule handles, not a fault of its own.
[[noreturn]] void Fault(const std::string& what) {
  if (AnyMarkedDamaged()) Damaged(what);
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
  int64_t version = 0;  // of the present record
  int64_t next = 1;     // the next version to use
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
      if (!(fields >> kind >> id >> version >> op) || (kind != 'I' && kind != 'D')) continue;
      Own& own = own_[id];
      own.next = std::max(own.next, version + 1);
      if (kind == 'I') {
        begun[id] = {version, op};
      } else {
        begun.erase(id);
        own.present = op != 'X';
        own.version = version;
      }
    }
    for (const auto& [id, change] : begun) {
      std::string b = Buffer(id);
      Own& own = own_[id];
      int32_t rc = Timed("IdxRead", [&] { return IdxRead(task_, file_, b.data()); });
      if (rc == idxResOk) {
        int got = 0;
        int64_t version = 0;
        std::string why;
        if (!StressParse(b, &got, &version, &why) || got != id) Fault("restart: record " + std::to_string(id) + ": " + why);
        if (version != own.version && version != change.first)
          Fault("restart: record " + std::to_string(id) + " in a version never written");
        own.present = true;
        own.version = version;
      } else if (rc == idxResNotFound) {
        own.present = false;
      } else {
        Failed("restart: IdxRead of " + std::to_string(id), rc);
      }
    }
  }

  void Run(int ops, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<int> mine;
    for (int id = worker_; id < ids_; id += workers_) mine.push_back(id);
    for (int i = 0; i < ops; ++i) {
      int choice = static_cast<int>(random() % 100);
      int id = static_cast<int>(random() % static_cast<uint64_t>(ids_));
      if (choice < 50) {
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

  void Change(int id, int dice) {
    if (!Lock(id)) return;  // a reader holds it just now: another time
    Own& own = own_[id];
    int64_t v = own.next;
    char op = !own.present ? 'W' : dice < 70 ? 'R' : 'X';
    Log("I " + std::to_string(id) + " " + std::to_string(v) + " " + op);
    std::string record = op == 'X' ? Buffer(id) : StressRecord(id, v, worker_);
    int32_t rc = Timed("a change", [&] {
      return op == 'W'   ? IdxWrite(task_, file_, record.data())
             : op == 'R' ? IdxRewrite(task_, file_, record.data())
                         : IdxDelete(task_, file_, record.data());
    });
    if (rc != idxResOk) Failed(std::string("change ") + op + " of " + std::to_string(id), rc);
    Log("D " + std::to_string(id) + " " + std::to_string(v) + " " + op);
    own.next = v + 1;
    own.present = op != 'X';
    own.version = v;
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
    std::string why;
    if (!StressParse(record, &id, &version, &why)) Fault(std::string(what) + ": " + why);
    if (want_id >= 0 && id != want_id)
      Fault(std::string(what) + ": record " + std::to_string(want_id) + " read as " + std::to_string(id));
    if (id % workers_ == worker_ && !(own_[id].present && own_[id].version == version))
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

  [[noreturn]] void Failed(const std::string& what, int32_t result) {
    if (AnyMarkedDamaged()) Damaged(what + ": " + std::to_string(result));
    Fault(what + " answered " + std::to_string(result));
  }

  int32_t task_;
  int32_t file_ = 0;
  int worker_;
  int workers_;
  int ids_;
  std::map<int, Own> own_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 10) {
    std::fprintf(stderr, "usage: stress_worker folder worker workers ids ops seed network incarnation log\n");
    return 2;
  }
  std::string folder = argv[1];
  int worker = std::atoi(argv[2]);
  int workers = std::atoi(argv[3]);
  int ids = std::atoi(argv[4]);
  int ops = std::atoi(argv[5]);
  uint64_t seed = std::strtoull(argv[6], nullptr, 10);
  bool network = std::atoi(argv[7]) != 0;
  int incarnation = std::atoi(argv[8]);
  std::string log_path = argv[9];
  g_folder = folder;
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
  if (rc != idxResOk) {
    if (AnyMarkedDamaged()) Damaged("registration: " + std::to_string(rc));
    Fault("InitIdxForProcessExt answered " + std::to_string(rc));
  }
  {
    Worker w(task, worker, workers, ids);
    w.Open(folder);
    if (incarnation > 0) w.Load(log_path);
    Log("S " + std::to_string(incarnation));
    w.Run(ops, seed * 1000003 + static_cast<uint64_t>(worker) * 7919 + static_cast<uint64_t>(incarnation));
    Log("R " + std::to_string(w.reads_) + " " + std::to_string(w.locks_taken_) + " " + std::to_string(w.busy_));
  }
  QuitIdxForProcess(task);
  return 0;
}
