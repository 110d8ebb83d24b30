// Several programs on one file: P processes of this machine open the same
// store of N records (100 bytes each) and call it at once for a fixed time,
// each call its own transaction, through the record engine in local mode,
// in network mode and SQLite side by side. Prints one table of calls per
// second (all processes together) with the ratios to one process and to
// SQLite.
//
// Usage: records_shared [--procs=1,2,4,8] [--mixes=read,90/10,50/50,insert]
//                       [--systems=engine-local,engine-network,sqlite]
//                       [--records=100000] [--seconds=3] [--dir=FOLDER]
//
// The mixes (each process draws its calls at random):
//   read     reads by main key of random records
//   90/10    90 % such reads, 10 % rewrites of a random record's payload
//   50/50    half reads, half rewrites
//   insert   inserts of records with distinct new keys
// A process rewrites only records whose number modulo P is its own, so the
// last acknowledged write of each record is known; every read checks that
// the record it got is whole (its payload is a function of its key and the
// version written into it). After its timed calls each process reads back
// every write (rewrite, insert) that was acknowledged to it; a write not
// found as written counts as lost and the figure is marked "!".
//
// SQLite: the records in a table keyed by the main key (WITHOUT ROWID) with
// an index on the secondary key, journal_mode=WAL, synchronous=OFF, a busy
// time-out of 10 s, every statement its own transaction (what one exported
// call of the engine is). The engine: each call an exported function
// (IdxRead, IdxRewrite, IdxWrite), one task per process.
//
// Each system's store is filled once (in bulk: 1000 inserts per transaction
// or exclusive hold) by a process of its own in a fresh folder; the runs of
// every mix and process count then use it in turn. The engine's processes
// share a platform root and an objects folder of the run's own.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/records/record_store.h"

