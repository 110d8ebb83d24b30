// The HTTPS source of the menu's data loader against the curl command line:
// both fetch the same 100 MB file from nginx-light on 127.0.0.1 over TLS
// (the same test CA), into a file. Each iteration of the loader uses a fresh
// loader and a fresh cache, so that it pays for its connection as "curl -o"
// does. After the runs the program prints the time ratio (loader / curl);
// above 1.25 is a defect.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/text/codec.h"
#include "menu/loader/DataLoaderCache.h"
#include "menu/loader/DataLoaderForHTTPs.h"
#include "tests/menu/loader/support/test_servers.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// Exactly 10^8 bytes; each download's size check compares against it, and the MB/s counters divide
// it by 1e6.
constexpr int64_t kFileBytes = 100 * 1000 * 1000;
// The same path is served by nginx and put into the URL curl fetches.
constexpr const char* kRemotePath = "setups/2022/kv/kelmor/big.bin";

// Built once and shared by both benchmarks; ready stays false when the certificates or the server
// fail, and each benchmark then skips.
struct Fixture {
  qeltest::TempDir dir;
  qeltest::TestCertificates certificates;
  std::unique_ptr<qeltest::NginxServer> nginx;
  std::string url;
  bool ready = false;

  Fixture() {
    std::filesystem::create_directories(dir.file("certs"));
    std::filesystem::create_directories(dir.file("prog"));
    if (!certificates.Make(dir.file("certs"))) return;
    nginx = std::make_unique<qeltest::NginxServer>(dir.file("nginx"), certificates);
    if (!nginx->started()) return;
    std::string body(static_cast<size_t>(kFileBytes), '\0');
    // A position-dependent byte pattern rather than zeros, so the body is not a run of one
    // repeated byte.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 24);
    nginx->Put(kRemotePath, body);
    url = "https://localhost:" + std::to_string(nginx->port()) + "/" + kRemotePath;
    // The program folder's menu.ini gives the loader the server's host and port and the test CA;
    // the options instance is then made from that folder.
    qeltest::WriteFileBytes(dir.file("prog/menu.ini"), "[DataLoader]\r\nHost=localhost:" +
                                                           std::to_string(nginx->port()) + "\r\nCAFile=" +
                                                           certificates.ca + "\r\n");
    cDataLoaderOptions::setInstance(std::make_unique<cDataLoaderOptions>(Utf8ToUnicode(dir.file("prog")), nullptr));
    ready = true;
  }
};

// A function-local static, so the server starts on the first benchmark that runs and not before
// main.
Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// Mean wall-clock seconds per iteration of each side, for the ratio.
double g_loader_seconds = 0;
// Stay 0 when a benchmark skips before its loop, which keeps main from printing a ratio.
double g_curl_seconds = 0;

void BM_LoaderHttps(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ready) {
    state.SkipWithError("the HTTPS test server did not start");
    return;
  }
  double total = 0;
  // The manual total covers only the download, not the size check or the cache teardown; the ratio
  // in main uses this total.
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // Dropping the old loaders before registering a new one keeps any connection from carrying
    // over between iterations.
    cDataLoader::freeDataLoaders();
    cDataLoader::registerDataLoader(new cDataLoaderForHTTPs());
    const String local = cDataLoader::getDataLoader()->resolveFileName(Utf8ToUnicode(f.dir.file("prog")) +
                                                                      u"/Kelmor/BIG.BIN");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A size other than kFileBytes ends the run at once rather than timing partial downloads.
    if (std::filesystem::file_size(UnicodeToUtf8(local)) != static_cast<uintmax_t>(kFileBytes)) {
      state.SkipWithError("short file");
      break;
    }
    state.PauseTiming();
    cDataLoaderCachedFiles::freeInstance();  // erases the file
    state.ResumeTiming();
  }
  g_loader_seconds = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * kFileBytes);
  // For example, 0.5 s per iteration gives 100 / 0.5 = 200 MB/s.
  state.counters["MB/s"] = kFileBytes / 1e6 / g_loader_seconds;
}

void BM_CurlCommand(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ready) {
    state.SkipWithError("the HTTPS test server did not start");
    return;
  }
  const std::string target = f.dir.file("curl.bin");
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // -f makes curl exit non-zero on an HTTP error, and --noproxy "*" keeps proxy variables from
    // rerouting the request to 127.0.0.1.
    int rc = qeltest::RunQuiet({"/usr/bin/curl", "-s", "-f", "--noproxy", "*", "--cacert", f.certificates.ca, "-o",
                                target, f.url});
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 0 || std::filesystem::file_size(target) != static_cast<uintmax_t>(kFileBytes)) {
      state.SkipWithError("curl failed");
      break;
    }
    state.PauseTiming();
    // Removed untimed so each iteration writes a new file, as the loader does after its cache is
    // freed.
    std::filesystem::remove(target);
    state.ResumeTiming();
  }
  g_curl_seconds = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * kFileBytes);
  state.counters["MB/s"] = kFileBytes / 1e6 / g_curl_seconds;
}

// Five fixed iterations on wall time; curl is registered first, so it runs before the loader.
BENCHMARK(BM_CurlCommand)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoaderHttps)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The loaders and the cache are freed while the fixture's folders still exist.
  cDataLoader::freeDataLoaders();
  cDataLoaderCachedFiles::freeInstance();
  // For example, 1.30 s against 1.00 s gives 1.30, reported as a defect; 1.20 s would be within
  // 1.25.
  if (g_loader_seconds > 0 && g_curl_seconds > 0) {
    const double ratio = g_loader_seconds / g_curl_seconds;
    std::printf("loader / curl -o: %.3f s / %.3f s = %.2f (%s)\n", g_loader_seconds, g_curl_seconds, ratio,
                ratio > 1.25 ? "DEFECT: above 1.25" : "within 1.25");
  }
  return 0;
}
