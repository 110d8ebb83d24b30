// Key searches and blobs of TQELTable on real engine files:
//
//   findkey      100,000 random FindKey on key 1     against  IdxReadExt of the
//                                                             same keys
//   miss         a filtered FindKey whose key exists but whose records the
//                filter rejects (1,000 records of one name)
//   locate       Locate by key 2 against Locate by a field that begins no key
//                (a filtered walk)
//   blobs        10 MB written into and read from part records, packed and
//                not (bytes per second)
//
// The table is the test table ARTIKEL (100,000 records, 100 per name, 1,000
// per group); the
// blob table has 1,000-byte parts. The engine is loaded by path
// (QEL_ENGINE_LIBRARY, or QEL_BENCH_ENGINE) in a temporary installation.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/streams/TStream.h"
#include "core/text/codec.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/qelvornixs.h"
#include "dataset/table/TQELTable.h"
#include "bench/dataset/bench_installation.h"
#include "tests/dataset/support/dataset_installation.h"
#include "tests/dataset/support/table_files.h"

namespace {

constexpr int32_t kRecords = 100000;
constexpr int32_t kSearches = 100000;
constexpr int64_t kBlobBytes = 10 * 1024 * 1024;

// 100 records per name and 1,000 per group (the engine keeps equal values of
// a key in chains; very long chains would measure the chains).
String NameOf(int32_t i) { return u"Artikel " + Utf8ToUnicode(std::to_string(i % 1000)); }
std::string GroupOf(int32_t i) { return "G" + std::to_string(i % 100); }

qeltest::TestTable BlobTable() {
  qeltest::TestTable t;
  t.catalogueName = "BLOBS";
  t.recLen = 1026;
  t.fileNo = 4730;
  t.keys = {{2, 12, u'A', "OWNERLNR"}};
  t.fieldLines = {"OWNER,2,6,0,,0,0,4,,", "LAUFNR,8,6,0,,0,0,4,,", "USED,14,6,0,,0,0,4,,", "VERS,20,6,0,,0,0,4,,",
                  "DATA,26,1000,0,,0,0,9,,"};
  return t;
}

class Bench {
 public:
  static Bench& Get() {
    static Bench bench;
    return bench;
  }
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  const String& Artikel() const { return artikel_; }
  const String& Blobs() const { return blobs_; }
  int32_t Task() const { return QELDefaultDatabase()->hVornixs(); }

 private:
  Bench() {
    inst_ = qelbench::OpenBenchInstallation(why_);
    if (!why_.empty()) return;
    qeltest::WriteCatalogue({"ARTIKEL", "BLOBS"});
    qeltest::WriteHeaderFile(qeltest::ArtikelTable());
    qeltest::WriteHeaderFile(BlobTable());
    artikel_ = u"C:\\DATEN\\ARTIKEL";
    blobs_ = u"C:\\DATEN\\BLOBS";
    qeltest::CreateRecordFile(qeltest::ArtikelTable(), artikel_ + u".DAT");
    qeltest::CreateRecordFile(BlobTable(), blobs_ + u".DAT");
    const int32_t file = vorx::IdxOpenStr(Task(), artikel_ + u".DAT");
    for (int32_t i = 1; i <= kRecords; ++i) {
      std::vector<uint8_t> record = qeltest::ArtikelRecord(i, UnicodeToUtf8(NameOf(i)), GroupOf(i), i * 0.25, i);
      record.resize(64, 0);
      vorx::IdxWrite(Task(), file, record.data());
    }
    vorx::IdxClose(Task(), file);
    ok_ = true;
  }

