// The DCL codec (platform/codec/pkware_dcl.h) beside zlib at level 6 on the same
// data, and the record compression of the dataset layer per packing kind.
//
// BM_Pack/<data> and BM_Unpack/<data> run both codecs on the same bytes in
// every iteration and time each on its own. Counters:
//   dcl_MBps, zlib_MBps   unpacked megabytes (10^6) per second
//   speed_ratio           dcl_MBps / zlib_MBps (above 1: DCL is faster)
//   dcl_size, zlib_size   packed size / unpacked size
//   size_ratio            DCL packed size / zlib packed size (above 1: DCL
//                         packs less well)
// DCL runs with binary literals and the 4096-byte dictionary, as every
// caller of the system does.
//
// BM_Records/<kind>/<area> packs (Compress) and unpacks (Expand) stored
// records through cQELDBCompressor; items per second are records packed and
// unpacked again.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dataset/compress/cQELDBCompressor.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/fields/TQELFlds.h"
#include "platform/codec/pkware_dcl.h"
#include "tests/dataset/support/price_layout.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Data sets.

// Text of the trades: invoice and quotation lines, blank-padded columns.
Bytes TextData(size_t size, uint32_t seed) {
  static const char* kWords[] = {"Malerarbeiten", "Treppenhaus", "Fassade", "Dispersion", "weiss", "zweimal",
                                 "gestrichen",    "Position",    "m2",      "Stk",        "Gerüst", "Abdeckarbeiten",
                                 "Tapezieren",    "Raufaser",    "Decke",   "Wand",       "Einheitspreis", "EUR"};
  std::mt19937 rng(seed);
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    std::string line = std::to_string(rng() % 900 + 100) + ".";
    int words = 3 + static_cast<int>(rng() % 6);
    for (int i = 0; i < words; ++i) line += std::string(" ") + kWords[rng() % (sizeof kWords / sizeof *kWords)];
    line.resize(60 + rng() % 20, ' ');
    line += std::to_string((rng() % 100000) / 100.0).substr(0, 7) + "\r\n";
    out.insert(out.end(), line.begin(), line.end());
  }
  out.resize(size);
  return out;
}

// Price-like binary areas: small integers, prices x 1000, short codes and
// many zero bytes.
Bytes PriceData(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size, 0);
  for (size_t pos = 0; pos + 16 <= size; pos += 16) {
    uint32_t price = 1000 + rng() % 200000;
    for (int i = 0; i < 4; ++i) out[pos + i] = static_cast<uint8_t>(price >> (8 * i));
    out[pos + 4] = static_cast<uint8_t>(rng() % 4);
    out[pos + 8] = 'A' + static_cast<uint8_t>(rng() % 3);
    out[pos + 9] = 'B';
    if (rng() % 3 == 0) out[pos + 12] = static_cast<uint8_t>(rng());
  }
  return out;
}

Bytes RandomData(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

const Bytes& DataSet(int id) {
  static const std::vector<Bytes> sets = {
      TextData(200, 1),  TextData(1000, 2),  TextData(4000, 3),       //
      PriceData(200, 4), PriceData(1000, 5), PriceData(4000, 6),      //
      TextData(10 * 1000 * 1000, 7),                                  // the blob
      RandomData(1000 * 1000, 8),
  };
  return sets[static_cast<size_t>(id)];
}

const char* DataName(int id) {
  static const char* names[] = {"text200", "text1000", "text4000", "price200",
                                "price1000", "price4000", "blob10MB", "random1MB"};
  return names[id];
}

// ---------------------------------------------------------------------------
// The two codecs.

Bytes DclPack(const Bytes& in) {
  Bytes out;
  if (platform::dcl::ImplodeBuffer(in.data(), in.size(), platform::dcl::kBinary, 4096, out) != 0) std::abort();
  return out;
}

Bytes DclUnpack(const Bytes& in, size_t size) {
  Bytes out;
  out.reserve(size);
  if (platform::dcl::ExplodeBuffer(in.data(), in.size(), out) != 0) std::abort();
  return out;
}

Bytes ZlibPack(const Bytes& in) {
  uLongf length = compressBound(in.size());
  Bytes out(length);
  if (compress2(out.data(), &length, in.data(), in.size(), 6) != Z_OK) std::abort();
  out.resize(length);
  return out;
}

Bytes ZlibUnpack(const Bytes& in, size_t size) {
  Bytes out(size);
  uLongf length = size;
  if (uncompress(out.data(), &length, in.data(), in.size()) != Z_OK || length != size) std::abort();
  return out;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Report(benchmark::State& state, double bytes, double dclSeconds, double zlibSeconds, size_t size,
            size_t dclPacked, size_t zlibPacked) {
  double dcl = bytes / dclSeconds / 1e6;
  double zlib = bytes / zlibSeconds / 1e6;
  state.counters["dcl_MBps"] = dcl;
  state.counters["zlib_MBps"] = zlib;
  state.counters["speed_ratio"] = dcl / zlib;
  state.counters["dcl_size"] = static_cast<double>(dclPacked) / static_cast<double>(size);
  state.counters["zlib_size"] = static_cast<double>(zlibPacked) / static_cast<double>(size);
  state.counters["size_ratio"] = static_cast<double>(dclPacked) / static_cast<double>(zlibPacked);
}

void BM_Pack(benchmark::State& state) {
  const Bytes& data = DataSet(static_cast<int>(state.range(0)));
  state.SetLabel(DataName(static_cast<int>(state.range(0))));
  Clock::duration dcl{}, zlib{};
  size_t dclPacked = 0, zlibPacked = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    Bytes a = DclPack(data);
    auto t1 = Clock::now();
    Bytes b = ZlibPack(data);
    auto t2 = Clock::now();
    dcl += t1 - t0;
    zlib += t2 - t1;
    dclPacked = a.size();
    zlibPacked = b.size();
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
  }
  double bytes = static_cast<double>(data.size()) * static_cast<double>(state.iterations());
  Report(state, bytes, Seconds(dcl), Seconds(zlib), data.size(), dclPacked, zlibPacked);
}

void BM_Unpack(benchmark::State& state) {
  const Bytes& data = DataSet(static_cast<int>(state.range(0)));
  state.SetLabel(DataName(static_cast<int>(state.range(0))));
  Bytes dclPacked = DclPack(data);
  Bytes zlibPacked = ZlibPack(data);
  if (DclUnpack(dclPacked, data.size()) != data) std::abort();
  Clock::duration dcl{}, zlib{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    Bytes a = DclUnpack(dclPacked, data.size());
    auto t1 = Clock::now();
    Bytes b = ZlibUnpack(zlibPacked, data.size());
    auto t2 = Clock::now();
    dcl += t1 - t0;
    zlib += t2 - t1;
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
  }
  double bytes = static_cast<double>(data.size()) * static_cast<double>(state.iterations());
  Report(state, bytes, Seconds(dcl), Seconds(zlib), data.size(), dclPacked.size(), zlibPacked.size());
}

BENCHMARK(BM_Pack)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unpack)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Records through cQELDBCompressor.

