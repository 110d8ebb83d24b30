// The toolkit's progress bar (TQELImportHandler): what one IncPosition costs
// with the default throttle (a repaint at most every 10 ms of the platform
// clock), and with the step throttle, on a bar shown under Qt's offscreen
// platform. Counters: repaints and rounds of message processing per second.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <functional>

#include "forms/TQELImportHandler.h"
#include "platform/qt/application.h"
#include "platform/qt/form.h"
#include "platform/ui_hooks.h"

namespace {

// Counts the message pump's rounds and runs them.
struct PumpCounter {
  PumpCounter() {
    previous = platform::SetMessagePump([this] {
      ++rounds;
      if (previous) previous();
    });
  }
  ~PumpCounter() { platform::SetMessagePump(previous); }
  std::function<void()> previous;
  int64_t rounds = 0;
};

void Run(benchmark::State& state, bool timeThrottle) {
  platform::qt::TForm form;
  form.resize(300, 40);
  auto* bar = new TQELImportHandler(&form);
  bar->setGeometry(10, 10, 280, 20);
  bar->SetUseMarqueeIntervalForPosUpdate(timeThrottle);
  form.show();
  bar->SetMax(1 << 30);
  bar->StartWork();
  PumpCounter pump;
  int64_t repaints = 0;
  for (auto _ : state) {
    if (bar->IncPosition()) ++repaints;
    if (!bar->DoTheWork()) state.SkipWithError("the work was stopped");
  }
  bar->EndWork();
  state.counters["repaints/s"] = benchmark::Counter(static_cast<double>(repaints), benchmark::Counter::kIsRate);
  state.counters["pumps/s"] = benchmark::Counter(static_cast<double>(pump.rounds), benchmark::Counter::kIsRate);
}

void BM_IncPosition(benchmark::State& state) { Run(state, true); }
void BM_IncPositionStepThrottle(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_IncPosition)->MinTime(1.0);
BENCHMARK(BM_IncPositionStepThrottle)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::qt::EnsureApplication();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
