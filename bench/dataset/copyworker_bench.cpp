// The packing copy worker on 10 MB: implode and explode through
// TPKCompCopyWorker, with no progress bar and with a bar that counts (the
// bar's own cost, without painting; goal: under 5 %).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "dataset/copy/TPKCompCopyWorker.h"

namespace {

constexpr int64_t kSize = 10 * 1000 * 1000;

// Text-like content: records of words and numbers, some random bytes.
TMemoryStream& Plain() {
  static TMemoryStream stream;
  if (stream.Size() == 0) {
    static const char* const kWords[] = {"Schraube ", "Mutter ", "Bolzen ", "Duebel ", "12.50 ", "\r\n"};
    std::mt19937 random(42);
    std::string data;
    while (static_cast<int64_t>(data.size()) < kSize) {
      data += kWords[random() % 6];
      if (random() % 7 == 0) data += static_cast<char>(random());
    }
    data.resize(kSize);
    stream.WriteBuffer(data.data(), kSize);
  }
  return stream;
}

TMemoryStream& Packed() {
  static TMemoryStream stream;
  if (stream.Size() == 0) {
    TMemoryStream input;
    input.WriteBuffer(Plain().Memory(), Plain().Size());
    TPKCompCopyWorker::CompressStream(input, stream);
  }
  return stream;
}

// What a real bar does on most steps: add, and look whether it is due.
class CountingBar : public IQELProgressBar {
 public:
  void SetMax(int32_t sMax) override { max_ = sMax; }
  void StartWork() override { work_ = true; }
  bool IncPosByVal(int32_t Val) override {
    pos_ += Val;
    ++steps_;
    return false;
  }
  bool DoTheWork() const override { return work_; }
  void EndWork() override { work_ = false; }
  int64_t steps() const { return steps_; }

 private:
  int32_t max_ = 0;
  int64_t pos_ = 0;
  int64_t steps_ = 0;
  bool work_ = false;
};

void Run(benchmark::State& state, bool compress, bool withBar) {
  TMemoryStream input;
  TMemoryStream& source = compress ? Plain() : Packed();
  input.WriteBuffer(source.Memory(), source.Size());
  TMemoryStream output;
  CountingBar bar;
  for (auto _ : state) {
    TPKCompCopyWorker worker;
    worker.SetCompress(compress);
    worker.SetReader(std::make_unique<TCopyInputStream>(&input));
    worker.SetWriter(std::make_unique<TCopyOutputStream>(&output));
    if (withBar) worker.SetProgress(&bar);
    if (!worker.DoCopy() || worker.LastError() != 0) state.SkipWithError("the copy failed");
  }
  state.SetBytesProcessed(state.iterations() * kSize);  // bytes of plain data
  state.counters["packed%"] = 100.0 * static_cast<double>(Packed().Size()) / kSize;
  if (withBar) state.counters["barSteps"] = static_cast<double>(bar.steps()) / state.iterations();
}

void BM_Pack(benchmark::State& state) { Run(state, true, false); }
void BM_PackWithBar(benchmark::State& state) { Run(state, true, true); }
void BM_Unpack(benchmark::State& state) { Run(state, false, false); }
void BM_UnpackWithBar(benchmark::State& state) { Run(state, false, true); }

BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PackWithBar)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_UnpackWithBar)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
