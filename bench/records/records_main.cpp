// The record benchmark: one workload of keyed records run through the record
// engine (through its exported functions), SQLite and LMDB in one program
// run, printed as one table of operations per second with the ratios that
// compare like with like, and the bytes on disk.
//
// Usage: records_compare [--sizes=10000,100000,1000000] [--budget=SECONDS]
//                        [--systems=engine-local,engine-network,sqlite-single,
//                                   engine-hold,sqlite,lmdb]
//                        [--dir=FOLDER] [--engine=exports|classes]
//        records_compare --dup-chains [--sizes=...] [--budget=SECONDS]
//        records_compare --keyed [--sizes=...] [--budget=SECONDS]
//                        [--systems=engine-local,engine-network,sqlite-single]
//
// The systems:
//   engine-local     every exported call its own transaction, local mode
//   engine-network   the same in network mode
//   sqlite-single    SQLite, every statement its own transaction
//   engine-hold      the engine's bulk modes, local mode: each batch of 1000
//                    calls inside the exclusive hold (IdxDangerLockFileExclusiv),
//                    the scan inside boost mode (IdxBoostStart/IdxBoostEnd)
//   sqlite, lmdb     1000 operations per transaction
// The per-call engine rows are compared with sqlite-single, the bulk rows
// with sqlite and lmdb.
//
// The workload, for each number of records N (records of kRecordSize bytes,
// a 16-byte unique main key of zero-padded decimal digits, an 8-byte
// secondary key with about four records per value):
//   fill sequential   N inserts in key order into an empty store
//   fill random       N inserts in random order into another empty store;
//                     the later operations run on this one
//   read random       M reads by main key of random records (content checked)
//   read sequential   one read of every record in main-key order (ops = records)
//   rewrite random    M rewrites of random records (new payload and secondary key)
//   count range       C counts of the records in a range of 100 main keys
//   delete random     M deletes of random records
// with M = min(N, 100000) and C = min(N / 100, 1000), in batches of 1000.
// Each operation of a system stops when it has run longer than the budget
// (default 40 s); its figure is then over what was done and marked with "*".
//
// --keyed runs the point workload of keyed calls, each its own transaction
// (every engine call, every SQLite statement), for each number of records N:
// records of kRecordSize bytes, the main key "K" and 15 digits, the
// secondary key 8 digits with few repeats (values below 8 N: about one
// record in eight shares its value);
//   insert random     N inserts in random order into an empty store
//   read random       M reads by main key of random records (content checked)
//   rewrite tail      M rewrites of random records whose payload alone
//                     changes (SQLite: UPDATE of the payload column)
//   delete random     M deletes of distinct random records
// with M = min(N, 100000). SQLite keeps the records in a table keyed by the
// main key (WITHOUT ROWID) with an index on the secondary key. The table
// gives the engine's ratios to SQLite and the goals: local at least 1.3,
// network at least 0.7.
//
// --dup-chains runs the engine in local mode on files whose key 2 repeats
// (duplicate chains): N inserts in random main-key order (new records go to
// the end of the data file) and min(N / 10, 10000) deletes of distinct
// records, in random order, and on a file of its own every tenth record in
// the order of key 2 (a chain from its front), with key 2 distinct for
// every record, ten values and one value; the table gives each layout's
// figures and its ratios to the distinct one.
//
// Each system runs in a process of its own (the engine fixes its mode per
// process), on a fresh folder that is removed afterwards. The engine runs
// through its exported functions, loaded from its library; without that
// library (or with --engine=classes) through its C++ classes, and the table
// says so.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench/records/record_store.h"
#include "platform/ipc/named_object.h"
#include "platform/root.h"

