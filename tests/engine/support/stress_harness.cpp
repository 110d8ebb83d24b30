#include "tests/engine/support/stress_harness.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "engine/base/EngineMessages.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/cache/cIdxCache.h"
#include "engine/index/IdxFile.h"
#include "engine/io/FileErrors.h"
#include "engine/keys/KeyDescriptor.h"
#include "engine/net/NetworkRecord.h"
#include "tests/engine/support/index_checker.h"

extern char** environ;

namespace enginetest {

namespace {

constexpr int32_t kCheckTask = 0x5715;
constexpr int kVersionMask = (1 << kStressVersionBits) - 1;

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

std::string Digits(uint64_t v, int length) {
  std::string d = std::to_string(v);
  if (static_cast<int>(d.size()) >= length) return d.substr(d.size() - static_cast<size_t>(length));
  return std::string(static_cast<size_t>(length) - d.size(), '0') + d;
}

// ---- workers ----

struct Process {
  pid_t pid = -1;
  int status = 0;
  bool done = false;
};

Process Start(const StressOptions& o, int worker, int ops, int incarnation, const std::string& log) {
  std::vector<std::string> args = {o.worker_program,
                                   o.folder,
                                   std::to_string(worker),
                                   std::to_string(o.workers),
                                   std::to_string(o.ids),
                                   std::to_string(ops),
                                   std::to_string(o.seed),
                                   o.network ? "1" : "0",
                                   std::to_string(incarnation),
                                   log};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Process p;
  if (posix_spawn(&p.pid, o.worker_program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) p.pid = -1;
  return p;
}

// Waits for the process; true when it ended.
bool Reap(Process& p, bool block) {
  if (p.done || p.pid <= 0) return true;
  pid_t r = waitpid(p.pid, &p.status, block ? 0 : WNOHANG);
  if (r == p.pid) p.done = true;
  return p.done;
}

// ---- logs ----

struct Entry {
  int64_t version = 0;
  char op = 0;
  bool committed = false;
  int worker = 0;
};

struct Logs {
  // Per id: every change begun, by version.
  std::map<int, std::map<int64_t, Entry>> changes;
  std::vector<std::string> faults;
  bool refused = false;  // a worker saw the file marked damaged
  int64_t reads = 0;
};

void ReadLog(const std::string& path, int worker, Logs& logs) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line.substr(1));
    switch (line[0]) {
      case 'I':
      case 'D': {
        int id = 0;
        int64_t v = 0;
        char op = 0;
        if (!(fields >> id >> v >> op)) break;  // a line cut by a kill
        Entry& e = logs.changes[id][v];
        e.version = v;
        e.op = op;
        e.worker = worker;
        if (line[0] == 'D') e.committed = true;
        break;
      }
      case 'E':
        logs.faults.push_back("worker " + std::to_string(worker) + ": " + line.substr(2));
        break;
      case 'F':
        logs.refused = true;
        break;
      case 'R': {
        int64_t n = 0;
        if (fields >> n) logs.reads += n;
        break;
      }
      default:
        break;
    }
  }
}

// ---- verification ----

struct Actual {
  std::map<int, int32_t> key1;                 // id -> position
  std::set<std::pair<std::string, int32_t>> key2;
  bool opened = false;
  int32_t error = 0;
  std::string fatal;  // a fatal report while reading
};

Actual ReadFiles(const std::string& path) {
  Actual a;
  cIdxCache cache(kCheckTask);
  IdxFile f(&cache);
  if (!f.Open(path)) {
    a.error = TakeWorkError(kCheckTask);
    return a;
  }
  a.opened = true;
  try {
    IdxTransaction t(f, false);
    for (int k = 1; k <= 2 && t.Ok(); ++k) {
      std::string low(k == 1 ? kStressKey1Length : kStressKey2Length, '\0');
      if (!f.Start(k, low, kStartGreaterEqual)) break;
      for (int32_t p; (p = f.Next()) >= 0;) {
        if (k == 1)
          a.key1[StressIdOfPosition(p)] = p;
        else
          a.key2.insert({f.CursorValue(), p});
      }
    }
  } catch (const EVornixs& e) {
    a.fatal = e.what();
  }
  int32_t e = TakeWorkError(kCheckTask);
  if (e != 0 && e != kWeEndOfFile) a.error = e;
  // The write lock is free at once: a dead worker holds nothing.
  if (a.error == 0) {
    IdxTransaction t(f, true);
    if (!t.Ok()) a.error = TakeWorkError(kCheckTask);
  }
  f.Close();
  TakeWorkError(kCheckTask);
  return a;
}

uint8_t ModifyFlag(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(2041);
  char c = 0;
  in.get(c);
  return static_cast<uint8_t>(c);
}

}  // namespace

