/*
 * Runs a multi-process stress test of one record file and checks that its state is consistent
 * afterwards. RunStress creates the record file and the lock file, starts the worker processes and
 * then either kills and restarts the victims at random moments or waits and removes the
 * machine-wide objects now and then. When the workers are done it reads their logs. It probes the
 * file and the lock file, can damage the index on purpose and reorganise, runs the index checker,
 * and then registers as a task of its own to compare each record with the changes the logs call
 * committed. It also checks that no user slot, application count or record lock of a dead worker
 * is left.
 */
#include "tests/engine/support/stress_harness.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "core/text/codec.h"
#include "include/vornix32.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/cache/cIdxCache.h"
#include "engine/data/DataFile.h"
#include "engine/data/DefFile.h"
#include "engine/data/LockFile.h"
#include "engine/index/IdxFile.h"
#include "engine/io/FileErrors.h"
#include "engine/keys/KeyDescriptor.h"
#include "engine/net/NetworkRecord.h"
#include "platform/clock.h"
#include "tests/engine/support/index_checker.h"

// Each spawned worker gets a copy of this process's environment.
extern char** environ;

namespace enginetest {

namespace {

// The harness's own task number for the engine objects it drives directly. The export registration
// below uses kCheckTask + 1.
constexpr int32_t kCheckTask = 0x5715;

// A fixed 64-bit mixing function. Workers and harness get the same output for the same input, so
// both sides compute the same key 2 values and filler bytes.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// For example, 7 with length 4 gives "0007", and 123456 gives "3456".
std::string Digits(uint64_t v, int length) {
  std::string d = std::to_string(v);
  if (static_cast<int>(d.size()) >= length) return d.substr(d.size() - static_cast<size_t>(length));
  return std::string(static_cast<size_t>(length) - d.size(), '0') + d;
}

// ---- workers ----

struct Process {
  // The pid stays -1 when the spawn failed, and Reap treats such a process as ended.
  pid_t pid = -1;
  int status = 0;
  bool done = false;
};

// The argument order is the one the worker program reads. A victim with a victim_root of its own
// gets "S:" as its folder and a QEL_PLATFORM_ROOT pointing elsewhere, so it reaches the same
// folder through the drive that RunStress maps.
Process Start(const StressOptions& o, int worker, int ops, int incarnation, const std::string& log,
              bool victim = false) {
  const bool elsewhere = victim && !o.victim_root.empty();
  std::vector<std::string> args = {o.worker_program,
                                   elsewhere ? "S:" : o.folder,
                                   std::to_string(worker),
                                   std::to_string(o.workers),
                                   std::to_string(o.ids),
                                   std::to_string(ops),
                                   std::to_string(o.seed),
                                   o.network ? "1" : "0",
                                   std::to_string(incarnation),
                                   log};
  if (victim) args.push_back("victim");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Another workstation: the environment with its own platform root.
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e)
    if (!elsewhere || std::string(*e).rfind("QEL_PLATFORM_ROOT=", 0) != 0) env_text.emplace_back(*e);
  if (elsewhere) env_text.push_back("QEL_PLATFORM_ROOT=" + o.victim_root);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  Process p;
  // posix_spawn answers an error number rather than -1, so any nonzero answer means there is no
  // process.
  if (posix_spawn(&p.pid, o.worker_program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) p.pid = -1;
  return p;
}

// Waits for the process; true when it ended.
bool Reap(Process& p, bool block) {
  // Once a process has been reaped, waitpid must not be asked again. done remembers this, and with
  // WNOHANG a process still running answers 0.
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

// What all worker logs hold together. A version logged first as begun and then as done lands in
// one Entry, which the later line marks committed.
struct Logs {
  // Per id: every change begun, by version.
  std::map<int, std::map<int64_t, Entry>> changes;
  std::vector<std::string> faults;
  int64_t reads = 0, locks = 0, busy = 0;
  int found_done = 0;  // changes a restarted worker found done (unconfirmed)
};

void ReadLog(const std::string& path, int worker, Logs& logs) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line.substr(1));
    switch (line[0]) {
      case 'I':
      case 'D':
      case 'L': {
        int id = 0;
        int64_t v = 0;
        char op = 0;
        // A worker killed mid-write can leave a last line cut short. Such a line is skipped, not
        // read as zeros.
        if (!(fields >> id >> v >> op)) break;  // a line cut by a kill
        Entry& e = logs.changes[id][v];
        e.version = v;
        e.op = op;
        e.worker = worker;
        // L: a restarted worker found the change its dead incarnation began
        // done in the file.
        if (line[0] != 'I') e.committed = true;
        if (line[0] == 'L') ++logs.found_done;
        break;
      }
      case 'E':
        logs.faults.push_back("worker " + std::to_string(worker) + ": " + line.substr(2));
        break;
      case 'R': {
        int64_t r = 0, l = 0, b = 0;
        if (fields >> r >> l >> b) {
          logs.reads += r;
          logs.locks += l;
          logs.busy += b;
        }
        break;
      }
      default:
        break;
    }
  }
}