namespace recbench {
namespace {

constexpr int kBatch = 1000;
constexpr int kRangeWidth = 100;

// ---- records ----

void MainKey(uint32_t id, uint8_t* key) {
  char text[24];
  std::snprintf(text, sizeof text, "%016" PRIu32, id);
  std::memcpy(key, text, kMainKeySize);
}

// The values of key 2: about four records per value (the workload), or the
// duplicate-chain layouts: each record its own value, or that many values.
constexpr uint32_t kKey2Workload = 0;
constexpr uint32_t kKey2Distinct = UINT32_MAX;

// Record `id` in its `version` (0 when written, 1 after a rewrite).
void MakeRecord(uint32_t id, uint32_t version, uint32_t records, uint8_t* record, uint32_t key2 = kKey2Workload) {
  MainKey(id, record);
  uint64_t h = Mix(uint64_t{id} << 8 | version);
  uint32_t values = key2 == kKey2Workload ? std::clamp<uint32_t>(records / 4, 1, 99999999) : key2;
  char text[24];
  std::snprintf(text, sizeof text, "%08" PRIu32, key2 == kKey2Distinct ? id : static_cast<uint32_t>(h % values));
  std::memcpy(record + kSecondaryKeyOffset, text, kSecondaryKeySize);
  for (size_t i = kSecondaryKeyOffset + kSecondaryKeySize; i < kRecordSize; ++i) {
    if (i % 8 == 0) h = Mix(h);
    record[i] = static_cast<uint8_t>('a' + (h >> (8 * (i % 8))) % 26);
  }
}

// The keyed workload's records: the main key "K" and 15 digits, the
// secondary key 8 digits below 8 N (few repeats), the payload after them;
// `version` changes only the payload.
void KeyedMainKey(uint32_t id, uint8_t* key) {
  char text[24];
  std::snprintf(text, sizeof text, "K%015" PRIu32, id);
  std::memcpy(key, text, kMainKeySize);
}

void MakeKeyedRecord(uint32_t id, uint32_t version, uint32_t records, uint8_t* record) {
  KeyedMainKey(id, record);
  const uint64_t values = std::clamp<uint64_t>(uint64_t{records} * 8, 1, 100000000);
  char text[24];
  std::snprintf(text, sizeof text, "%08" PRIu64, Mix(id) % values);
  std::memcpy(record + kSecondaryKeyOffset, text, kSecondaryKeySize);
  uint64_t h = Mix(uint64_t{id} << 8 | version | 0x5A000000ULL);
  for (size_t i = kSecondaryKeyOffset + kSecondaryKeySize; i < kRecordSize; ++i) {
    if (i % 8 == 0) h = Mix(h);
    record[i] = static_cast<uint8_t>('a' + (h >> (8 * (i % 8))) % 26);
  }
}

// ---- one run ----

struct PhaseResult {
  std::string name;
  int64_t ops = 0;
  double seconds = 0;
  int64_t failures = 0;
  bool partial = false;
  bool unavailable = false;  // the system cannot do it (it raised)
  double PerSecond() const { return seconds > 0 ? static_cast<double>(ops) / seconds : 0; }
};

struct RunResult {
  bool ok = false;
  std::string error;
  std::vector<PhaseResult> phases;
  int64_t bytes_after_fill = 0;
  int64_t peak_kib = 0;  // the run's peak resident memory
  std::string note;  // how the system ran (the engine: exports or classes)
};

using Clock = std::chrono::steady_clock;

int64_t FolderBytes(const std::string& folder) {
  int64_t total = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) {
    struct stat st {};
    if (::stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += st.st_size;
  }
  return total;
}

class Runner {
 public:
  Runner(std::string system, uint32_t records, double budget, std::string folder)
      : system_(std::move(system)), n_(records), budget_(budget), folder_(std::move(folder)) {}

  RunResult Run() {
    RunResult out;
    std::mt19937_64 random(0x5EED0000 + n_);
    uint32_t m = std::min<uint32_t>(n_, 100000);
    uint32_t c = std::min<uint32_t>(n_ / 100, 1000);

    // fill sequential, on a store of its own
    {
      auto store = Make(out.error);
      std::string dir = folder_ + "/seq";
      if (!store || !OpenIn(*store, dir, out.error)) return out;
      std::vector<uint32_t> order(n_);
      for (uint32_t i = 0; i < n_; ++i) order[i] = i;
      out.phases.push_back(Fill(*store, "fill sequential", order, nullptr));
      store->Close();
      std::filesystem::remove_all(dir);
    }

    auto store = Make(out.error);
    std::string dir = folder_ + "/rnd";
    if (!store || !OpenIn(*store, dir, out.error)) return out;
    // The records that exist from here on, and their versions.
    std::vector<uint32_t> present = FillInRandomOrder(*store, "fill random", random, dir, out);
    std::vector<uint8_t> version(n_, 0);
    std::vector<bool> exists(n_, false);
    for (uint32_t id : present) exists[id] = true;

    // read random
    {
      std::vector<uint32_t> picks = Picks(present, m, random, false);
      uint8_t key[kMainKeySize], got[kRecordSize], want[kRecordSize];
      out.phases.push_back(Timed("read random", false, picks.size(), [&](size_t i, PhaseResult& r) {
        MainKey(picks[i], key);
        MakeRecord(picks[i], version[picks[i]], n_, want);
        if (!store->Read(key, got) || std::memcmp(got, want, kRecordSize) != 0) ++r.failures;
      }));
    }

    // read sequential: one walk, its records are the operations
    {
      PhaseResult r;
      r.name = "read sequential";
      auto start = Clock::now();
      int64_t count = -1;
      try {
        count = store->ReadAllInKeyOrder();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "records: %s, read sequential: %s\n", system_.c_str(), e.what());
        r.unavailable = true;
      }
      r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      r.ops = std::max<int64_t>(count, 0);
      if (count != static_cast<int64_t>(present.size())) r.failures = 1;
      out.phases.push_back(r);
    }

    // rewrite random
    {
      std::vector<uint32_t> picks = Picks(present, m, random, false);
      uint8_t record[kRecordSize];
      out.phases.push_back(Timed("rewrite random", true, picks.size(), [&](size_t i, PhaseResult& r) {
        uint32_t id = picks[i];
        MakeRecord(id, 1, n_, record);
        if (store->Rewrite(record))
          version[id] = 1;
        else
          ++r.failures;
      }));
    }

    // count range (every key of the range exists before the deletes)
    {
      std::vector<uint32_t> starts(c);
      uint32_t last_start = n_ > kRangeWidth ? n_ - kRangeWidth : 0;
      for (auto& s : starts) s = static_cast<uint32_t>(random() % (last_start + 1));
      uint8_t low[kMainKeySize], high[kMainKeySize];
      out.phases.push_back(Timed("count range", false, starts.size(), [&](size_t i, PhaseResult& r) {
        uint32_t hi = std::min<uint32_t>(starts[i] + kRangeWidth - 1, n_ - 1);
        MainKey(starts[i], low);
        MainKey(hi, high);
        int64_t want = 0;
        for (uint32_t id = starts[i]; id <= hi; ++id) want += exists[id] ? 1 : 0;
        if (store->CountRange(low, high) != want) ++r.failures;
      }));
    }

