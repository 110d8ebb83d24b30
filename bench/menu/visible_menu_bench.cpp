// The update-filtered menu of a large menu: 2,000 entries (40 sub-menus of
// 49 setups each, and 40 jumps to setups), every setup with a check set of
// its own that tests two installed files in one folder. Argument 0: every
// file exists; argument 1: in one set of three the second file is missing
// (a name that does not exist as spelt is looked up in its folder without
// regard to case, which lists the folder). Measured: the whole loaded menu
// (description, check list, visible list) and the visible list alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/text/codec.h"
#include "menu/visible/cMenuMenuAndChecks.h"
#include "menu/visible/cMenuTreeItemMng.h"
#include "tests/menu/visible/support/menu_fixture.h"

using namespace visibletest;

namespace {

constexpr int kMenus = 40;
constexpr int kSetupsPerMenu = 49;

// The program folder with the menu, its check list and the installed files.
class LargeMenu {
 public:
  explicit LargeMenu(bool someMissing) {
    std::vector<Entry> entries;
    int id = 1;
    for (int m = 0; m < kMenus; ++m) {
      const int menuId = id++;
      entries.push_back({menuId, -1, u"Menü " + Utf8ToUnicode(std::to_string(m)), u""});
      for (int s = 0; s < kSetupsPerMenu; ++s) {
        const int setupId = id++;
        const std::string n = std::to_string(setupId);
        folder_.Installed("a" + n + ".dat");
        if (!someMissing || setupId % 3 != 0) folder_.Installed("b" + n + ".dat");
        folder_.AddSet(setupId, CheckList(MustExist(Utf8ToUnicode("a" + n + ".dat")),
                                       MustExist(Utf8ToUnicode("b" + n + ".dat"))));
        entries.push_back({setupId, menuId, u"Setup " + Utf8ToUnicode(n),
                           u"S" + Utf8ToUnicode(n) + u"\\SETUP.EXE /S", setupId, setupId});
      }
    }
    for (int j = 0; j < kMenus; ++j) {
      const int target = 2 + j * (kSetupsPerMenu + 1) + j % kSetupsPerMenu;
      entries.push_back({id++, -1, u"Sprung", Utf8ToUnicode(std::to_string(target))});
    }
    folder_.WriteMenu(entries);
    folder_.WriteCheckList();
    count_ = static_cast<int>(entries.size());
  }
  String MenuFile() const { return folder_.MenuFile(); }
  int count() const { return count_; }

 private:
  MenuFolder folder_;
  int count_ = 0;
};

// Each benchmark makes its folder (an installation and data loader of its
// own while it lives).
void BM_LoadedMenu(benchmark::State& state) {
  LargeMenu large(state.range(0) != 0);
  int visible = 0;
  for (auto _ : state) {
    cMenuMenuAndChecks menu(large.MenuFile());
    visible = menu.visibleList().Count();
    benchmark::DoNotOptimize(visible);
  }
  state.counters["entries"] = large.count();
  state.counters["visible"] = visible;
}
BENCHMARK(BM_LoadedMenu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_VisibleList(benchmark::State& state) {
  LargeMenu large(state.range(0) != 0);
  cMenuMenuAndChecks menu(large.MenuFile());
  cMenuList target;
  for (auto _ : state) {
    cMenuTreeItemMng().fillVisibleItemsForUpdate(menu.fullList(), target, menu);
    benchmark::DoNotOptimize(target.Count());
  }
  state.counters["entries"] = large.count();
  state.counters["visible"] = target.Count();
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(large.count()) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VisibleList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