constexpr int32_t kAreaPos = 20;

// The price layout of the tests (tests/dataset/support/price_layout.h).
const TQELFlds& PriceFields() {
  static const std::unique_ptr<TQELFlds> fields = qeltest::MakePriceLayout();
  return *fields;
}

// A record of the kind with an area of the given size: text filled to about
// two thirds, then blanks; PK text data; price values of a typical article.
Bytes MakeRecord(TQELCompress kind, int32_t area, uint32_t seed) {
  Bytes record(static_cast<size_t>(kAreaPos + area), 'k');
  record[0] = record[1] = 0;
  if (kind == TACKGPreis) {
    const TQELFlds& f = PriceFields();
    std::fill(record.begin() + kAreaPos, record.end(), 0);
    f.GetFieldOfIdx(4)->SetLongVal(record.data(), static_cast<int32_t>(seed));
    f.GetFieldOfIdx(8)->SetDoubleVal(record.data(), 12.5);
    for (int i = 9; i <= 13; ++i) f.GetFieldOfIdx(i)->SetDoubleVal(record.data(), i == 9 ? 0.95 : 1.0);
    f.GetFieldOfIdx(14)->SetDoubleVal(record.data(), 45.3);
    f.GetFieldOfIdx(18)->SetAnsiStrVal(record.data(), "m2");
    f.GetFieldOfIdx(19)->SetAnsiStrVal(record.data(), "");
    f.GetFieldOfIdx(21)->SetLongVal(record.data(), -1);
    return record;
  }
  Bytes text = TextData(static_cast<size_t>(area), seed);
  if (kind == TACText) std::fill(text.begin() + area * 2 / 3, text.end(), ' ');
  std::copy(text.begin(), text.end(), record.begin() + kAreaPos);
  return record;
}

void BM_Records(benchmark::State& state) {
  const auto kind = static_cast<TQELCompress>(state.range(0));
  const int32_t area = kind == TACKGPreis ? 132 : static_cast<int32_t>(state.range(1));
  static const char* kNames[] = {"", "text", "PK", "price"};
  state.SetLabel(std::string(kNames[kind]) + " area " + std::to_string(area));
  cQELDBCompressor comp;
  comp.SetQELCompress(kind);
  comp.SetCompArea(kAreaPos, area);
  const TQELFlds* fields = kind == TACKGPreis ? &PriceFields() : nullptr;
  std::vector<Bytes> records;
  for (uint32_t i = 0; i < 64; ++i) records.push_back(MakeRecord(kind, area, i + 1));
  const int32_t recLen = kAreaPos + area;
  Bytes target(static_cast<size_t>(recLen) + 10);
  size_t i = 0;
  double storedBytes = 0;
  for (auto _ : state) {
    const Bytes& record = records[i++ % records.size()];
    comp.Compress(record.data(), target.data(), recLen, fields);
    storedBytes += target[0] | (target[1] << 8);
    comp.Expand(target.data(), fields, recLen);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["stored_share"] = storedBytes / static_cast<double>(state.iterations()) / recLen;
}

BENCHMARK(BM_Records)
    ->ArgsProduct({{TACText, TACPKWare}, {200, 1000, 4000}})
    ->Args({TACKGPreis, 132})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