std::string StressKey1(int id) { return Digits(static_cast<uint64_t>(id), kStressKey1Length); }

std::string StressKey2(int id, int64_t version) {
  return Digits(Mix(static_cast<uint64_t>(id) * 7919 + static_cast<uint64_t>(version & kVersionMask)) % 50,
                kStressKey2Length);
}

int32_t StressPosition(int id, int64_t version) {
  return static_cast<int32_t>((id << kStressVersionBits) | (version & kVersionMask));
}
int StressIdOfPosition(int32_t position) { return position >> kStressVersionBits; }
int StressVersionBitsOfPosition(int32_t position) { return position & kVersionMask; }

std::string StressResult::Summary() const {
  std::ostringstream out;
  out << (ok ? "ok" : "FAILED") << ": " << committed << " changes committed, " << reads << " reads, " << records
      << " records at the end, " << kills << " kills, " << in_flight << " changes begun but not confirmed, "
      << unconfirmed << " of them found in the file"
      << (damaged ? ", file marked damaged by a kill" : "") << ", " << seconds << " s";
  for (const auto& f : faults) out << "\n  " << f;
  return out.str();
}

StressResult RunStress(const StressOptions& o) {
  // Reports of the engine (the end of a walk, a damaged file) only logged.
  struct Silent {
    bool old = SetEngineSilent(true);
    ~Silent() { SetEngineSilent(old); }
  } silent;
  StressResult result;
  const std::string path = o.folder + "/STRESS.IDX";
  {
    IdxKeyTable keys{};
    keys[0].Set(0, kStressKey1Length, kaAlphaNumerisch);
    keys[1].Set(kStressKey1Length, kStressKey2Length, kaAlphaNumerisch);
    if (!IdxFile::Create(kCheckTask, path, keys, 100, 2, 11, 1, 'I')) {
      TakeWorkError(kCheckTask);
      result.faults.push_back("cannot create " + path);
      return result;
    }
  }
  auto log_of = [&](int w) { return o.folder + "/worker" + std::to_string(w) + ".log"; };

  auto start = std::chrono::steady_clock::now();
  std::vector<Process> workers(static_cast<size_t>(o.workers));
  for (int w = 0; w < o.workers; ++w) {
    bool victim = o.crash && w == 0;
    // A victim works until it is killed; the last one is killed too.
    workers[static_cast<size_t>(w)] = Start(o, w, victim ? 1 << 30 : o.ops_per_worker, 0, log_of(w));
  }
  std::mt19937_64 random(o.seed ^ 0xC2A5);
  int incarnation = 0;
  auto survivors_done = [&] {
    bool all = true;
    for (int w = o.crash ? 1 : 0; w < o.workers; ++w) all = Reap(workers[static_cast<size_t>(w)], false) && all;
    return all;
  };
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  bool overtime = false;
  while (!survivors_done()) {
    if (elapsed() > o.max_seconds) {
      overtime = true;
      break;
    }
    if (o.crash) {
      // The victim runs for a random while, then dies at whatever it does.
      std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 60000));
      Process& v = workers[0];
      if (!Reap(v, false)) {
        kill(v.pid, SIGKILL);
        Reap(v, true);
        ++result.kills;
      }
      if (WIFEXITED(v.status) && WEXITSTATUS(v.status) != 0) break;  // a fault or the damage: see its log
      v = Start(o, 0, 1 << 30, ++incarnation, log_of(0));
    } else {
      // Nothing to do but wait for the workers.
      for (auto& p : workers) Reap(p, true);
      overtime = elapsed() > o.max_seconds;
    }
  }
  if (o.crash) {
    Process& v = workers[0];
    if (!Reap(v, false)) {
      kill(v.pid, SIGKILL);
      Reap(v, true);
      ++result.kills;
    }
  }
  if (overtime) {
    result.faults.push_back("the workers did not finish within " + std::to_string(o.max_seconds) + " s");
    for (auto& p : workers)
      if (!Reap(p, false)) {
        kill(p.pid, SIGKILL);
        Reap(p, true);
      }
  }
  // Survivors (and non-crash workers) that stopped by themselves: they
  // ended normally, or with exit code 3 on a file marked damaged.
  for (int w = o.crash ? 1 : 0; w < o.workers; ++w) {
    Process& p = workers[static_cast<size_t>(w)];
    Reap(p, true);
    if (!WIFEXITED(p.status) || (WEXITSTATUS(p.status) != 0 && WEXITSTATUS(p.status) != 3))
      result.faults.push_back("worker " + std::to_string(w) + " ended with status " + std::to_string(p.status));
  }
  result.seconds = elapsed();

  Logs logs;
  for (int w = 0; w < o.workers; ++w) ReadLog(log_of(w), w, logs);
  result.faults.insert(result.faults.end(), logs.faults.begin(), logs.faults.end());
  result.reads = logs.reads;

  const bool flagged = ModifyFlag(path) != 0;
  result.damaged = flagged;
  if (logs.refused && !flagged) result.faults.push_back("a worker saw the file marked damaged, but it is not");
  if (flagged && !o.crash) result.faults.push_back("the file is marked damaged without a crash");

  Actual actual = ReadFiles(path);
  if (!actual.opened) result.faults.push_back("the file does not open: work error " + std::to_string(actual.error));

  for (const auto& [id, changes] : logs.changes)
    for (const auto& [v, e] : changes) {
      result.committed += e.committed ? 1 : 0;
      result.in_flight += e.committed ? 0 : 1;
    }
  result.records = static_cast<int64_t>(actual.key1.size());

  if (flagged) {
    // The engine's rule for a file whose writer died in the middle of its
    // write: it is reported and refused for changes until it is reorganised.
    cIdxCache cache(kCheckTask);
    IdxFile f(&cache);
    if (f.Open(path)) {
      try {
        IdxTransaction t(f, true);
        if (t.Ok()) f.Insert(1, StressKey1(o.ids + 1), StressPosition(o.ids + 1, 0));
      } catch (const EVornixs&) {
        // the report of the damaged file
      }
      if (TakeWorkError(kCheckTask) != kWeIndexDamaged)
        result.faults.push_back("a change of the file marked damaged was not refused");
      f.Close();
    }
    TakeWorkError(kCheckTask);
    result.ok = result.faults.empty();
    return result;
  }

  IndexReport report = CheckIndexFile(path);
  if (!report.ok()) result.faults.push_back("index checker: " + report.Summary());
  if (actual.error != 0) result.faults.push_back("reading the file: work error " + std::to_string(actual.error));
  if (!actual.fatal.empty()) result.faults.push_back("reading the file: " + actual.fatal);

  // Every record: the last committed change, or a later change the killed
  // worker began (its commit may have happened before the kill).
  std::set<int> ids;
  for (const auto& [id, changes] : logs.changes) ids.insert(id);
  for (const auto& [id, position] : actual.key1) ids.insert(id);
  std::set<std::pair<std::string, int32_t>> want_key2;
  int64_t present = 0;
  for (int id : ids) {
    auto it = actual.key1.find(id);
    const bool there = it != actual.key1.end();
    const auto changes_it = logs.changes.find(id);
    // States the record may be in: (present, version bits).
    std::vector<std::pair<bool, int>> allowed;
    if (changes_it == logs.changes.end()) {
      allowed.push_back({false, 0});
    } else {
      const auto& changes = changes_it->second;
      const Entry* last = nullptr;
      for (const auto& [v, e] : changes)
        if (e.committed) last = &e;
      allowed.push_back(last ? std::make_pair(last->op != 'X', static_cast<int>(last->version & kVersionMask))
                             : std::make_pair(false, 0));
      for (const auto& [v, e] : changes)
        if (!e.committed && (!last || v > last->version) && o.crash && e.worker == 0)
          allowed.push_back({e.op != 'X', static_cast<int>(v & kVersionMask)});
    }
    std::pair<bool, int> got = {there, there ? StressVersionBitsOfPosition(it->second) : 0};
    if (!got.first) got.second = 0;
    bool matched = false;
    for (size_t i = 0; i < allowed.size(); ++i) {
      auto a = allowed[i];
      if (!a.first) a.second = 0;
      if (a == got) {
        matched = true;
        if (i > 0) ++result.unconfirmed;
      }
    }
    if (!matched) {
      std::ostringstream why;
      why << "record " << id << ": " << (there ? "there with version bits " + std::to_string(got.second) : "missing")
          << ", expected " << (allowed[0].first ? "version bits " + std::to_string(allowed[0].second) : "none");
      result.faults.push_back(why.str());
      if (result.faults.size() > 20) break;
    }
    if (there) {
      ++present;
      want_key2.insert({StressKey2(id, got.second), it->second});
    }
  }
  if (want_key2 != actual.key2)
    result.faults.push_back("key 2 holds " + std::to_string(actual.key2.size()) + " entries, the records want " +
                            std::to_string(want_key2.size()) + " (or other ones)");
  if (report.ok() && report.records.size() >= 2 &&
      (static_cast<int64_t>(report.records[0].size()) != present ||
       static_cast<int64_t>(report.records[1].size()) != present))
    result.faults.push_back("counts differ: checker " + std::to_string(report.records[0].size()) + "/" +
                            std::to_string(report.records[1].size()) + ", reads " + std::to_string(present));
  result.ok = result.faults.empty();
  return result;
}

}  // namespace enginetest
