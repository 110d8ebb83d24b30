// Reading a sequential file of 100,000 fixed-length records (the patcher's
// aftBin inputs) the way a patch item reads its input: burst mode on, then
// ReadFirst and ReadNext to the end. ReadFirst opens the file again; with
// the kept buffer the 1 MiB read buffer survives that reopen, without it
// every record is one read of the file (what a reopen that drops the buffer
// leaves).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/bench_scratch.h"
#include "core/text/codec.h"
#include "patcher/records/DataFileObj.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kRecordLength = 128;

// The sample file, written once in the scratch folder.
const std::string& SampleFile() {
  static std::string path;
  if (path.empty()) {
    path = qelbench::ScratchFolder() + "/seqfile.dat";
    std::string bytes;
    bytes.reserve(static_cast<size_t>(kRecords) * kRecordLength);
    for (int i = 0; i < kRecords; ++i) {
      std::string record = std::to_string(i);
      record.resize(kRecordLength, static_cast<char>('A' + i % 26));
      bytes += record;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::atexit([] { std::remove(path.c_str()); });
  }
  return path;
}

void ReadAll(benchmark::State& state, bool keepBuffer) {
  const String name = Utf8ToUnicode(SampleFile());
  for (auto _ : state) {
    DataFileObj file(kRecordLength);
    file.SetExceptionFlag(true);
    if (!file.Open(name) || !file.StartBurstMode()) state.SkipWithError("cannot open");
    bool ok = file.ReadFirst();
    if (!keepBuffer) file.EndBurstMode();
    while (ok) ok = file.ReadNext();
    if (file.RecordCount() != kRecords) state.SkipWithError("wrong record count");
    file.TakeLastError();
    file.Close();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * int64_t{kRecords} * kRecordLength);
}

void BM_ReadWithKeptBuffer(benchmark::State& state) { ReadAll(state, true); }
void BM_ReadWithoutBuffer(benchmark::State& state) { ReadAll(state, false); }

}  // namespace

BENCHMARK(BM_ReadWithKeptBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWithoutBuffer)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
