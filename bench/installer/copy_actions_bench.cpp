// The installer library's action queue on 2,000 copy actions (4 KiB files,
// "copy if newer" by version or date): the time per action when every target
// is missing (each is copied, keeping mode and date), and when every target
// is up to date (each comparison reads both dates and keeps the target).
// Without the progress window: what is measured is the queue and the file
// work, not the painting.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/text/codec.h"
#include "installer/actions/cSetupAction.h"
#include "installer/actions/cSetupActions.h"

namespace {

namespace fs = std::filesystem;
constexpr int kActions = 2000;

// A folder of kActions source files under the temporary folder, and the
// target folder beside it; removed at the end of the program.
struct Folders {
  Folders() {
    root = fs::temp_directory_path() / ("qel_copy_actions_" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "src");
    fs::create_directories(root / "dst");
    const std::string content(4096, 'x');
    for (int i = 0; i < kActions; ++i) std::ofstream(root / "src" / ("FILE" + std::to_string(i) + ".DAT")) << content;
  }
  ~Folders() { fs::remove_all(root); }
  fs::path root;
};

Folders& TheFolders() {
  static Folders folders;
  return folders;
}

void QueueCopies() {
  tarnwick::cSetupActions& queue = tarnwick::cSetupActions::getInstance();
  const Folders& f = TheFolders();
  const String destination = Utf8ToUnicode((f.root / "dst").string());
  for (int i = 0; i < kActions; ++i)
    queue.addAction(new tarnwick::cSetupCopyFile(
        Utf8ToUnicode((f.root / "src" / ("FILE" + std::to_string(i) + ".DAT")).string()), false,
        tarnwick::sfcaIfNewer, tarnwick::vcVersionOrDate, destination));
}

void BM_CopyToMissingTargets(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(TheFolders().root / "dst");
    fs::create_directories(TheFolders().root / "dst");
    QueueCopies();
    state.ResumeTiming();
    if (tarnwick::cSetupActions::getInstance().execWithProgress(nullptr) != tarnwick::arEndOfList)
      state.SkipWithError("a copy failed");
  }
  state.SetItemsProcessed(state.iterations() * kActions);
}

void BM_CompareWithUpToDateTargets(benchmark::State& state) {
  QueueCopies();
  tarnwick::cSetupActions::getInstance().execWithProgress(nullptr);  // the targets, with the sources' dates
  for (auto _ : state) {
    state.PauseTiming();
    QueueCopies();
    state.ResumeTiming();
    if (tarnwick::cSetupActions::getInstance().execWithProgress(nullptr) != tarnwick::arEndOfList)
      state.SkipWithError("a comparison failed");
  }
  state.SetItemsProcessed(state.iterations() * kActions);
}

BENCHMARK(BM_CopyToMissingTargets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareWithUpToDateTargets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