// ---- the files ----

constexpr int64_t kUserSlotSize = 308;

// Answers -1 when the file is missing or cannot be sized. The checks below then see a size other
// than the one they want.
int64_t FileSize(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

// The index file beside a data file (created as ".idx", found under any case).
std::string IndexOf(const std::string& data_path) {
  // Drops the last three characters ("DAT"), so ".../STRESS.DAT" becomes ".../STRESS.IDX" when
  // that file opens, and ".../STRESS.idx" otherwise.
  std::string stem = data_path.substr(0, data_path.size() - 3);
  std::ifstream upper(stem + "IDX");
  return upper ? stem + "IDX" : stem + "idx";
}

// The byte at offset 2041 is treated as the damage flag. A file too short to have it, or one that
// does not open, counts as not damaged because the read fails.
bool MarkedDamaged(const std::string& index) {
  std::ifstream in(index, std::ios::binary);
  in.seekg(2041);
  char c = 0;
  return in.get(c) && c != 0;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Key 1 and key 2 are alphanumeric. StressRecord lays out records to match these offsets, lengths
// and kStressRecLen.
DefFileValues Definition() {
  DefFileValues v;
  v.keys[0].Set(0, kStressKey1Length, kaAlphaNumerisch);
  v.keys[1].Set(kStressKey2Offset, kStressKey2Length, kaAlphaNumerisch);
  v.rec_len = kStressRecLen;
  v.keys_used = 2;
  v.file_no = kStressFileNo;
  v.file_type = 'I';
  return v;
}

// Creates an empty record file (base + ".DAT") from the definition.
bool CreateRecordFile(const std::string& base) {
  // The definition is written and closed before CreateFromDef reads it beside the .DAT. The work
  // error is then taken, so none is left for kCheckTask.
  AnsiString def = FormatDefFile(Definition());
  std::ofstream out(base + ".def", std::ios::binary | std::ios::trunc);
  out.write(def.data(), static_cast<std::streamsize>(def.size()));
  out.close();
  cIdxCache cache(kCheckTask);
  DataFile maker(&cache, nullptr);
  bool ok = maker.CreateFromDef(Utf8ToAnsi(base + ".DAT"));
  TakeWorkError(kCheckTask);
  return ok;
}

// The records as the file gives them by key 1 and key 2.
struct Actual {
  std::map<int, std::pair<int64_t, std::string>> versions;  // by key 1: id -> (version, key 2)
  std::multiset<std::pair<std::string, int>> key2;  // by key 2: (value, id)
  int32_t count = -1;                            // GetRecCount
  std::vector<std::string> faults;
};

// Reads through the exports, as the registered task.
Actual ReadRecords(int32_t task, const std::string& data_path) {
  Actual a;
  int32_t file = IdxOpen(task, data_path.c_str());
  if (file <= 0) {
    a.faults.push_back("IdxOpen of " + data_path + " answered " + std::to_string(file));
    return a;
  }
  std::string b(kStressRecLen, '\0');
  for (int k = 1; k <= 2; ++k) {
    std::fill(b.begin(), b.end(), '\0');
    int32_t rc = IdxStartGroeGleich(task, file, b.data(), k);
    // idxResNoRecord at the start means the key is empty, which is not a fault.
    if (rc == idxResNoRecord) continue;
    if (rc != idxResOk) {
      a.faults.push_back("IdxStartGroeGleich on key " + std::to_string(k) + " answered " + std::to_string(rc));
      continue;
    }
    while ((rc = IdxReadNext(task, file, b.data())) == idxResOk) {
      int id = 0;
      int64_t v = 0;
      std::string key2, why;
      if (!StressParse(b, &id, &v, &key2, &why)) {
        a.faults.push_back("key " + std::to_string(k) + " leads to a broken record: " + why);
        continue;
      }
      if (k == 1) {
        if (!a.versions.emplace(id, std::make_pair(v, key2)).second)
          a.faults.push_back("record " + std::to_string(id) + " twice by key 1");
      } else {
        a.key2.insert({b.substr(kStressKey2Offset, kStressKey2Length), id});
      }
    }
    // A read loop must end with idxResNoRecord. Any other answer is a fault.
    if (rc != idxResNoRecord) a.faults.push_back("IdxReadNext on key " + std::to_string(k) + " answered " + std::to_string(rc));
  }
  a.count = IdxGetRecCount(task, file);
  IdxClose(task, file);
  return a;
}

// Reorganises a record file whose index is marked damaged: a new record file
// (base2) from every record of the data file, as the family's reorganisation
// copies them. Deleted slots are zeros.
bool Reorganise(const std::string& data_path, const std::string& base2, std::vector<std::string>* faults) {
  // The slots of the old data file are copied one by one into a freshly created file. All-zero
  // slots are deleted ones and are skipped, and broken slots are reported. The answer is true once
  // the new file opened, even when some records were faulty.
  if (!CreateRecordFile(base2)) {
    faults->push_back("cannot create the reorganised file");
    return false;
  }
  std::ifstream in(data_path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  cIdxCache cache(kCheckTask);
  DataFile f(&cache, nullptr);
  if (!f.Open(Utf8ToAnsi(base2 + ".DAT"))) {
    faults->push_back("cannot open the reorganised file");
    return false;
  }
  for (size_t at = 0; at + kStressRecLen <= bytes.size(); at += kStressRecLen) {
    std::string r = bytes.substr(at, kStressRecLen);
    if (r == std::string(kStressRecLen, '\0')) continue;
    int id = 0;
    int64_t v = 0;
    std::string key2, why;
    if (!StressParse(r, &id, &v, &key2, &why)) {
      faults->push_back("data file slot at " + std::to_string(at) + " broken: " + why);
      continue;
    }
    if (!f.Write(r.data(), nullptr))
      faults->push_back("reorganising record " + std::to_string(id) + ": work error " + std::to_string(TakeWorkError(kCheckTask)));
  }
  // A short last slot is not copied, only reported.
  if (bytes.size() % kStressRecLen != 0) faults->push_back("data file size not a multiple of the record length");
  f.Close();
  TakeWorkError(kCheckTask);
  return true;
}

}  // namespace

std::string StressKey1(int id) { return Digits(static_cast<uint64_t>(id), kStressKey1Length); }

// (id * 7919 + key_version) is mixed and taken mod 50, so key 2 takes only 50 values, "00" to "49"
// padded to its length, and many records share one.
std::string StressKey2(int id, int64_t key_version) {
  return Digits(Mix(static_cast<uint64_t>(id) * 7919 + static_cast<uint64_t>(key_version)) % 50, kStressKey2Length);
}

std::string StressRecord(int id, int64_t version, int worker, int64_t key_version) {
  // A key_version below 0 means the record's own version, which is the case for the 3-argument
  // calls here.
  std::string r = StressKey1(id) + StressKey2(id, key_version < 0 ? version : key_version) +
                  Digits(static_cast<uint64_t>(version), 16) + static_cast<char>('0' + worker % 10);
  // The filler letters depend only on id and version. A slot that mixes bytes of two versions
  // therefore fails the comparison in StressParse.
  uint64_t h = Mix(static_cast<uint64_t>(id) << 32 ^ static_cast<uint64_t>(version));
  while (r.size() < static_cast<size_t>(kStressRecLen)) {
    r += static_cast<char>('a' + h % 26);
    h = h / 26 + 0x9E37;
  }
  return r;
}

// The record must be all digits where digits belong: key 1, the 16 version digits at 24, the
// worker digit at 40 and key 2. It is then rebuilt from id, version and worker, with its own key 2
// put in, and must equal the rebuilt record byte for byte.
bool StressParse(const std::string& record, int* id, int64_t* version, std::string* key2, std::string* why) {
  if (record.size() != static_cast<size_t>(kStressRecLen)) {
    *why = "length " + std::to_string(record.size());
    return false;
  }
  auto digits = [&](size_t at, size_t n, int64_t* out) {
    int64_t v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (record[i] < '0' || record[i] > '9') return false;
      v = v * 10 + (record[i] - '0');
    }
    *out = v;
    return true;
  };
  int64_t i = 0, k = 0;
  if (!digits(0, kStressKey1Length, &i) || !digits(24, 16, version) || record[40] < '0' || record[40] > '9' ||
      !digits(kStressKey2Offset, kStressKey2Length, &k)) {
    *why = "not a record of the run";
    return false;
  }
  *id = static_cast<int>(i);
  *key2 = record.substr(kStressKey2Offset, kStressKey2Length);
  // Everything but key 2 (which a key change sets) belongs to the version.
  std::string want = StressRecord(*id, *version, record[40] - '0');
  want.replace(kStressKey2Offset, kStressKey2Length, *key2);
  if (record != want) {
    *why = "record " + std::to_string(*id) + " version " + std::to_string(*version) + " has mixed contents";
    return false;
  }
  return true;
}

// One line of counts, then each fault on its own indented line.
std::string StressResult::Summary() const {
  std::ostringstream out;
  out << (ok ? "ok" : "FAILED") << ": " << committed << " changes committed, " << reads << " reads, " << locks
      << " locks of others' records (" << busy << " found held), " << records << " records at the end, " << kills
      << " kills, " << removals << " removals of the machine-wide objects, " << in_flight << " changes begun but not confirmed, " << unconfirmed << " of them in the file"
      << (reorganised ? ", index damaged from outside: refused and reorganised" : "") << ", " << seconds << " s";
  for (const auto& f : faults) out << "\n  " << f;
  return out.str();
}

StressResult RunStress(const StressOptions& o) {
  // Reports of the engine (a damaged file) only logged.
  struct Silent {
    bool old = SetEngineSilent(true);
    ~Silent() { SetEngineSilent(old); }
  } silent;
  NetworkRecord::Instance().SetInstalled(o.network);
  StressResult result;
  const std::string base = o.folder + "/STRESS";
  const std::string lock_path = o.folder + "/LOCK.DAT";
  if (!CreateRecordFile(base)) {
    result.faults.push_back("cannot create " + base + ".DAT");
    return result;
  }
  {
    cIdxCache cache(kCheckTask);
    LockFile locks(&cache);
    if (!locks.Init(Utf8ToAnsi(lock_path))) {
      result.faults.push_back("cannot create the record lock file");
      return result;
    }
  }
  auto log_of = [&](int w) { return o.folder + "/worker" + std::to_string(w) + ".log"; };
  // The file drives under the victim's root maps drive S to the test folder, so "S:" names the
  // same files.
  if (!o.victim_root.empty()) {
    // The other workstation's root: its drive "S:" is the folder.
    std::filesystem::create_directories(o.victim_root);
    std::filesystem::permissions(o.victim_root, std::filesystem::perms::owner_all);
    WriteBytes(o.victim_root + "/drives", "S=" + o.folder + "\n");
  }

  auto start = std::chrono::steady_clock::now();
  // With crash on, there is at least one victim, and at least one worker stays a survivor. For
  // example, 4 workers with victims 0 gives 1 victim, and with victims 9 gives 3.
  const int victims = o.crash ? std::clamp(o.victims, 1, o.workers - 1) : 0;
  std::vector<Process> workers(static_cast<size_t>(o.workers));
  std::vector<int> incarnations(static_cast<size_t>(o.workers), 0);
  for (int w = 0; w < o.workers; ++w) {
    // A victim works until it is killed; the last one is killed too.
    workers[static_cast<size_t>(w)] = Start(o, w, w < victims ? 1 << 30 : o.ops_per_worker, 0, log_of(w), w < victims);
  }
  // Derived from the seed, so the choice of victims and the pauses repeat for the same seed,
  // though the timing of the processes does not.
  std::mt19937_64 random(o.seed ^ 0xC2A5);
  auto survivors_done = [&] {
    bool all = true;
    // The && comes after the call, so every survivor is polled even once one is known to be
    // running.
    for (int w = victims; w < o.workers; ++w) all = Reap(workers[static_cast<size_t>(w)], false) && all;
    return all;
  };
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  // The default limit is 8 record-lock timeouts, scaled with the clock. For example, with a 5000
  // ms timeout and scale 1, it is 40 s.
  const double max_seconds =
      o.max_seconds > 0 ? o.max_seconds : 8 * (kStressLockTimeoutMs / 1000.0) * platform::TimeScale();
  bool overtime = false;
  bool victim_failed = false;
  // The loop goes on until the survivors are done and, when there are victims, at least min_kills
  // kills have happened.
  while (!survivors_done() || (victims > 0 && result.kills < o.min_kills)) {
    if (elapsed() > max_seconds) {
      overtime = true;
      break;
    }
    if (victims > 0) {
      // A victim works for a random while, then dies at whatever it does
      // (once it has begun its work: not while it registers).
      const int w = static_cast<int>(random() % static_cast<uint64_t>(victims));
      Process& v = workers[static_cast<size_t>(w)];
      const std::string started = "S " + std::to_string(incarnations[static_cast<size_t>(w)]) + "\n";
      auto has_started = [&] {
        // A "\n" is put in front so that a start line at the very beginning of the log is found
        // too. The line "S <incarnation>" shows that the current incarnation, not an older one,
        // has begun its work.
        const std::string log = "\n" + ReadBytes(log_of(w));
        return log.find("\n" + started) != std::string::npos;
      };
      while (!Reap(v, false) && elapsed() < max_seconds && !has_started())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // The victim gets to work for a further 1 to 31 ms.
      std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % 30000));
      // Every other kill waits (briefly) until the victim's last log line is
      // a change it began: so many kills hit a change of the record file
      // itself, not only the record locks around it.
      if (result.kills % 2 == 1) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (std::chrono::steady_clock::now() < until) {
          const std::string log = ReadBytes(log_of(w));
          // The search starts at size - 2 to skip the final newline and find the start of the last
          // whole line. For "S 0\nI 5 3 W\n" it finds the newline at 3, and the line at 4 starts
          // with "I ".
          const size_t last = log.rfind('\n', log.size() >= 2 ? log.size() - 2 : 0);
          if (log.compare(last == std::string::npos ? 0 : last + 1, 2, "I ") == 0) break;
        }
      }
      // A victim that ended by itself is not killed, and no kill is counted for it.
      if (!Reap(v, false)) {
        kill(v.pid, SIGKILL);
        Reap(v, true);
        ++result.kills;
      }
      // A killed process does not count as exited. Only a victim that exited on its own with a
      // nonzero status stops the loop.
      if (WIFEXITED(v.status) && WEXITSTATUS(v.status) != 0) {
        victim_failed = true;  // a fault: see its log
        break;
      }
      v = Start(o, w, 1 << 30, ++incarnations[static_cast<size_t>(w)], log_of(w), true);
    } else {
      // Nothing to do but wait for the workers (and remove the objects now
      // and then).
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // A removal is due each remove_objects_every_ms of elapsed time. For example, with 500 ms
      // the first comes after 500 ms and the second after 1000 ms. This runs only in runs without
      // victims.
      if (o.remove_objects && o.remove_objects_every_ms > 0 &&
          elapsed() * 1000 >= (result.removals + 1.0) * o.remove_objects_every_ms) {
        o.remove_objects();
        ++result.removals;
      }
    }
  }
  // Victims never finish on their own, so those still running are killed now and count as kills.
  for (int w = 0; w < victims; ++w) {
    Process& v = workers[static_cast<size_t>(w)];
    if (!Reap(v, false)) {
      kill(v.pid, SIGKILL);
      Reap(v, true);
      ++result.kills;
    }
  }
  if (victim_failed) result.faults.push_back("a killed worker's next incarnation failed (see its log)");
  if (overtime) {
    result.faults.push_back("the workers did not finish within " + std::to_string(max_seconds) + " s");
    // Over time, every worker still running is killed, so the blocking waits below come back.
    for (auto& p : workers)
      if (!Reap(p, false)) {
        kill(p.pid, SIGKILL);
        Reap(p, true);
      }
  }
  for (int w = victims; w < o.workers; ++w) {
    Process& p = workers[static_cast<size_t>(w)];
    Reap(p, true);
    // Each survivor must have exited normally with status 0.
    if (!WIFEXITED(p.status) || WEXITSTATUS(p.status) != 0)
      result.faults.push_back("worker " + std::to_string(w) + " ended with status " + std::to_string(p.status));
  }
  result.seconds = elapsed();

  Logs logs;
  for (int w = 0; w < o.workers; ++w) ReadLog(log_of(w), w, logs);
  result.faults.insert(result.faults.end(), logs.faults.begin(), logs.faults.end());
  result.reads = logs.reads;
  result.locks = logs.locks;
  result.busy = logs.busy;
  result.unconfirmed = logs.found_done;
  // Changes begun and never marked done count as in flight. L entries are already counted as
  // committed, and they are added to in_flight as well because their commit was never confirmed.
  for (const auto& [id, changes] : logs.changes)
    for (const auto& [v, e] : changes) {
      result.committed += e.committed ? 1 : 0;
      result.in_flight += e.committed ? 0 : 1;
    }
  result.in_flight += logs.found_done;

  // A writer killed in a change leaves nothing that refuses the next one:
  // its change is put back by the next transaction.
  std::string data_path = base + ".DAT";
  {
    cIdxCache cache(kCheckTask);
    DataFile f(&cache, nullptr);
    // The id o.ids + 1 lies outside the ids the workers use (0..ids-1). Writing and then deleting
    // it leaves the record set as it was.
    std::string r = StressRecord(o.ids + 1, 1, 9);
    if (!f.Open(Utf8ToAnsi(data_path))) {
      result.faults.push_back("the record file does not open after the run");
    } else {
      if (!f.Write(r.data(), nullptr) || !f.Delete(r.data()))
        result.faults.push_back("the record file refuses a change after the run: work error " +
                                std::to_string(TakeWorkError(kCheckTask)));
      f.Close();
    }
    TakeWorkError(kCheckTask);
    LockFile locks(&cache);
    // Record 1 is locked and unlocked under the name "probe" to show that no dead worker's lock
    // state blocks the lock file.
    if (!locks.Init(Utf8ToAnsi(lock_path)) || !locks.LockSatz(1, "probe") || !locks.UnLockSatz(1, "probe"))
      result.faults.push_back("the record lock file refuses a lock after the run: work error " +
                              std::to_string(TakeWorkError(kCheckTask)));
    TakeWorkError(kCheckTask);
  }
  if (MarkedDamaged(IndexOf(data_path)) || MarkedDamaged(lock_path))
    result.faults.push_back("a file is marked damaged after the run");

  // The flag set here follows no change, so the file is not a half-done change that the next
  // transaction could undo. The write must be refused, and the index bytes must stay as they were.
  if (o.damage) {
    // Damaged from outside: the flag set with no journal of any change.
    // Changes are refused (report 107); the repair rule is to reorganise.
    const std::string index = IndexOf(data_path);
    std::string bytes = ReadBytes(index);
    bytes[2041] = 1;
    WriteBytes(index, bytes);
    cIdxCache cache(kCheckTask);
    DataFile f(&cache, nullptr);
    if (f.Open(Utf8ToAnsi(data_path))) {
      std::string r = StressRecord(o.ids + 1, 1, 9);
      if (f.Write(r.data(), nullptr)) result.faults.push_back("a change of the index damaged from outside was not refused");
      f.Close();
    } else {
      result.faults.push_back("the damaged file does not open");
    }
    TakeWorkError(kCheckTask);
    if (ReadBytes(index) != bytes) result.faults.push_back("the refused change wrote into the damaged index");
    result.reorganised = Reorganise(data_path, o.folder + "/REORG", &result.faults);
    // From here on, the reorganised file stands in for the damaged one in every check.
    data_path = o.folder + "/REORG.DAT";
  }

  // The checker reads the index file's bytes itself, apart from the exports.
  IndexReport report = CheckIndexFile(IndexOf(data_path));
  if (!report.ok()) result.faults.push_back("index checker: " + report.Summary());

  // From here on through the exports, as a task of the harness. Its
  // registration also drops the user slot of a dead worker (no longer held)
  // and sets the counter of active applications right.
  const std::string users = o.folder + "/curusers.lok";
  // A task number unlike any the harness used so far. It is registered on the same lock file and
  // in the same mode as the workers.
  const int32_t task = kCheckTask + 1;
  IdxVorxSetDoMsgBoxLogSilent(1);
  int32_t rc = InitIdxForProcessExt(task, lock_path.c_str(), o.network ? 1 : 0, "check", "stresshost", "stress_harness");
  if (rc != idxResOk) {
    result.faults.push_back("the harness's registration answered " + std::to_string(rc));
    result.ok = false;
    return result;
  }
  Actual actual = ReadRecords(task, data_path);
  result.faults.insert(result.faults.end(), actual.faults.begin(), actual.faults.end());
  // The number of records is the number found through key 1.
  result.records = static_cast<int64_t>(actual.versions.size());

  // Every record: the state of its last committed change, or of a later
  // change a killed worker began (its commit may have happened before the
  // kill). A key change keeps the record's version and sets its key 2.
  struct State {
    bool present = false;
    int64_t version = 0;
    int64_t key_version = 0;
    bool operator==(const State&) const = default;
  };
  // X removes the record. K sets only key_version and keeps the version. Any other op makes the
  // record present with both the version and key_version set to the change's version.
  auto apply = [](State s, const Entry& e) {
    if (e.op == 'X') return State{};
    if (e.op == 'K') return State{s.present, s.version, e.version};
    return State{true, e.version, e.version};
  };
  std::set<int> ids;
  for (const auto& [id, changes] : logs.changes) ids.insert(id);
  for (const auto& [id, v] : actual.versions) ids.insert(id);
  std::multiset<std::pair<std::string, int>> want_key2;
  int faults_before = static_cast<int>(result.faults.size());
  for (int id : ids) {
    auto it = actual.versions.find(id);
    const bool there = it != actual.versions.end();
    // allowed[0] is the state after every committed change, applied in version order. Each change
    // a victim began later than the last commit adds one more allowed state on top of that. For
    // example, committed v3 and an unconfirmed K at v5 allow both key_version 3 and key_version 5
    // for version 3.
    std::vector<State> allowed(1);
    auto changes_it = logs.changes.find(id);
    if (changes_it != logs.changes.end()) {
      int64_t last = 0;
      for (const auto& [v, e] : changes_it->second)
        if (e.committed) {
          allowed[0] = apply(allowed[0], e);
          last = v;
        }
      for (const auto& [v, e] : changes_it->second)
        if (!e.committed && e.worker < victims && v > last) allowed.push_back(apply(allowed[0], e));
    }
    bool matched = false;
    for (const State& a : allowed)
      if (a.present == there && (!there || (a.version == it->second.first &&
                                            StressKey2(id, a.key_version) == it->second.second)))
        matched = true;
    // Mismatches are reported for at most 20 records, so one broken run does not flood the result.
    if (!matched && static_cast<int>(result.faults.size()) - faults_before < 20) {
      std::ostringstream why;
      why << "record " << id << ": "
          << (there ? "there in version " + std::to_string(it->second.first) + " key 2 " + it->second.second
                    : std::string("missing"))
          << ", committed: "
          << (allowed[0].present ? "version " + std::to_string(allowed[0].version) + " key 2 " +
                                       StressKey2(id, allowed[0].key_version)
                                 : std::string("none"));
      result.faults.push_back(why.str());
    }
    // The key 2 wanted for each record read by key 1. Comparing the multisets catches an entry
    // that only key 2 lacks or holds twice.
    if (there) want_key2.insert({it->second.second, id});
  }
  if (want_key2 != actual.key2)
    result.faults.push_back("key 2 gives " + std::to_string(actual.key2.size()) + " records, the records want " +
                            std::to_string(want_key2.size()) + " (or other ones)");
  if (actual.count != static_cast<int32_t>(actual.versions.size()))
    result.faults.push_back("IdxGetRecCount answers " + std::to_string(actual.count) + " for the " +
                            std::to_string(actual.versions.size()) + " records read");
  // The checker's first list is taken as key 1's entries, and its count must equal the records
  // read.
  if (report.ok() && report.records.size() >= 2 && report.records[0].size() != actual.versions.size())
    result.faults.push_back("the checker finds " + std::to_string(report.records[0].size()) + " entries of key 1");

  // Nothing of a dead worker is left: no user slot but the harness's, the
  // counter of active applications 1, and every record can be locked at once.
  if (FileSize(users) != kUserSlotSize)
    result.faults.push_back("curusers.lok holds " + std::to_string(FileSize(users) / kUserSlotSize) +
                            " user slots with only the harness registered");
  int32_t apps = GetAnzActiveApp(task);
  if (apps != 1) result.faults.push_back("GetAnzActiveApp answers " + std::to_string(apps) + " with only the harness registered");
  int32_t file = IdxOpen(task, (base + ".DAT").c_str());
  if (file > 0) {
    int held = 0;
    // Key 1 of each worker id with the rest of the record zero. A record that cannot be locked at
    // once still has a lock that some worker left behind.
    for (int id = 0; id < o.ids; ++id) {
      std::string b = StressKey1(id) + std::string(kStressRecLen - kStressKey1Length, '\0');
      if (IdxLockRec(task, file, b.data()) == idxResOk)
        IdxUnlockRec(task, file, b.data());
      else
        ++held;
    }
    if (held > 0) result.faults.push_back(std::to_string(held) + " records are still locked after the run");
    IdxClose(task, file);
  } else {
    result.faults.push_back("IdxOpen for the record locks answered " + std::to_string(file));
  }
  QuitIdxForProcess(task);
  // Quitting the only task must leave the users file empty.
  if (FileSize(users) != 0) result.faults.push_back("curusers.lok keeps user slots after the last task ended");
  {
    // The counter as the file holds it (no task is left to ask).
    std::ifstream in(o.folder + "/VORNIXS.APP", std::ios::binary);
    // The zeroed bytes stay when the file is missing or short, and then the count reads as 0.
    unsigned char c[4] = {};
    in.read(reinterpret_cast<char*>(c), 4);
    int32_t left = static_cast<int32_t>(c[0] | c[1] << 8 | c[2] << 16 | static_cast<uint32_t>(c[3]) << 24);
    if (left != 0) result.faults.push_back("VORNIXS.APP counts " + std::to_string(left) + " after the last task ended");
  }
  // The run is ok only when no check above added a fault.
  result.ok = result.faults.empty();
  return result;
}

}  // namespace enginetest
