// Patching 100,000 records of an engine file the way a release patch does:
// a script item with action 10 (a temporary file of a longer record that
// replaces the input by the four renames) and action 2 (each record
// copied), run behind the progress window (Qt's offscreen platform, so every
// record pumps the event loop). Beside it the plain copy of the same
// records into a new file through the engine's exports (open, read by key,
// write). Both report records per second; the patch also reports its time
// as a multiple of the plain copy's ("x_plain_copy").
//
// The engine is the build's own (<build>/program/libVORNIX32.so), loaded into
// the dataset layer's entry table; the installation lies in a temporary
// drive C: (the patcher tests' support files).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/lists/cPStringList.h"
#include "core/text/codec.h"
#include "dataset/engine/VornixEntries.h"
#include "patcher/progress/TFrmPatchProgress.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/run/cQELPatch.h"
#include "tests/patcher/support/patch_engine.h"
#include "tests/patcher/support/patch_installation.h"
#include "tests/testsupport/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 100000;
constexpr int32_t kTask = patchtest::PatchEngine::kTask;

struct Setup {
  patchtest::PatchInstallation inst;
  qeltest::TempDir lock;
  std::unique_ptr<patchtest::PatchEngine> engine;
  std::string source, target, copy;
  double plainCopySeconds = 0;

  Setup() {
    engine = std::make_unique<patchtest::PatchEngine>(lock.path());
    fs::create_directories(inst.OnC("OFF"));
    source = inst.OnC("OFF/SOURCE.DAT");
    target = inst.OnC("OFF/ADRESS.DAT");
    copy = inst.OnC("OFF/COPY.DAT");
    patchtest::PatchEngine::CreateFile(source, 20, "0,8,1", 7);
    DBMSClass file;
    file.Open(Utf8ToUnicode(source));
    for (int i = 0; i < kRecords; ++i) {
      char key[9];
      std::snprintf(key, sizeof key, "%08d", i);
      file.FillRecord(' ');
      file.PutText(key, 0, 8);
      file.PutText("text", 10, 4);
      file.Write();
    }
    file.Close();
    inst.Write("PROG/BENCH.INI",
               "[Patch0]\r\nTestVal=DoAlways\r\nInpFile=ADRESS.DAT,0,0,0\r\nOutFile=ADRESS.DAT,5,0,0\r\n"
               "Action0=10,0,0,30,0,0,1,1,0,8,1,\r\nAction1=2\r\n");
  }

  // The input of a patch: a fresh copy of the source file.
  void FreshTarget() {
    for (const char* ext : {".DAT", ".idx"}) {
      const fs::path to = fs::path(target).replace_extension(ext);
      fs::remove(to);
      fs::copy_file(fs::path(source).replace_extension(ext), to);
    }
  }

  // Every record of the source into a new file of 30-byte records, through
  // the engine's exports; answers the number written.
  int PlainCopy() {
    for (const char* ext : {".DAT", ".idx"}) fs::remove(fs::path(copy).replace_extension(ext));
    patchtest::PatchEngine::CreateFile(copy, 30, "0,8,1", 7);
    const int32_t in = vorx::IdxOpen(kTask, source.c_str());
    const int32_t out = vorx::IdxOpen(kTask, copy.c_str());
    char record[30] = {};
    int written = 0;
    vorx::IdxStartGroeGleich(kTask, in, record, 1);
    while (vorx::IdxReadNext(kTask, in, record) == 0) written += vorx::IdxWrite(kTask, out, record) == 0 ? 1 : 0;
    vorx::IdxClose(kTask, out);
    vorx::IdxClose(kTask, in);
    return written;
  }
};

Setup& Shared() {
  static Setup* setup = [] {
    auto* s = new Setup();
    const auto start = std::chrono::steady_clock::now();
    s->PlainCopy();
    s->plainCopySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return s;
  }();
  return *setup;
}

void BM_PlainCopyThroughTheEngine(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state)
    if (s.PlainCopy() != kRecords) state.SkipWithError("not every record copied");
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_PatchRebuildAndReplace(benchmark::State& state) {
  Setup& s = Shared();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.FreshTarget();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    {
      cPatchProgressWindowSink window;
      cQELPatch patch(Utf8ToUnicode(s.inst.OnC("PROG/BENCH.INI")));
      patch.doPatch(false, cPStringList());
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  DBMSClass check;
  if (!check.Open(Utf8ToUnicode(s.target)) || check.GetRecLength() != 30) state.SkipWithError("not replaced");
  check.TakeLastError();
  check.Close();
  state.SetItemsProcessed(state.iterations() * kRecords);
  if (state.iterations() > 0 && s.plainCopySeconds > 0)
    state.counters["x_plain_copy"] = seconds / static_cast<double>(state.iterations()) / s.plainCopySeconds;
}

}  // namespace

BENCHMARK(BM_PlainCopyThroughTheEngine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PatchRebuildAndReplace)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
