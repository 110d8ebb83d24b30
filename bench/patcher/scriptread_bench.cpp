// Reading a patch script of n actions (one item; each action a field
// operation with a comment) into its items, actions and field operations,
// the way every run starts. The reader reads the file once and indexes each
// section's keys, so the time grows with n: actions per second stay about
// the same from 1,000 to 9,999 actions (the most an item holds).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/bench_scratch.h"
#include "core/text/codec.h"
#include "patcher/run/cQELPatch.h"

namespace {

std::string WriteScript(int actions) {
  const std::string path = qelbench::ScratchFolder() + "/script_" + std::to_string(actions) + ".ini";
  std::string text = "[Patch0]\r\nTestVal=P1\r\nInpFile=IN.DAT,4,1,10\r\nOutFile=OUT.DAT,4,1,10\r\n";
  for (int n = 0; n < actions; ++n)
    text += "Action" + std::to_string(n) + "=4,1,2,0,0,4,'" + std::to_string(n) + "',\r\nComment" +
            std::to_string(n) + "=Feld " + std::to_string(n) + "\r\n";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

void BM_ReadScript(benchmark::State& state) {
  const int actions = static_cast<int>(state.range(0));
  const std::string path = WriteScript(actions);
  const String name = Utf8ToUnicode(path);
  for (auto _ : state) {
    cQELPatch patch(name);
    if (patch.itemCount() != 1 || patch.getItem(0)->actionCount() != actions) state.SkipWithError("misread");
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * actions);
}

}  // namespace

BENCHMARK(BM_ReadScript)->Arg(1000)->Arg(3000)->Arg(9999)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