    // delete random (distinct records)
    {
      std::vector<uint32_t> picks = Picks(present, m, random, true);
      uint8_t key[kMainKeySize];
      out.phases.push_back(Timed("delete random", true, picks.size(), [&](size_t i, PhaseResult& r) {
        MainKey(picks[i], key);
        if (store->Delete(key))
          exists[picks[i]] = false;
        else
          ++r.failures;
      }));
    }

    store->Close();
    std::filesystem::remove_all(dir);
    out.ok = true;
    out.note = note_;
    return out;
  }

  // The keyed workload: inserts in random order, then random reads,
  // rewrites of the payload and deletes, each a call of its own.
  RunResult RunKeyed() {
    RunResult out;
    std::mt19937_64 random(0x5EED0000 + n_);
    const uint32_t m = std::min<uint32_t>(n_, 100000);
    auto store = Make(out.error);
    std::string dir = folder_ + "/keyed";
    if (!store || !OpenIn(*store, dir, out.error)) return out;
    current_ = store.get();
    std::vector<uint32_t> order(n_);
    for (uint32_t i = 0; i < n_; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    uint8_t record[kRecordSize], got[kRecordSize], key[kMainKeySize];
    PhaseResult fill = Timed("insert random", true, order.size(), [&](size_t i, PhaseResult& r) {
      MakeKeyedRecord(order[i], 0, n_, record);
      if (!store->Insert(record)) ++r.failures;
    });
    out.phases.push_back(fill);
    out.bytes_after_fill = FolderBytes(dir);
    order.resize(static_cast<size_t>(fill.ops));
    std::vector<uint8_t> version(n_, 0);

    std::vector<uint32_t> picks = Picks(order, m, random, false);
    out.phases.push_back(Timed("read random", false, picks.size(), [&](size_t i, PhaseResult& r) {
      KeyedMainKey(picks[i], key);
      MakeKeyedRecord(picks[i], version[picks[i]], n_, record);
      if (!store->Read(key, got) || std::memcmp(got, record, kRecordSize) != 0) ++r.failures;
    }));

    picks = Picks(order, m, random, false);
    out.phases.push_back(Timed("rewrite tail", true, picks.size(), [&](size_t i, PhaseResult& r) {
      const uint32_t id = picks[i];
      MakeKeyedRecord(id, version[id] + 1u, n_, record);
      if (store->RewriteTail(record)) ++version[id];
      else ++r.failures;
    }));

    picks = Picks(order, m, random, true);
    out.phases.push_back(Timed("delete random", true, picks.size(), [&](size_t i, PhaseResult& r) {
      KeyedMainKey(picks[i], key);
      if (!store->Delete(key)) ++r.failures;
    }));
    store->Close();
    std::filesystem::remove_all(dir);
    out.ok = true;
    out.note = note_;
    return out;
  }

  // The duplicate-chain run: inserts, then deletes in random order or of
  // every tenth record in ascending order of key 2, key 2 laid out by key2_.
  RunResult RunDupChains(bool ascending) {
    RunResult out;
    std::mt19937_64 random(0x5EED0000 + n_);
    auto store = Make(out.error);
    std::string dir = folder_ + "/dup";
    if (!store || !OpenIn(*store, dir, out.error)) return out;
    std::vector<uint32_t> present = FillInRandomOrder(*store, "insert", random, dir, out);
    const uint32_t count = std::min<uint32_t>(n_ / 10, 10000);
    std::vector<uint32_t> picks =
        ascending ? EveryTenthInKey2Order(present, count) : Picks(present, count, random, true);
    uint8_t key[kMainKeySize];
    const char* name = ascending ? "delete ascending" : "delete";
    out.phases.push_back(Timed(name, true, picks.size(), [&](size_t i, PhaseResult& r) {
      MainKey(picks[i], key);
      if (!store->Delete(key)) ++r.failures;
    }));
    store->Close();
    std::filesystem::remove_all(dir);
    out.ok = true;
    out.note = note_;
    return out;
  }

 private:
  std::unique_ptr<RecordStore> Make(std::string& why) {
    if (system_ == "sqlite") return MakeSqliteStore(true, why);
    if (system_ == "sqlite-single") return MakeSqliteStore(false, why, keyed_);
    if (system_ == "lmdb") return MakeLmdbStore(why);
    if (system_ == "engine-local" || system_ == "engine-network" || system_ == "engine-hold") {
      const bool network = system_ == "engine-network";
      const bool bulk = system_ == "engine-hold";
      // The exports when the engine's library is there, else (or when asked
      // with --engine=classes) the engine's C++ classes.
      if (!engine_classes_) {
        auto store = MakeEngineStore(network, bulk, engine_why_);
        if (store) {
          note_ = "exported functions";
          return store;
        }
      }
      note_ = engine_classes_ ? "C++ classes (asked for)" : "C++ classes: " + engine_why_;
      return MakeEngineClassesStore(network, bulk);
    }
    why = "unknown system " + system_;
    return nullptr;
  }

  static bool OpenIn(RecordStore& store, const std::string& dir, std::string& error) {
    std::filesystem::create_directories(dir);
    return store.Open(dir, error);
  }

  // `count` picks from the present records: with repeats, or distinct.
  static std::vector<uint32_t> Picks(const std::vector<uint32_t>& present, uint32_t count, std::mt19937_64& random,
                                     bool distinct) {
    std::vector<uint32_t> out;
    if (present.empty()) return out;
    if (distinct) {
      out = present;
      std::shuffle(out.begin(), out.end(), random);
      out.resize(std::min<size_t>(count, out.size()));
      return out;
    }
    out.resize(count);
    for (auto& id : out) id = present[random() % present.size()];
    return out;
  }

  // Every tenth record in the order of key 2 (by value, and within a value
  // by record position: the records were inserted in the order of
  // `present`, each at the end of the data file), at most `count`: with
  // repeated values the first deletes take a chain's first positions, the
  // longest shifts.
  std::vector<uint32_t> EveryTenthInKey2Order(const std::vector<uint32_t>& present, uint32_t count) const {
    std::vector<std::pair<std::string, uint32_t>> order;  // (key 2, insertion index)
    order.reserve(present.size());
    uint8_t record[kRecordSize];
    for (uint32_t i = 0; i < present.size(); ++i) {
      MakeRecord(present[i], 0, n_, record, key2_);
      order.emplace_back(std::string(reinterpret_cast<const char*>(record + kSecondaryKeyOffset), kSecondaryKeySize),
                         i);
    }
    std::sort(order.begin(), order.end());
    std::vector<uint32_t> out;
    for (size_t i = 0; i < order.size() && out.size() < count; i += 10) out.push_back(present[order[i].second]);
    return out;
  }

  // Runs `count` operations in batches, stopping after the budget.
  template <typename Op>
  PhaseResult Timed(const char* name, bool write, size_t count, Op op) {
    PhaseResult r;
    r.name = name;
    auto start = Clock::now();
    size_t i = 0;
    RecordStore& store = *current_;
    while (i < count) {
      size_t end = std::min(count, i + kBatch);
      store.BeginBatch(write);
      try {
        for (; i < end; ++i) op(i, r);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "records: %s, %s: %s\n", system_.c_str(), name, e.what());
        r.unavailable = true;
        store.EndBatch();
        break;
      }
      store.EndBatch();
      if (i < count && std::chrono::duration<double>(Clock::now() - start).count() > budget_) {
        r.partial = true;
        break;
      }
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.ops = static_cast<int64_t>(i);
    return r;
  }

  // The N records inserted in random main-key order into the store in
  // `dir` (its bytes noted afterwards); answers the ids inserted (those the
  // budget left).
  std::vector<uint32_t> FillInRandomOrder(RecordStore& store, const char* name, std::mt19937_64& random,
                                          const std::string& dir, RunResult& out) {
    std::vector<uint32_t> order(n_);
    for (uint32_t i = 0; i < n_; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    size_t filled = 0;
    out.phases.push_back(Fill(store, name, order, &filled));
    out.bytes_after_fill = FolderBytes(dir);
    order.resize(filled);
    return order;
  }

  PhaseResult Fill(RecordStore& store, const char* name, const std::vector<uint32_t>& order, size_t* filled) {
    current_ = &store;
    uint8_t record[kRecordSize];
    PhaseResult r = Timed(name, true, order.size(), [&](size_t i, PhaseResult& p) {
      MakeRecord(order[i], 0, n_, record, key2_);
      if (!store.Insert(record)) ++p.failures;
    });
    if (filled) *filled = static_cast<size_t>(r.ops);
    return r;
  }

  std::string system_;
  uint32_t n_;

 public:
  bool engine_classes_ = false;  // --engine=classes
  uint32_t key2_ = kKey2Workload;  // the values of key 2 (--dup-chains)
  bool keyed_ = false;             // the keyed workload (--keyed)
  std::string engine_why_;       // why the exports could not be used
  std::string note_;             // how the engine ran

 private:
  double budget_;
  std::string folder_;
  // The store the timed operations use: the one filled last.
  RecordStore* current_ = nullptr;
};

// ---- the child process of one run, and its answer over a pipe ----

// Removes the machine-wide objects (the engine's lock table and mutex) of
// the run's own platform root and of the lock files in the run's folder.
void RemoveMachineObjects(const std::string& folder) {
  std::vector<std::string> spaces = {platform::MachineNamespace()};
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
    platform::MachineObjectScope scope;
    if (entry.is_regular_file(ec) && platform::SharedFileObjectScope(entry.path().string(), &scope))
      spaces.push_back(scope.name_space);
  }
  for (const auto& entry : std::filesystem::directory_iterator(platform::MachineObjectFolder(), ec))
    for (const std::string& space : spaces)
      if (!space.empty() && entry.path().filename().string().rfind(space + "_", 0) == 0)
        std::filesystem::remove(entry.path(), ec);
}

// A fresh objects folder for a run: under /dev/shm (a memory file system, as
// /run is on an installation) when it exists, else in the run's folder.
std::string MakeObjectFolder(const std::string& folder) {
  std::string name = "/dev/shm/qel-bench-objects-XXXXXX";
  if (std::filesystem::is_directory("/dev/shm") && mkdtemp(name.data()) != nullptr) return name;
  std::filesystem::create_directories(folder + "/objects");
  return folder + "/objects";
}

std::string Serialize(const RunResult& r) {
  std::ostringstream out;
  out << (r.ok ? 1 : 0) << '\n' << r.bytes_after_fill << '\n' << r.peak_kib << '\n' << r.phases.size() << '\n';
  for (const auto& p : r.phases)
    out << p.name << '\t' << p.ops << '\t' << p.seconds << '\t' << p.failures << '\t'
        << (p.unavailable ? 2 : p.partial ? 1 : 0) << '\n';
  out << r.note << '\n' << r.error;
  return out.str();
}

RunResult Deserialize(const std::string& text) {
  RunResult r;
  std::istringstream in(text);
  int ok = 0;
  size_t phases = 0;
  in >> ok >> r.bytes_after_fill >> r.peak_kib >> phases;
  in.ignore(1);
  for (size_t i = 0; i < phases; ++i) {
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line);
    PhaseResult p;
    std::getline(fields, p.name, '\t');
    int partial = 0;
    fields >> p.ops >> p.seconds >> p.failures >> partial;
    p.partial = partial == 1;
    p.unavailable = partial == 2;
    r.phases.push_back(p);
  }
  std::getline(in, r.note);
  std::getline(in, r.error, '\0');
  r.ok = ok != 0;
  return r;
}

RunResult RunInChild(const std::string& system, uint32_t records, double budget, const std::string& base,
                     bool engine_classes, uint32_t key2 = kKey2Workload, bool ascending = false,
                     bool keyed = false) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string folder = base + "/" + system + "-" + std::to_string(records);
    std::filesystem::create_directories(folder);
    // The engine's machine-wide names and registry live under a root of the run.
    setenv("QEL_PLATFORM_ROOT", (folder + "/root").c_str(), 1);
    std::filesystem::create_directories(folder + "/root");
    // Its machine-wide objects in an objects folder of the run's own on a
    // memory file system, as on an installation (/run/qelmont).
    const std::string objects = MakeObjectFolder(folder);
    setenv("QEL_OBJECT_FOLDER", objects.c_str(), 1);
    Runner runner(system, records, budget, folder);
    runner.engine_classes_ = engine_classes;
    runner.key2_ = key2;
    runner.keyed_ = keyed;
    RunResult r = keyed ? runner.RunKeyed() : key2 == kKey2Workload ? runner.Run() : runner.RunDupChains(ascending);
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0) r.peak_kib = usage.ru_maxrss;
    RemoveMachineObjects(folder);
    std::error_code ec;
    std::filesystem::remove_all(objects, ec);
    std::string text = Serialize(r);
    size_t done = 0;
    while (done < text.size()) {
      ssize_t w = ::write(fds[1], text.data() + done, text.size() - done);
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
    ::close(fds[1]);
    std::_Exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = ::read(fds[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
  ::close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::filesystem::remove_all(base + "/" + system + "-" + std::to_string(records));
  if (text.empty()) {
    RunResult r;
    r.error = "the run ended without an answer (status " + std::to_string(status) + ")";
    return r;
  }
  return Deserialize(text);
}

// ---- the table ----

std::string Thousands(int64_t v) {
  std::string digits = std::to_string(v < 0 ? -v : v), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return (v < 0 ? "-" : "") + out;
}

std::string Cell(const RunResult* r, size_t phase) {
  if (!r || !r->ok || phase >= r->phases.size()) return "n/a";
  const PhaseResult& p = r->phases[phase];
  if (p.unavailable) return "n/a";
  std::string s = Thousands(static_cast<int64_t>(p.PerSecond() + 0.5));
  if (p.failures > 0) s += "!";
  if (p.partial) s += "*";
  return s;
}

std::string Ratio(const RunResult* a, const RunResult* b, size_t phase) {
  if (!a || !b || !a->ok || !b->ok || phase >= a->phases.size() || phase >= b->phases.size()) return "-";
  double x = a->phases[phase].PerSecond(), y = b->phases[phase].PerSecond();
  if (x <= 0 || y <= 0 || a->phases[phase].unavailable || b->phases[phase].unavailable) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", x / y);
  return text;
}

std::string BytesRatio(const RunResult* a, const RunResult* b) {
  if (!a || !b || !a->ok || !b->ok || a->bytes_after_fill <= 0 || b->bytes_after_fill <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(a->bytes_after_fill) / b->bytes_after_fill);
  return text;
}

const char* const kSystems[] = {"engine-local", "engine-network", "sqlite-single", "engine-hold", "sqlite", "lmdb"};
const char* const kHeads[] = {"engine local", "engine network", "SQLite 1/tx", "engine hold", "SQLite batched", "LMDB"};

using Results = std::map<std::pair<std::string, uint32_t>, RunResult>;

const RunResult* Find(const Results& results, const char* system, uint32_t n) {
  auto it = results.find({system, n});
  return it == results.end() ? nullptr : &it->second;
}

// The index of the operation of that name in a run, or SIZE_MAX.
size_t PhaseIndex(const RunResult* r, const std::string& name) {
  if (!r || !r->ok) return SIZE_MAX;
  for (size_t i = 0; i < r->phases.size(); ++i)
    if (r->phases[i].name == name) return i;
  return SIZE_MAX;
}

// The ratio of operation `a_phase` of run a to operation `b_phase` of run b.
std::string PhaseRatio(const RunResult* a, const std::string& a_phase, const RunResult* b,
                       const std::string& b_phase) {
  size_t i = PhaseIndex(a, a_phase), j = PhaseIndex(b, b_phase);
  if (i == SIZE_MAX || j == SIZE_MAX) return "-";
  const PhaseResult& x = a->phases[i];
  const PhaseResult& y = b->phases[j];
  if (x.PerSecond() <= 0 || y.PerSecond() <= 0 || x.unavailable || y.unavailable) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", x.PerSecond() / y.PerSecond());
  return text;
}

// The goals of the engine's speed, checked in every run: each line names the
// operation, the pair compared, the ratio and the goal.
void PrintGoals(uint32_t n, const Results& results) {
  const RunResult* local = Find(results, "engine-local", n);
  const RunResult* net = Find(results, "engine-network", n);
  const RunResult* single = Find(results, "sqlite-single", n);
  const RunResult* hold = Find(results, "engine-hold", n);
  const RunResult* batched = Find(results, "sqlite", n);
  struct Goal {
    const char* what;
    const RunResult* a;
    const char* a_phase;
    const RunResult* b;
    const char* b_phase;
    double goal;
  };
  const Goal goals[] = {
      {"local / SQLite 1/tx", local, "read random", single, "read random", 1.0},
      {"local / SQLite 1/tx", local, "fill random", single, "fill random", 1.0},
      {"local / SQLite 1/tx", local, "rewrite random", single, "rewrite random", 1.0},
      {"local / SQLite 1/tx", local, "delete random", single, "delete random", 1.0},
      {"network / SQLite 1/tx", net, "read random", single, "read random", 0.7},
      {"network / SQLite 1/tx", net, "fill random", single, "fill random", 0.7},
      {"network / SQLite 1/tx", net, "rewrite random", single, "rewrite random", 0.7},
      {"network / SQLite 1/tx", net, "delete random", single, "delete random", 0.7},
      {"local read-next / SQLite 1/tx point read", local, "read sequential", single, "read random", 1.0},
      {"hold / SQLite batched", hold, "fill random", batched, "fill random", 0.5},
      {"hold / SQLite batched", hold, "rewrite random", batched, "rewrite random", 0.5},
      {"hold / SQLite batched", hold, "delete random", batched, "delete random", 0.5},
      {"boost scan / SQLite scan", hold, "read sequential", batched, "read sequential", 0.2},
  };
  std::printf("\nGoals at %s records (ratio, goal; \"-\" where a system did not run):\n", Thousands(n).c_str());
  for (const Goal& g : goals) {
    std::string ratio = PhaseRatio(g.a, g.a_phase, g.b, g.b_phase);
    const char* mark = "";
    if (ratio != "-") mark = std::stod(ratio) >= g.goal ? "  met" : "  NOT MET";
    std::printf("  %-42s %-16s %6s  >= %.1f%s\n", g.what, g.a_phase, ratio.c_str(), g.goal, mark);
  }
}

void PrintTable(const std::vector<uint32_t>& sizes, const Results& results, const std::vector<std::string>& systems,
                double budget) {
  std::printf("Operations per second (higher is better); ratios above 1: the engine is faster.\n");
  std::printf("Per call: engine local and network against SQLite with one statement per transaction (1/tx).\n");
  std::printf("Bulk: the engine's exclusive hold (batches of 1000 calls) and boost scan against SQLite and LMDB\n"
              "with 1000 operations per transaction.\n");
  std::printf("%-10s %-16s", "records", "operation");
  for (const char* h : kHeads) std::printf(" %14s", h);
  std::printf(" %12s %14s %12s %10s\n", "local/1tx", "network/1tx", "hold/SQLite", "hold/LMDB");
  for (uint32_t n : sizes) {
    const RunResult* row[6];
    for (int k = 0; k < 6; ++k) row[k] = Find(results, kSystems[k], n);
    const RunResult *local = row[0], *net = row[1], *single = row[2], *hold = row[3], *batched = row[4],
                    *lmdb = row[5];
    size_t phases = 0;
    std::vector<std::string> names;
    for (const RunResult* r : row)
      if (r && r->ok && r->phases.size() > phases) {
        phases = r->phases.size();
        names.clear();
        for (const auto& p : r->phases) names.push_back(p.name);
      }
    for (size_t i = 0; i < phases; ++i) {
      std::printf("%-10s %-16s", Thousands(n).c_str(), names[i].c_str());
      for (const RunResult* r : row) std::printf(" %14s", Cell(r, i).c_str());
      std::printf(" %12s %14s %12s %10s\n", Ratio(local, single, i).c_str(), Ratio(net, single, i).c_str(),
                  Ratio(hold, batched, i).c_str(), Ratio(hold, lmdb, i).c_str());
    }
    std::printf("%-10s %-16s", Thousands(n).c_str(), "bytes on disk");
    for (const RunResult* r : row) std::printf(" %14s", r && r->ok ? Thousands(r->bytes_after_fill).c_str() : "n/a");
    std::printf(" %12s %14s %12s %10s\n", BytesRatio(local, single).c_str(), BytesRatio(net, single).c_str(),
                BytesRatio(hold, batched).c_str(), BytesRatio(hold, lmdb).c_str());
  }
  for (uint32_t n : sizes) PrintGoals(n, results);
  std::printf(
      "\nbytes on disk: all files of the store after \"fill random\" (ratio = engine bytes / other bytes).\n"
      "read random, rewrite random, delete random: min(N, 100,000) operations; count range: min(N/100, 1,000)\n"
      "counts of 100 keys; read sequential: operations = records read (engine hold: inside boost mode, with\n"
      "IdxBoostStart's count of the whole range). SQLite 1/tx: every statement its own transaction; SQLite\n"
      "batched and LMDB: 1000 operations per transaction; engine local and network: one transaction per call;\n"
      "engine hold: 1000 calls per exclusive hold. Durability alike: changes reach the operating system at each\n"
      "commit, none is forced to the disk (SQLite journal_mode=WAL, synchronous=OFF; LMDB MDB_NOSYNC; the\n"
      "engine writes through at the end of each call or hold). The engine's machine-wide objects lie in an\n"
      "objects folder, as on an installation.\n"
      "!: the system reported failures or wrong results in that operation; *: stopped after the budget of %.0f s.\n",
      budget);
  std::set<std::string> notes;
  for (const auto& [key, r] : results)
    if (r.ok && key.first.rfind("engine", 0) == 0 && !r.note.empty()) notes.insert(r.note);
  for (const auto& note : notes) std::printf("The engine ran through its %s.\n", note.c_str());
  for (const auto& system : systems)
    for (uint32_t n : sizes) {
      auto it = results.find({system, n});
      if (it != results.end() && !it->second.ok)
        std::printf("%s at %s records: %s\n", system.c_str(), Thousands(n).c_str(), it->second.error.c_str());
    }
}

// The duplicate-chain run: each size with key 2 distinct, ten values and one
// value, each deleted in random order and every tenth record in ascending
// order of key 2 (two runs of their own), and each layout's ratio to the
// distinct one (goals at 100,000 records: inserts at least half as fast,
// deletes in either order at least a tenth).
void RunDupChainTable(const std::vector<uint32_t>& sizes, double budget, const std::string& base) {
  const uint32_t layouts[] = {kKey2Distinct, 10, 1};
  std::printf("Duplicate chains of key 2: the engine in local mode, operations per second (higher is better).\n");
  std::printf("%-10s %-14s %12s %12s %12s %16s %16s %16s\n", "records", "key 2 values", "insert", "delete rnd",
              "delete asc", "insert/distinct", "delete rnd/dist", "delete asc/dist");
  for (uint32_t n : sizes) {
    RunResult distinct, distinct_asc;
    for (uint32_t layout : layouts) {
      std::fprintf(stderr, "records: duplicate chains, %u records, key 2 %u ...\n", n, layout);
      RunResult r = RunInChild("engine-local", n, budget, base, false, layout);
      RunResult a = RunInChild("engine-local", n, budget, base, false, layout, true);
      if (layout == kKey2Distinct) {
        distinct = r;
        distinct_asc = a;
      }
      const std::string values = layout == kKey2Distinct ? "distinct" : std::to_string(layout);
      std::printf("%-10s %-14s %12s %12s %12s %16s %16s %16s\n", Thousands(n).c_str(), values.c_str(),
                  Cell(&r, 0).c_str(), Cell(&r, 1).c_str(), Cell(&a, 1).c_str(),
                  PhaseRatio(&r, "insert", &distinct, "insert").c_str(),
                  PhaseRatio(&r, "delete", &distinct, "delete").c_str(),
                  PhaseRatio(&a, "delete ascending", &distinct_asc, "delete ascending").c_str());
      if (!r.ok) std::printf("  %s\n", r.error.c_str());
      if (!a.ok) std::printf("  %s\n", a.error.c_str());
      if (n != 100000 || layout == kKey2Distinct) continue;
      struct Goal {
        const char* what;
        const RunResult* run;
        const RunResult* base;
        const char* phase;
        double goal;
      };
      for (const Goal& g : {Goal{"insert", &r, &distinct, "insert", 0.5},
                            Goal{"delete random", &r, &distinct, "delete", 0.1},
                            Goal{"delete ascending", &a, &distinct_asc, "delete ascending", 0.1}}) {
        const std::string ratio = PhaseRatio(g.run, g.phase, g.base, g.phase);
        if (ratio != "-")
          std::printf("  goal: %s at least %.1f of distinct: %s\n", g.what, g.goal,
                      std::stod(ratio) >= g.goal ? "met" : "NOT MET");
      }
    }
  }
  std::printf(
      "\ninsert: N inserts in random main-key order (each at the end of the data file); delete rnd: min(N/10,\n"
      "10,000) deletes of distinct records in random order; delete asc: every tenth record in the order of key 2\n"
      "(by value, then record position: a value's chain from its front), at most 10,000, on a file of its own.\n"
      "One transaction per call. *: stopped after the budget of %.0f s (the figure is over what was done, and\n"
      "the deletes then ran on the records inserted).\n",
      budget);
}

// The keyed workload: each size through the systems asked for (of
// engine-local, engine-network and sqlite-single), operations per second,
// the engine's ratios to SQLite and the goals (local at least 1.3, network
// at least 0.7 of SQLite, every operation).
void RunKeyedTable(const std::vector<uint32_t>& sizes, const std::vector<std::string>& asked, double budget,
                   const std::string& base, bool engine_classes) {
  const char* const systems[] = {"engine-local", "engine-network", "sqlite-single"};
  const char* const ops[] = {"insert random", "read random", "rewrite tail", "delete random"};
  Results results;
  for (uint32_t n : sizes)
    for (const char* system : systems) {
      if (std::find(asked.begin(), asked.end(), system) == asked.end()) continue;
      std::fprintf(stderr, "records: keyed, %s, %u records ...\n", system, n);
      results[{system, n}] = RunInChild(system, n, budget, base, engine_classes, kKey2Workload, false, true);
    }
  std::printf("Keyed calls, each its own transaction: operations per second (higher is better);\n"
              "ratios engine / SQLite (above 1: the engine is faster).\n");
  std::printf("%-10s %-14s %14s %14s %14s %12s %14s\n", "records", "operation", "engine local", "engine network",
              "SQLite 1/tx", "local/1tx", "network/1tx");
  for (uint32_t n : sizes) {
    const RunResult* local = Find(results, "engine-local", n);
    const RunResult* net = Find(results, "engine-network", n);
    const RunResult* single = Find(results, "sqlite-single", n);
    for (size_t i = 0; i < std::size(ops); ++i)
      std::printf("%-10s %-14s %14s %14s %14s %12s %14s\n", Thousands(n).c_str(), ops[i], Cell(local, i).c_str(),
                  Cell(net, i).c_str(), Cell(single, i).c_str(), Ratio(local, single, i).c_str(),
                  Ratio(net, single, i).c_str());
    std::printf("%-10s %-14s %14s %14s %14s %12s %14s\n", Thousands(n).c_str(), "bytes on disk",
                local && local->ok ? Thousands(local->bytes_after_fill).c_str() : "n/a",
                net && net->ok ? Thousands(net->bytes_after_fill).c_str() : "n/a",
                single && single->ok ? Thousands(single->bytes_after_fill).c_str() : "n/a",
                BytesRatio(local, single).c_str(), BytesRatio(net, single).c_str());
    auto peak = [](const RunResult* r) { return r && r->ok ? Thousands(r->peak_kib) : std::string("n/a"); };
    std::printf("%-10s %-14s %14s %14s %14s\n", Thousands(n).c_str(), "peak KiB", peak(local).c_str(), peak(net).c_str(),
                peak(single).c_str());
  }
  for (uint32_t n : sizes) {
    std::printf("\nGoals at %s records (ratio, goal):\n", Thousands(n).c_str());
    for (const char* op : ops)
      for (const auto& [what, system, goal] :
           {std::tuple{"local / SQLite 1/tx", "engine-local", 1.3}, std::tuple{"network / SQLite 1/tx", "engine-network", 0.7}}) {
        const std::string ratio = PhaseRatio(Find(results, system, n), op, Find(results, "sqlite-single", n), op);
        const char* mark = ratio == "-" ? "" : std::stod(ratio) >= goal ? "  met" : "  NOT MET";
        std::printf("  %-24s %-14s %6s  >= %.1f%s\n", what, op, ratio.c_str(), goal, mark);
      }
  }
  std::printf(
      "\nRecords of %zu bytes: the main key \"K\" and 15 digits, the secondary key 8 digits with few repeats, the\n"
      "payload. insert random: N inserts in random order; read random, rewrite tail: min(N, 100,000) calls on\n"
      "random records (rewrite tail: the payload alone changes); delete random: min(N, 100,000) distinct records.\n"
      "SQLite: a table keyed by the main key (WITHOUT ROWID) with an index on the secondary key, prepared\n"
      "statements, journal_mode=WAL, synchronous=OFF, every statement its own transaction. The engine: every\n"
      "exported call its own transaction, its objects in an objects folder. peak KiB: the run's peak resident\n"
      "memory (the process of the system, the benchmark's own few MiB included).\n"
      "!: failures or wrong results; *: stopped after the budget of %.0f s.\n",
      kRecordSize, budget);
  std::set<std::string> notes;
  for (const auto& [key, r] : results)
    if (r.ok && key.first.rfind("engine", 0) == 0 && !r.note.empty()) notes.insert(r.note);
  for (const auto& note : notes) std::printf("The engine ran through its %s.\n", note.c_str());
  for (const auto& [key, r] : results)
    if (!r.ok) std::printf("%s at %s records: %s\n", key.first.c_str(), Thousands(key.second).c_str(), r.error.c_str());
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) out.push_back(item);
  return out;
}

}  // namespace
}  // namespace recbench

