// How the menu's work grows with its size: the model of the description
// (cMenuList), the loaded menu with its tree (cMenuMenuAndChecks: the model,
// the check list, the update-filtered list), and the check run of a check
// list whose sets link to the next set twice.
//
// Menus of 1,000, 10,000 and 100,000 entries, in two shapes: flat (ten
// sub-menus of setups, each with one of 100 empty check sets) and a chain
// (each entry the only child of the next, so every child comes before its
// parent in the file). The check list: n sets (n up to 30, within the bound
// of 32 nested set runs), each with a file-existence check and two links to
// the next set.
//
// Every size is timed in the same state: the heap already grown by one
// untimed pass, and the allocator told to keep freed memory (no trimming, no
// blocks of their own for large buffers). Otherwise a size that runs one or
// two iterations pays the first touch of every page it allocates (about
// 24,000 page faults at 100,000 entries, 15-20 us each on a virtual machine)
// while a size that runs fifty spreads it thin, and glibc returning a large
// freed buffer to the kernel makes some sizes fault on every iteration; the
// growth from size to size would then show the kernel's page faults, not the
// menu's work. The counter "faults" is the page faults per timed iteration.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "core/streams/TStream.h"
#include "core/text/codec.h"
#include "menu/checks/cSetupInstChkLinkEle.h"
#include "menu/checks/cSetupInstallCheckData.h"
#include "menu/visible/cMenuMenuAndChecks.h"
#include "tests/menu/visible/support/menu_fixture.h"

using namespace visibletest;

namespace {

std::u16string Text(int32_t n) { return Utf8ToUnicode(std::to_string(n)); }

// The minor page faults of this process so far.
int64_t PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Runs one untimed pass, then times the iterations and reports their page
// faults per iteration as "faults".
template <typename Pass>
void TimeWarm(benchmark::State& state, Pass pass) {
  pass();
  const int64_t faults = PageFaults();
  for (auto _ : state) pass();
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(PageFaults() - faults), benchmark::Counter::kAvgIterations);
}

std::vector<Entry> FlatMenu(int32_t count) {
  std::vector<Entry> entries;
  for (int32_t m = 1; m <= 10; ++m) entries.push_back({m, -1, u"Menü " + Text(m)});
  for (int32_t i = 0; i < count - 10; ++i) {
    entries.push_back({100 + i, 1 + i % 10, u"Setup " + Text(i), u"S\\SETUP.EXE", 1 + i % 100});
  }
  return entries;
}

std::vector<Entry> ChainMenu(int32_t count) {
  std::vector<Entry> entries;
  for (int32_t id = 1; id <= count; ++id) {
    entries.push_back({id, id == count ? -1 : id + 1, u"Ebene " + Text(id), id == 1 ? u"S\\SETUP.EXE" : u"", 1});
  }
  return entries;
}

// A program folder with the menu and 100 empty check sets.
class MenuOfSize {
 public:
  MenuOfSize(bool chain, int32_t count) {
    const std::vector<Entry> entries = chain ? ChainMenu(count) : FlatMenu(count);
    folder_.WriteMenu(entries);
    for (int32_t s = 1; s <= 100; ++s) folder_.AddSet(s, CheckList());
    folder_.WriteCheckList();
    for (const Entry& e : entries) bytes_ += DescriptionLine(e) + "\r\n";
  }
  String MenuFile() const { return folder_.MenuFile(); }
  const std::string& bytes() const { return bytes_; }

 private:
  MenuFolder folder_;
  std::string bytes_;
};

// The menu sizes and the expected growth of the menu benchmarks.
void MenuSizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
}

// The shape (flat or chain) is captured; the argument is the number of
// entries.
void BM_MenuModel(benchmark::State& state, bool chain) {
  MenuOfSize menu(chain, static_cast<int32_t>(state.range(0)));
  TimeWarm(state, [&menu] {
    TMemoryStream stream;
    stream.WriteBuffer(menu.bytes().data(), static_cast<int64_t>(menu.bytes().size()));
    stream.SetPosition(0);
    cMenuList list;
    list.LoadFromStream(stream);
    benchmark::DoNotOptimize(list.Count());
  });
  state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(BM_MenuModel, flat, false)->Apply(MenuSizes);
BENCHMARK_CAPTURE(BM_MenuModel, chain, true)->Apply(MenuSizes);

void BM_MenuAndTree(benchmark::State& state, bool chain) {
  MenuOfSize menu(chain, static_cast<int32_t>(state.range(0)));
  int32_t visible = 0;
  TimeWarm(state, [&menu, &visible] {
    cMenuMenuAndChecks loaded(menu.MenuFile());
    visible = loaded.visibleList().Count();
    benchmark::DoNotOptimize(visible);
  });
  state.counters["visible"] = visible;
  state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(BM_MenuAndTree, flat, false)->Apply(MenuSizes);
BENCHMARK_CAPTURE(BM_MenuAndTree, chain, true)->Apply(MenuSizes);

// Argument: the number of sets.
void BM_LinkedCheckList(benchmark::State& state) {
  const int32_t sets = static_cast<int32_t>(state.range(0));
  MenuFolder folder;
  folder.Installed("da.dat");
  cSetupInstallCheckList list;
  for (int32_t k = 1; k <= sets; ++k) {
    std::vector<CheckPtr> checks;
    checks.push_back(MustExist(u"da.dat"));
    for (int link = 0; link < 2 && k < sets; ++link) {
      auto l = std::make_unique<cSetupInstChkLinkEle>();
      l->FCheckType = kAllSetupCheckTypes;
      l->FLinkedSet = k + 1;
      checks.push_back(std::move(l));
    }
    list.AddSet(menutest::MakeSet(k, u"Satz " + Text(k), std::move(checks)));
  }
  cMenuItem entry;
  TimeWarm(state, [&list, &entry] {
    cSetupInstallCheckData data(u"", &list.FFileListFiles, &entry, sctUpdate);
    list.doCheck(1, data);
    benchmark::DoNotOptimize(data.success());
  });
  state.SetComplexityN(sets);
}
BENCHMARK(BM_LinkedCheckList)->Arg(8)->Arg(16)->Arg(30)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process, and every buffer comes from the
  // heap (32 MiB is the largest threshold glibc takes), so that a timed
  // iteration reuses the pages of the untimed pass.
  mallopt(M_TRIM_THRESHOLD, -1);
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