namespace {

using recbench::kMainKeySize;
using recbench::Mix;
using recbench::kRecordSize;
using recbench::kSecondaryKeyOffset;
using recbench::kSecondaryKeySize;
using recbench::RecordStore;

// Where the version of a record lies in its payload (8 decimal digits).
constexpr size_t kVersionOffset = kSecondaryKeyOffset + kSecondaryKeySize;
constexpr size_t kPayloadOffset = kVersionOffset + 8;
// Inserted records of one run and process lie in a range of their own.
constexpr uint32_t kInsertRange = 1000000;

void MainKey(uint32_t id, uint8_t* key) {
  char text[24];
  std::snprintf(text, sizeof text, "K%015" PRIu32, id);
  std::memcpy(key, text, kMainKeySize);
}

// Record `id` in `version`: the secondary key stays, the payload changes.
void MakeRecord(uint32_t id, uint32_t version, uint8_t* record) {
  MainKey(id, record);
  char text[24];
  std::snprintf(text, sizeof text, "%08" PRIu64, Mix(id) % 100000000);
  std::memcpy(record + kSecondaryKeyOffset, text, kSecondaryKeySize);
  std::snprintf(text, sizeof text, "%08" PRIu32, version % 100000000);
  std::memcpy(record + kVersionOffset, text, 8);
  uint64_t h = Mix(uint64_t{id} << 32 | version);
  for (size_t i = kPayloadOffset; i < kRecordSize; ++i) {
    if (i % 8 == 0) h = Mix(h);
    record[i] = static_cast<uint8_t>('a' + (h >> (8 * (i % 8))) % 26);
  }
}

// Whether `record` is record `id` whole, in some version; that version.
bool WholeRecord(uint32_t id, const uint8_t* record, uint32_t* version) {
  char text[9] = {};
  std::memcpy(text, record + kVersionOffset, 8);
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (end != text + 8) return false;
  uint8_t expected[kRecordSize];
  MakeRecord(id, static_cast<uint32_t>(v), expected);
  *version = static_cast<uint32_t>(v);
  return std::memcmp(expected, record, kRecordSize) == 0;
}

std::unique_ptr<RecordStore> MakeStore(const std::string& system, bool bulk, std::string& why) {
  if (system == "engine-local") return recbench::MakeEngineStore(false, bulk, why);
  if (system == "engine-network") return recbench::MakeEngineStore(true, bulk, why);
  if (system == "sqlite") return recbench::MakeSqliteStore(bulk, why, /*keyed=*/true);
  why = "unknown system " + system;
  return nullptr;
}

struct Mixture {
  std::string name;
  int read_percent;  // the rest are rewrites, or inserts for "insert"
  bool insert;
};

const Mixture kMixtures[] = {{"read", 100, false}, {"90/10", 90, false}, {"50/50", 50, false}, {"insert", 0, true}};

struct Outcome {
  int64_t calls = 0;
  int64_t failures = 0;  // calls answered with an error, reads of a record not whole
  int64_t lost = 0;      // acknowledged writes not read back as written
  double seconds = 0;
  std::string error;
};

// ---- one process of a run ----

Outcome Work(const std::string& system, const std::string& folder, const Mixture& mix, uint32_t records, int procs,
             int me, uint32_t run, double seconds, int ready_fd, int go_fd) {
  Outcome out;
  std::string why;
  std::unique_ptr<RecordStore> store = MakeStore(system, false, why);
  char byte = 1;
  if (store == nullptr || !store->Attach(folder, why)) {
    out.error = why;
    (void)!::write(ready_fd, &byte, 1);
    return out;
  }
  (void)!::write(ready_fd, &byte, 1);
  (void)!::read(go_fd, &byte, 1);  // end of file: everybody starts
  uint64_t rng = Mix(uint64_t{run} << 16 | static_cast<uint64_t>(me));
  std::unordered_map<uint32_t, uint32_t> acknowledged;  // record -> version
  uint32_t next_insert = records + ((run % 48) * 64 + static_cast<uint32_t>(me)) * kInsertRange;
  uint8_t record[kRecordSize], key[kMainKeySize];
  const auto start = std::chrono::steady_clock::now();
  const auto stop = start + std::chrono::duration<double>(seconds);
  while (true) {
    if ((out.calls & 63) == 0 && std::chrono::steady_clock::now() >= stop) break;
    rng = Mix(rng);
    ++out.calls;
    if (mix.insert) {
      const uint32_t id = next_insert++;
      MakeRecord(id, 1, record);
      if (store->Insert(record)) acknowledged[id] = 1;
      else ++out.failures;
      continue;
    }
    if (static_cast<int>(rng % 100) < mix.read_percent) {
      const uint32_t id = static_cast<uint32_t>((rng >> 8) % records);
      MainKey(id, key);
      uint32_t version = 0;
      if (!store->Read(key, record) || !WholeRecord(id, record, &version)) ++out.failures;
      continue;
    }
    // A rewrite of one of this process's records, to a version of its own.
    uint32_t id = static_cast<uint32_t>((rng >> 8) % records);
    id -= id % static_cast<uint32_t>(procs);
    id += static_cast<uint32_t>(me);
    if (id >= records) continue;
    const uint32_t version = ((run % 90) << 20) + static_cast<uint32_t>(out.calls % (1 << 20)) + 2;
    MakeRecord(id, version, record);
    if (store->RewriteTail(record)) acknowledged[id] = version;
    else ++out.failures;
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Every acknowledged write read back (nobody else writes these records).
  for (const auto& [id, version] : acknowledged) {
    MainKey(id, key);
    uint32_t found = 0;
    if (!store->Read(key, record) || !WholeRecord(id, record, &found) || found != version) ++out.lost;
  }
  store->Close();
  return out;
}

// ---- the parent ----

std::string Serialize(const Outcome& o) {
  std::ostringstream s;
  s << o.calls << ' ' << o.failures << ' ' << o.lost << ' ' << o.seconds << '\n' << o.error;
  return s.str();
}

Outcome Deserialize(const std::string& text) {
  Outcome o;
  std::istringstream s(text);
  s >> o.calls >> o.failures >> o.lost >> o.seconds;
  s.ignore(1);
  std::getline(s, o.error, '\0');
  return o;
}

std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
  return text;
}

// Fills the system's store in a process of its own: empty when it worked.
std::string Fill(const std::string& system, const std::string& folder, uint32_t records) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string why;
    std::unique_ptr<RecordStore> store = MakeStore(system, true, why);
    if (store != nullptr && store->Open(folder, why)) {
      uint8_t record[kRecordSize];
      for (uint32_t base = 0; base < records && why.empty(); base += 1000) {
        store->BeginBatch(true);
        for (uint32_t id = base; id < std::min(records, base + 1000); ++id) {
          MakeRecord(id, 1, record);
          if (!store->Insert(record)) {
            why = "insert " + std::to_string(id) + " failed";
            break;
          }
        }
        store->EndBatch();
      }
      store->Close();
    }
    (void)!::write(fds[1], why.data(), why.size());
    std::_Exit(0);
  }
  ::close(fds[1]);
  std::string why = ReadAll(fds[0]);
  ::close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (why.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) why = "the fill ended abnormally";
  return why;
}