int main(int argc, char** argv) {
  using namespace recbench;
  std::vector<uint32_t> sizes = {10000, 100000, 1000000};
  std::vector<std::string> systems(std::begin(kSystems), std::end(kSystems));
  double budget = 40;
  std::string base;
  bool engine_classes = false;
  bool dup_chains = false;
  bool keyed = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--sizes=", 0) == 0) {
      sizes.clear();
      for (const auto& s : Split(a.substr(8))) sizes.push_back(static_cast<uint32_t>(std::stoul(s)));
    } else if (a.rfind("--systems=", 0) == 0) {
      systems = Split(a.substr(10));
    } else if (a.rfind("--budget=", 0) == 0) {
      budget = std::stod(a.substr(9));
    } else if (a.rfind("--dir=", 0) == 0) {
      base = a.substr(6);
    } else if (a == "--engine=classes") {
      engine_classes = true;
    } else if (a == "--engine=exports") {
      engine_classes = false;
    } else if (a == "--dup-chains") {
      dup_chains = true;
    } else if (a == "--keyed") {
      keyed = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--sizes=N,...] "
                   "[--systems=engine-local,engine-network,sqlite-single,engine-hold,sqlite,lmdb] [--budget=S] "
                   "[--dir=FOLDER] [--engine=exports|classes] [--dup-chains | --keyed]\n",
                   argv[0]);
      return 2;
    }
  }
  bool own_base = base.empty();
  if (own_base) {
    char tmpl[] = "/tmp/qel-records-XXXXXX";
    if (!mkdtemp(tmpl)) {
      std::perror("mkdtemp");
      return 1;
    }
    base = tmpl;
  }
  if (dup_chains) {
    RunDupChainTable(sizes, budget, base);
    if (own_base) std::filesystem::remove_all(base);
    return 0;
  }
  if (keyed) {
    RunKeyedTable(sizes, systems, budget, base, engine_classes);
    if (own_base) std::filesystem::remove_all(base);
    return 0;
  }
  Results results;
  for (uint32_t n : sizes)
    for (const auto& system : systems) {
      std::fprintf(stderr, "records: %s, %u records ...\n", system.c_str(), n);
      results[{system, n}] = RunInChild(system, n, budget, base, engine_classes);
    }
  if (own_base) std::filesystem::remove_all(base);
  PrintTable(sizes, results, systems, budget);
  return 0;
}
