// The long form of the engine's multi-process stress run (the test suite
// runs the short form): rounds of four workers on one set of files in local
// and network mode, without and with a writer killed at random moments,
// each verified afterwards (tests/engine/support/stress_harness.h).
//
// Usage: stress_long [--rounds=N] [--ops=N] [--ids=N]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ipc/named_object.h"
#include "platform/root.h"
#include "tests/engine/support/stress_harness.h"

int main(int argc, char** argv) {
  int rounds = 1, ops = 6000, ids = 6000;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--rounds=", 0) == 0) rounds = std::atoi(a.c_str() + 9);
    else if (a.rfind("--ops=", 0) == 0) ops = std::atoi(a.c_str() + 6);
    else if (a.rfind("--ids=", 0) == 0) ids = std::atoi(a.c_str() + 6);
    else {
      std::fprintf(stderr, "usage: %s [--rounds=N] [--ops=N] [--ids=N]\n", argv[0]);
      return 2;
    }
  }
  std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  char base[] = "/tmp/qel-stress-XXXXXX";
  if (!mkdtemp(base)) return 1;
  // Machine-wide objects of the run under a root of its own.
  setenv("QEL_PLATFORM_ROOT", (std::string(base) + "/root").c_str(), 1);
  std::filesystem::create_directories(std::string(base) + "/root");
  int failures = 0;
  for (int round = 0; round < rounds; ++round)
    for (bool crash : {false, true})
      for (bool network : {false, true}) {
        enginetest::StressOptions o;
        o.worker_program = self + "/stress_worker";
        o.folder = std::string(base) + "/run";
        std::filesystem::remove_all(o.folder);
        std::filesystem::create_directories(o.folder);
        o.network = network;
        o.crash = crash;
        o.victims = 2;
        o.ids = ids;
        o.ops_per_worker = ops;
        o.seed = 1000 + static_cast<uint64_t>(round);
        o.max_seconds = 600;
        enginetest::StressResult r = enginetest::RunStress(o);
        std::printf("stress round %d, %s mode, %s: %s\n", round + 1, network ? "network" : "local",
                    crash ? "writer killed at random" : "no crash", r.Summary().c_str());
        std::fflush(stdout);
        if (!r.ok) ++failures;
      }
  // The machine-wide objects of the run's root and of the runs' lock files.
  std::error_code ec;
  std::vector<std::string> spaces = {platform::MachineNamespace()};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(base, ec)) {
    platform::MachineObjectScope scope;
    if (entry.is_regular_file(ec) && platform::SharedFileObjectScope(entry.path().string(), &scope))
      spaces.push_back(scope.name_space);
  }
  for (const auto& entry : std::filesystem::directory_iterator(platform::MachineObjectFolder(), ec))
    for (const std::string& space : spaces)
      if (!space.empty() && entry.path().filename().string().rfind(space + "_", 0) == 0)
        std::filesystem::remove(entry.path(), ec);
  std::filesystem::remove_all(base);
  std::printf("stress: %d of %d runs failed\n", failures, rounds * 4);
  return failures == 0 ? 0 : 1;
}