// P processes on the store at once; the sum of their figures.
Outcome RunAtOnce(const std::string& system, const std::string& folder, const Mixture& mix, uint32_t records,
                  int procs, uint32_t run, double seconds) {
  int ready[2], go[2];
  if (pipe(ready) != 0 || pipe(go) != 0) return Outcome{0, 0, 0, 0, "pipe"};
  std::vector<std::pair<pid_t, int>> children;
  std::fflush(nullptr);
  for (int me = 0; me < procs; ++me) {
    int answer[2];
    if (pipe(answer) != 0) break;
    const pid_t pid = fork();
    if (pid == 0) {
      ::close(answer[0]);
      ::close(ready[0]);
      ::close(go[1]);
      const Outcome o = Work(system, folder, mix, records, procs, me, run, seconds, ready[1], go[0]);
      const std::string text = Serialize(o);
      (void)!::write(answer[1], text.data(), text.size());
      std::_Exit(0);
    }
    ::close(answer[1]);
    children.emplace_back(pid, answer[0]);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char byte;
  for (size_t i = 0; i < children.size(); ++i) (void)!::read(ready[0], &byte, 1);
  ::close(go[1]);  // all start now
  ::close(ready[0]);
  Outcome total;
  for (auto& [pid, fd] : children) {
    const Outcome o = Deserialize(ReadAll(fd));
    ::close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    total.calls += o.calls;
    total.failures += o.failures;
    total.lost += o.lost;
    total.seconds = std::max(total.seconds, o.seconds);
    if (!o.error.empty() && total.error.empty()) total.error = o.error;
    if (o.error.empty() && o.seconds == 0 && total.error.empty()) total.error = "a process ended without an answer";
  }
  return total;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream s(text);
  std::string part;
  while (std::getline(s, part, ','))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string Figure(const Outcome& o) {
  if (!o.error.empty() || o.seconds <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f%s", static_cast<double>(o.calls) / o.seconds,
                o.failures + o.lost > 0 ? "!" : "");
  return text;
}

double Rate(const Outcome& o) { return o.error.empty() && o.seconds > 0 ? static_cast<double>(o.calls) / o.seconds : 0; }

std::string Ratio(double a, double b) {
  if (a <= 0 || b <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", a / b);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> procs = {1, 2, 4, 8};
  std::vector<std::string> mixes = {"read", "90/10", "50/50", "insert"};
  std::vector<std::string> systems = {"engine-local", "engine-network", "sqlite"};
  uint32_t records = 100000;
  double seconds = 3;
  std::string base;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--procs=", 0) == 0) {
      procs.clear();
      for (const auto& p : Split(a.substr(8))) procs.push_back(std::clamp(std::stoi(p), 1, 64));
    } else if (a.rfind("--mixes=", 0) == 0) {
      mixes = Split(a.substr(8));
    } else if (a.rfind("--systems=", 0) == 0) {
      systems = Split(a.substr(10));
    } else if (a.rfind("--records=", 0) == 0) {
      records = static_cast<uint32_t>(std::stoul(a.substr(10)));
    } else if (a.rfind("--seconds=", 0) == 0) {
      seconds = std::stod(a.substr(10));
    } else if (a.rfind("--dir=", 0) == 0) {
      base = a.substr(6);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--procs=1,2,4,8] [--mixes=read,90/10,50/50,insert] "
                   "[--systems=engine-local,engine-network,sqlite] [--records=N] [--seconds=S] [--dir=FOLDER]\n",
                   argv[0]);
      return 2;
    }
  }
  const bool own_base = base.empty();
  if (own_base) {
    char tmpl[] = "/tmp/qel-shared-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    base = tmpl;
  }
  // results[system][mix][procs]
  std::map<std::string, std::map<std::string, std::map<int, Outcome>>> results;
  std::map<std::string, std::string> refused;
  uint32_t run = 0;
  for (const std::string& system : systems) {
    const std::string folder = base + "/" + system;
    std::filesystem::create_directories(folder + "/root");
    // The engine's machine-wide names and objects of this system's processes.
    setenv("QEL_PLATFORM_ROOT", (folder + "/root").c_str(), 1);
    const std::string objects = folder + "/objects";
    std::filesystem::create_directories(objects);
    setenv("QEL_OBJECT_FOLDER", objects.c_str(), 1);
    std::fprintf(stderr, "records_shared: %s, filling %u records ...\n", system.c_str(), records);
    const std::string why = Fill(system, folder, records);
    if (!why.empty()) {
      refused[system] = why;
      continue;
    }
    for (const std::string& name : mixes) {
      const Mixture* mix = nullptr;
      for (const Mixture& m : kMixtures)
        if (m.name == name) mix = &m;
      if (mix == nullptr) continue;
      for (int p : procs) {
        std::fprintf(stderr, "records_shared: %s, %s, %d processes ...\n", system.c_str(), name.c_str(), p);
        results[system][name][p] = RunAtOnce(system, folder, *mix, records, p, ++run, seconds);
      }
    }
  }
  if (own_base) std::filesystem::remove_all(base);

  auto rate = [&](const std::string& system, const std::string& mix, int p) {
    auto s = results.find(system);
    if (s == results.end()) return 0.0;
    auto m = s->second.find(mix);
    if (m == s->second.end()) return 0.0;
    auto r = m->second.find(p);
    return r == m->second.end() ? 0.0 : Rate(r->second);
  };
  auto figure = [&](const std::string& system, const std::string& mix, int p) -> std::string {
    auto s = results.find(system);
    if (s == results.end()) return "-";
    auto m = s->second.find(mix);
    if (m == s->second.end()) return "-";
    auto r = m->second.find(p);
    return r == m->second.end() ? "-" : Figure(r->second);
  };
  std::printf("Calls per second of all processes together, %u records of %zu bytes, %.0f s a run.\n", records,
              kRecordSize, seconds);
  std::printf("%-7s %5s %12s %12s %12s %11s %11s %11s %12s %12s\n", "mix", "procs", "local", "network", "SQLite",
              "local/1", "network/1", "SQLite/1", "local/SQLite", "netw/SQLite");
  for (const std::string& mix : mixes) {
    for (int p : procs) {
      const double l = rate("engine-local", mix, p), n = rate("engine-network", mix, p), q = rate("sqlite", mix, p);
      std::printf("%-7s %5d %12s %12s %12s %11s %11s %11s %12s %12s\n", mix.c_str(), p,
                  figure("engine-local", mix, p).c_str(), figure("engine-network", mix, p).c_str(),
                  figure("sqlite", mix, p).c_str(), Ratio(l, rate("engine-local", mix, 1)).c_str(),
                  Ratio(n, rate("engine-network", mix, 1)).c_str(), Ratio(q, rate("sqlite", mix, 1)).c_str(),
                  Ratio(l, q).c_str(), Ratio(n, q).c_str());
    }
  }
  std::printf(
      "local/1, network/1, SQLite/1: the figure against the same system with one process; local/SQLite,\n"
      "netw/SQLite: the engine against SQLite (above 1: the engine is faster). Every call its own transaction.\n"
      "!: calls failed, a read found a record not whole, or an acknowledged write was not read back.\n");
  int64_t lost = 0, failures = 0;
  for (const auto& [system, by_mix] : results)
    for (const auto& [mix, by_p] : by_mix)
      for (const auto& [p, o] : by_p) {
        lost += o.lost;
        failures += o.failures;
        if (!o.error.empty()) std::printf("%s, %s, %d processes: %s\n", system.c_str(), mix.c_str(), p, o.error.c_str());
      }
  for (const auto& [system, why] : refused) std::printf("%s: not run (%s)\n", system.c_str(), why.c_str());
  std::printf("Acknowledged writes not read back: %" PRId64 "; failed calls or reads not whole: %" PRId64 ".\n", lost,
              failures);
  return lost > 0 ? 1 : 0;
}
