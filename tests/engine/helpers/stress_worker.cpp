// A worker of the multi-process stress run (see support/stress_harness.h).
//
//   stress_worker <folder> <worker> <workers> <ids> <ops> <seed> <network 0|1>
//                 <incarnation> <log file>
//
// Works on <folder>/STRESS.IDX: changes the records it owns (id modulo
// workers = worker), reads every record by key 1 and key 2 and checks what
// it reads, and appends to its log before and after each change. A restarted
// worker (incarnation > 0) takes its records' state from the files and its
// versions from its log. Exit code 0 when done, 1 after a fault (logged as
// "E ..."), 3 when the engine refused a change because the file is marked
// damaged (logged as "F <work error>").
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

#include "engine/base/EngineMessages.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/cache/cIdxCache.h"
#include "engine/index/IdxFile.h"
#include "engine/io/FileErrors.h"
#include "engine/net/NetworkRecord.h"
#include "tests/engine/support/stress_harness.h"

using namespace enginetest;

namespace {

int g_log = -1;

void Log(const std::string& line) {
  std::string text = line + "\n";
  // One write per line: a killed worker leaves whole lines.
  if (::write(g_log, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(1);
}

[[noreturn]] void Fault(const std::string& what) {
  Log("E " + what);
  std::_Exit(1);
}

struct Own {
  bool present = false;
  int64_t version = 0;  // of the present record
  int64_t next = 1;     // the next version to use
};

class Worker {
 public:
  Worker(int32_t task, int worker, int workers, int ids)
      : cache_(task), file_(&cache_), task_(task), worker_(worker), workers_(workers), ids_(ids) {}

  void Open(const std::string& path) {
    if (!file_.Open(path)) Failed("open");
  }

  // The state of the own records: from the files, versions from the log.
  void Load(const std::string& log_path, bool restarted) {
    std::map<int, std::vector<int64_t>> logged;
    if (restarted) {
      std::ifstream in(log_path);
      std::string line;
      while (std::getline(in, line)) {
        std::istringstream fields(line);
        char kind = 0;
        int id = 0;
        int64_t version = 0;
        if (fields >> kind >> id >> version && (kind == 'I' || kind == 'D')) logged[id].push_back(version);
      }
    }
    for (int id = worker_; id < ids_; id += workers_) {
      Own& own = own_[id];
      for (int64_t v : logged[id]) own.next = std::max(own.next, v + 1);
    }
    if (!restarted) return;
    // One walk over key 1 finds the own records that are there.
    std::map<int, int32_t> there;
    {
      IdxTransaction t(file_, false);
      if (!t.Ok()) Failed("read transaction");
      if (file_.Start(1, std::string(kStressKey1Length, '\0'), kStartGreaterEqual))
        for (int32_t p; (p = file_.Next()) >= 0;)
          if (StressIdOfPosition(p) % workers_ == worker_) there[StressIdOfPosition(p)] = p;
    }
    int32_t error = TakeWorkError(task_);
    if (error != 0 && error != kWeEndOfFile) Failed("walk on key 1", error);
    for (const auto& [id, position] : there) {
      Own& own = own_[id];
      own.present = true;
      own.version = -1;
      for (int64_t v : logged[id])
        if ((v & ((1 << kStressVersionBits) - 1)) == StressVersionBitsOfPosition(position))
          own.version = std::max(own.version, v);
      if (own.version < 0) Fault("record " + std::to_string(id) + " of this worker has a version it never wrote");
    }
  }

  void Run(int ops, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<int> mine;
    for (int id = worker_; id < ids_; id += workers_) mine.push_back(id);
    for (int i = 0; i < ops; ++i) {
      int choice = static_cast<int>(random() % 100);
      if (choice < 55) {
        int id = mine[random() % mine.size()];
        Change(id, static_cast<int>(random() % 100));
        if (random() % 10 == 0) CheckOwn(id);
      } else if (choice < 80) {
        ReadByKey1(static_cast<int>(random() % static_cast<uint64_t>(ids_)));
      } else {
        int id = static_cast<int>(random() % static_cast<uint64_t>(ids_));
        ReadByKey2(StressKey2(id, static_cast<int64_t>(random() % 64)));
      }
    }
  }

 private:
  // The position of the record with key 1 of the id, -1 when there is none.
  int32_t Find(int id) {
    IdxTransaction t(file_, false);
    if (!t.Ok()) Failed("read transaction");
    int32_t position = file_.FindKey(1, StressKey1(id));
    int32_t error = TakeWorkError(task_);
    if (position < 0 && error != kWeNotFound) Failed("find", error);
    if (position >= 0 && StressIdOfPosition(position) != id)
      Fault("key 1 of " + std::to_string(id) + " leads to the record of " + std::to_string(StressIdOfPosition(position)));
    return position;
  }

  void Change(int id, int dice) {
    Own& own = own_[id];
    int64_t v = own.next;
    char op = !own.present ? 'W' : dice < 70 ? 'R' : 'X';
    Log("I " + std::to_string(id) + " " + std::to_string(v) + " " + op);
    {
      IdxTransaction t(file_, true);
      if (!t.Ok()) Failed("write transaction");
      bool ok = true;
      if (op != 'W') {
        int32_t old = StressPosition(id, own.version);
        ok = file_.Delete(1, StressKey1(id), old) && file_.Delete(2, StressKey2(id, own.version), old);
      }
      if (ok && op != 'X') {
        int32_t position = StressPosition(id, v);
        ok = file_.Insert(1, StressKey1(id), position) && file_.Insert(2, StressKey2(id, v), position);
      }
      if (!ok) Failed(std::string("change ") + op + " of " + std::to_string(id));
    }
    int32_t error = TakeWorkError(task_);
    if (error != 0) Failed("end of the write transaction", error);
    Log("D " + std::to_string(id) + " " + std::to_string(v) + " " + op);
    own.next = v + 1;
    own.present = op != 'X';
    own.version = v;
  }

  void CheckOwn(int id) {
    const Own& own = own_[id];
    int32_t position = Find(id);
    ++reads_;
    if (!own.present && position >= 0) Fault("deleted record " + std::to_string(id) + " is still there");
    if (own.present && position != StressPosition(id, own.version))
      Fault("record " + std::to_string(id) + " has not its last content");
  }

  void ReadByKey1(int id) {
    if (id % workers_ == worker_) return CheckOwn(id);
    Find(id);
    ++reads_;
  }

  // Every record of the key-2 value must carry that value.
  void ReadByKey2(const std::string& value) {
    IdxTransaction t(file_, false);
    if (!t.Ok()) Failed("read transaction");
    if (!file_.Start(2, value, kStartEqual)) {
      int32_t error = TakeWorkError(task_);
      if (error != kWeNotFound) Failed("start on key 2", error);
      return;
    }
    for (int steps = 0;; ++steps) {
      int32_t position = file_.Next();
      if (position < 0) break;
      if (file_.CursorValue() != value) break;
      int id = StressIdOfPosition(position);
      int bits = StressVersionBitsOfPosition(position);
      if (StressKey2(id, bits) != value)
        Fault("key 2 " + value + " leads to record " + std::to_string(id) + " of another value");
      if (id % workers_ == worker_ && !(own_[id].present && StressPosition(id, own_[id].version) == position))
        Fault("key 2 leads to an old version of record " + std::to_string(id));
      if (steps > ids_) Fault("endless walk on key 2");
    }
    int32_t error = TakeWorkError(task_);
    if (error != 0 && error != kWeEndOfFile) Failed("walk on key 2", error);
    ++reads_;
  }

  [[noreturn]] void Failed(const std::string& what, int32_t error = -1) {
    if (error < 0) error = TakeWorkError(task_);
    if (error == kWeIndexDamaged) {
      Log("F " + std::to_string(error) + " " + what);
      std::_Exit(3);
    }
    Fault(what + ": work error " + std::to_string(error));
  }

  cIdxCache cache_;
  IdxFile file_;
  int32_t task_;
  int worker_;
  int workers_;
  int ids_;
  std::map<int, Own> own_;

 public:
  int64_t reads_ = 0;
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
  g_log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (g_log < 0) return 2;
  SetEngineSilent(true);
  NetworkRecord::Instance().SetInstalled(network);
  try {
    Worker w(1000 + worker, worker, workers, ids);
    w.Open(folder + "/STRESS.IDX");
    w.Load(log_path, incarnation > 0);
    Log("S " + std::to_string(incarnation));
    w.Run(ops, seed * 1000003 + static_cast<uint64_t>(worker) * 7919 + static_cast<uint64_t>(incarnation));
    Log("R " + std::to_string(w.reads_));
  } catch (const EVornixs& e) {
    // A fatal report of the file: the file marked damaged by a writer that
    // died is refused for changes (work error 28 with report 107).
    int32_t error = TakeWorkError(1000 + worker);
    if (error == kWeIndexDamaged || std::string(e.what()).find("Bitte reorganisieren") != std::string::npos) {
      Log("F " + std::to_string(error) + " report");
      return 3;
    }
    Fault(std::string("fatal report (work error ") + std::to_string(error) + "): " + e.what());
  } catch (const std::exception& e) {
    Fault(std::string("exception: ") + e.what());
  }
  return 0;
}