  std::unique_ptr<qeltest::DatasetInstallation> inst_;
  String artikel_;
  String blobs_;
  bool ok_ = false;
  std::string why_;
};

void Skip(benchmark::State& state) { state.SkipWithError(Bench::Get().why().c_str()); }

std::vector<int32_t> RandomKeys() {
  std::mt19937 random(42);
  std::uniform_int_distribution<int32_t> pick(1, kRecords);
  std::vector<int32_t> keys(kSearches);
  for (int32_t& k : keys) k = pick(random);
  return keys;
}

void BM_FindKey_Table(benchmark::State& state) {
  if (!Bench::Get().ok()) return Skip(state);
  TQELTable table;
  table.SetTableName(Bench::Get().Artikel());
  table.Open();
  const std::vector<int32_t> keys = RandomKeys();
  for (auto _ : state)
    for (int32_t k : keys)
      if (!table.FindKey({k})) state.SkipWithError("not found");
  state.SetItemsProcessed(state.iterations() * kSearches);
}

void BM_FindKey_Exports(benchmark::State& state) {
  if (!Bench::Get().ok()) return Skip(state);
  const int32_t task = Bench::Get().Task();
  const int32_t file = vorx::IdxOpenStr(task, Bench::Get().Artikel() + u".DAT");
  const std::vector<int32_t> keys = RandomKeys();
  std::vector<uint8_t> record(64, ' ');
  for (auto _ : state)
    for (int32_t k : keys) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%06d", k);
      std::copy(digits, digits + 6, record.begin());
      int32_t position = -1;
      if (vorx::IdxReadExt(task, file, record.data(), &position) != 0) state.SkipWithError("not found");
    }
  vorx::IdxClose(task, file);
  state.SetItemsProcessed(state.iterations() * kSearches);
}

void BM_FindKey_FilteredMiss(benchmark::State& state) {
  if (!Bench::Get().ok()) return Skip(state);
  TQELTable table;
  table.SetTableName(Bench::Get().Artikel());
  table.SetIndexName(u"NAME");
  table.OnFilterRecord = [](TDataSet&, bool& accept) { accept = false; };
  table.SetFiltered(true);
  table.Open();
  for (auto _ : state)
    if (table.FindKey({String(u"Artikel 500")})) state.SkipWithError("found");
}

void BM_Locate(benchmark::State& state) {
  if (!Bench::Get().ok()) return Skip(state);
  TQELTable table;
  table.SetTableName(Bench::Get().Artikel());
  table.Open();
  // By key: NAME begins key 2. By filter: MENGE begins no key.
  const bool byKey = state.range(0) == 0;
  for (auto _ : state) {
    const bool found = byKey ? table.Locate(u"NAME", {String(u"Artikel 999")}, 0)
                             : table.Locate(u"MENGE", {99999}, 0);
    if (!found) state.SkipWithError("not found");
  }
  state.SetLabel(byKey ? "by key" : "by filter");
}

void BM_Blobs(benchmark::State& state) {
  if (!Bench::Get().ok()) return Skip(state);
  const bool packed = state.range(0) != 0;
  const bool reading = state.range(1) != 0;
  TQELTable table;
  table.SetTableName(Bench::Get().Blobs());
  table.Open();
  TMemoryStream data;
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(static_cast<size_t>(kBlobBytes));
  // Half text-like, half random: packing has work to do and something to gain.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = i % 2048 < 1024 ? static_cast<uint8_t>("Blobdaten "[i % 10]) : static_cast<uint8_t>(random());
  data.WriteBuffer(bytes.data(), kBlobBytes);
  const int32_t owner = packed ? 2 : 1;
  table.writeBlobStream({owner}, u"DATA", u"USED", u"LAUFNR", u"VERS", packed, data, 1);
  for (auto _ : state) {
    if (reading) {
      TMemoryStream out;
      int32_t version = 0;
      table.readBlobStream({owner}, u"DATA", u"USED", u"LAUFNR", u"VERS", packed, out, version);
      if (out.Size() != kBlobBytes) state.SkipWithError("wrong size");
    } else {
      table.writeBlobStream({owner}, u"DATA", u"USED", u"LAUFNR", u"VERS", packed, data, 1);
    }
  }
  state.SetBytesProcessed(state.iterations() * kBlobBytes);
  state.SetLabel(std::string(reading ? "read" : "write") + (packed ? ", packed" : ""));
}

}  // namespace

BENCHMARK(BM_FindKey_Table)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindKey_Exports)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindKey_FilteredMiss)->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Locate)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blobs)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
