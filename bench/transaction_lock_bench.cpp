// Transaction locks between two processes: how long a waiting process takes
// to get the lock after the holder releases it (hand-over latency), and how
// much CPU a process uses while it waits.
//
// Both lock kinds of index-file transactions are measured: the machine-wide
// lock table (local installations) and the byte-range locks on the index
// header page (network installations). A forked child is the waiter; the
// parent holds and releases. Reported times are the hand-over latencies
// (manual time); the counter waiter_cpu_pct is the child's CPU time during a
// one-second wait in percent of that second.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "engine/io/FileErrors.h"
#include "engine/io/MulDosFile.h"
#include "engine/locking/cIdxLocking.h"
#include "engine/locking/cLockArray.h"
#include "platform/root.h"

namespace {

constexpr int32_t kFileNumber = 7;
constexpr int32_t kTask = 1;

int64_t Now(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void WriteAll(int fd, const void* data, size_t n) {
  if (::write(fd, data, n) != static_cast<ssize_t>(n)) std::abort();
}
void ReadAll(int fd, void* data, size_t n) {
  if (::read(fd, data, n) != static_cast<ssize_t>(n)) std::abort();
}

// The lock under test, one per process.
class Lock {
 public:
  virtual ~Lock() = default;
  virtual void Acquire() = 0;
  virtual void Release() = 0;
};

class TableLockKind : public Lock {
 public:
  void Acquire() override {
    if (!TableLock(table_, 1, kFileNumber)) std::abort();
  }
  void Release() override { TableUnlock(table_, 1, kFileNumber); }

 private:
  cMapLockArray table_;
};

class RangeLockKind : public Lock {
 public:
  explicit RangeLockKind(const std::string& path) {
    if (!MulReset(var_, kTask, path, false)) std::abort();
  }
  ~RangeLockKind() override {
    locking_.reset();
    MulClose(var_);
  }
  void Acquire() override {
    locking_->Lock(kIdxLockExclusive);
    if (TakeWorkError(kTask) != 0) std::abort();
  }
  void Release() override { locking_->Unlock(); }

 private:
  DosFileVar var_;
  std::unique_ptr<cIdxLocking> locking_ = std::make_unique<cIdxLocking>(&var_);
};

std::unique_ptr<Lock> MakeLock(int kind, const std::string& path) {
  if (kind == 0) return std::make_unique<TableLockKind>();
  return std::make_unique<RangeLockKind>(path);
}

// The waiting process: on 'W' it acquires (answering the clock reading when
// it got the lock and the CPU time it used while waiting), on 'R' it releases
// (answering 1), on 'Q' it ends.
[[noreturn]] void ChildLoop(int kind, const std::string& path, int in, int out) {
  std::unique_ptr<Lock> lock = MakeLock(kind, path);
  for (;;) {
    char command = 0;
    ReadAll(in, &command, 1);
    if (command == 'W') {
      int64_t cpu_before = Now(CLOCK_PROCESS_CPUTIME_ID);
      lock->Acquire();
      int64_t got[2] = {Now(CLOCK_MONOTONIC), Now(CLOCK_PROCESS_CPUTIME_ID) - cpu_before};
      WriteAll(out, got, sizeof got);
    } else if (command == 'R') {
      lock->Release();
      char ok = 1;
      WriteAll(out, &ok, 1);
    } else {
      lock.reset();
      std::_Exit(0);
    }
  }
}

class Fixture {
 public:
  explicit Fixture(int kind) {
    char root[] = "/tmp/qelbench-XXXXXX";
    if (mkdtemp(root) == nullptr) std::abort();
    root_ = root;
    setenv("QEL_PLATFORM_ROOT", root_.c_str(), 1);
    path_ = root_ + "/BENCH.IDX";
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    std::string page(4096, '\0');
    std::fwrite(page.data(), 1, page.size(), f);
    std::fclose(f);
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      ::close(to_child[1]);
      ::close(from_child[0]);
      ChildLoop(kind, path_, to_child[0], from_child[1]);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    to_ = to_child[1];
    from_ = from_child[0];
    lock_ = MakeLock(kind, path_);
  }

  ~Fixture() {
    char quit = 'Q';
    WriteAll(to_, &quit, 1);
    waitpid(pid_, nullptr, 0);
    lock_.reset();
    ::close(to_);
    ::close(from_);
    // The machine-wide objects of this run's namespace, then its root.
    std::error_code ec;
    std::string space = platform::MachineNamespace() + "_";
    for (const auto& e : std::filesystem::directory_iterator(platform::MachineObjectFolder(), ec))
      if (e.path().filename().string().rfind(space, 0) == 0) std::filesystem::remove(e.path(), ec);
    std::filesystem::remove_all(root_, ec);
  }

  // The parent holds the lock while the child starts waiting for it for
  // `hold`; answers the hand-over latency in seconds and the child's CPU
  // time while waiting in nanoseconds.
  std::pair<double, int64_t> HandOver(std::chrono::microseconds hold) {
    lock_->Acquire();
    char wait = 'W';
    WriteAll(to_, &wait, 1);
    std::this_thread::sleep_for(hold);  // the child is waiting now
    int64_t released = Now(CLOCK_MONOTONIC);
    lock_->Release();
    int64_t got[2];
    ReadAll(from_, got, sizeof got);
    char release = 'R', ok = 0;
    WriteAll(to_, &release, 1);
    ReadAll(from_, &ok, 1);
    return {static_cast<double>(got[0] - released) / 1e9, got[1]};
  }

 private:
  std::string root_;
  std::string path_;
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::unique_ptr<Lock> lock_;
};

void BM_HandOverLatency(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  // The release falls at a random point of the waiter's attempt cycle.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> hold(2000, 3000);
  for (auto _ : state) {
    auto [seconds, cpu] = fixture.HandOver(std::chrono::microseconds(hold(random)));
    (void)cpu;
    state.SetIterationTime(seconds);
  }
  state.SetLabel(state.range(0) == 0 ? "lock table" : "byte-range lock");
}

void BM_WaiterCpu(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  int64_t cpu_total = 0;
  double wait_total = 0;
  for (auto _ : state) {
    auto [seconds, cpu] = fixture.HandOver(std::chrono::milliseconds(1000));
    state.SetIterationTime(seconds);
    cpu_total += cpu;
    wait_total += 1.0;
  }
  state.counters["waiter_cpu_pct"] = 100.0 * static_cast<double>(cpu_total) / 1e9 / wait_total;
  state.SetLabel(state.range(0) == 0 ? "lock table, 1 s wait" : "byte-range lock, 1 s wait");
}

}  // namespace

BENCHMARK(BM_HandOverLatency)->Arg(0)->Arg(1)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaiterCpu)->Arg(0)->Arg(1)->UseManualTime()->Iterations(2)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
