// Text field files of 100,000 lines: loading a CSV file, sorting it by an
// integer key, and saving it (goal: the sort takes at most twice the load).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "bench/bench_scratch.h"
#include "core/text/codec.h"
#include "dataset/textfiles/cCSVFile.h"

namespace {

constexpr int kLines = 100000;

// The sample file, written once in the scratch folder: number (random integer key),
// name, price, date.
const std::string& SampleFile() {
  static std::string path;
  if (path.empty()) {
    path = qelbench::ScratchFolder() + "/textfield.csv";
    std::mt19937 random(7);
    std::string text = "Nr;Bezeichnung;Preis;Datum\r\n";
    for (int i = 0; i < kLines; ++i) {
      text += std::to_string(random() % 10000000) + ";Artikel \"" + std::to_string(i) + "\" mit Text;" +
              std::to_string(random() % 100000) + "." + std::to_string(random() % 100) + ";2023" +
              (i % 2 ? "0315" : "1231") + "\r\n";
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::atexit([] { std::remove(path.c_str()); });
  }
  return path;
}

void BM_Load(benchmark::State& state) {
  const String name = Utf8ToUnicode(SampleFile());
  for (auto _ : state) {
    cCSVFile file;
    file.SetFileName(name);
    if (file.RecordCount() != kLines) state.SkipWithError("wrong record count");
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_SortByIntegerKey(benchmark::State& state) {
  cCSVFile file;
  file.SetFileName(Utf8ToUnicode(SampleFile()));
  file.Fields()->GetField(0)->SetDataType(csvdtInteger);
  file.Keys()->Add(1, {0});
  file.Keys()->Add(2, {1});
  for (auto _ : state) {
    state.PauseTiming();
    file.Keys()->SetKeyNo(2);  // another order to start from
    state.ResumeTiming();
    file.Keys()->SetKeyNo(1);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_Save(benchmark::State& state) {
  cCSVFile file;
  file.SetFileName(Utf8ToUnicode(SampleFile()));
  const String target = Utf8ToUnicode(SampleFile() + ".out.csv");
  for (auto _ : state) file.SaveAs(target, true);
  std::remove((SampleFile() + ".out.csv").c_str());
  state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SortByIntegerKey)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
