// Datasets over engine files against the engine's exports themselves, on
// 100,000 records of the test table ARTIKEL (record length 48, three keys):
//
//   write   Append, five fields set, Post          against  five fields
//                                                            encoded, IdxWrite
//   read    First, Next to the end, three fields    against  IdxStartGroeGleich,
//           read                                             IdxReadNextExt to
//                                                            the end, the same
//                                                            three decoded
//   edit    Edit, PREIS set, Post, Next over all    against  IdxReadNextExt,
//                                                            IdxLockRec, IdxReadExt,
//                                                            PREIS set,
//                                                            IdxRewriteExt,
//                                                            IdxUnlockRec
//
// Both sides encode and decode fields through the same record layout
// (TQELFld), the dataset through its field objects. Records are locked on
// both sides (the main ini file asks for locks between programs). The engine
// is loaded by path (QEL_ENGINE_LIBRARY, or QEL_BENCH_ENGINE) into the
// dataset layer's entry table, in a temporary installation. The ratio of
// each pair (dataset time / export time) is what bench/README.md records.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/qelvornixs.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/fields/TQELFlds.h"
#include "dataset/table/TQELTable.h"
#include "bench/dataset/bench_installation.h"
#include "tests/dataset/support/dataset_installation.h"
#include "tests/dataset/support/table_files.h"

namespace {

constexpr int32_t kRecords = 100000;

// The secondary keys: 100 records per name, 1000 per group (the engine keeps
// equal values of a key in chains; a few very long chains would measure the
// chains, not the layers).
String NameOf(int32_t i) { return u"Artikel " + Utf8ToUnicode(std::to_string(i % 1000)); }
String GroupOf(int32_t i) { return u"G" + Utf8ToUnicode(std::to_string(i % 100)); }

// The installation, the engine and the read/edit table, made once.
class Bench {
 public:
  static Bench& Get() {
    static Bench bench;
    return bench;
  }
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

  // A new, empty table file: its name without ".DAT".
  String FreshTable() {
    const String name = u"C:\\DATEN\\W" + Utf8ToUnicode(std::to_string(++tables_)) + u"\\ARTIKEL";
    qeltest::CreateRecordFile(qeltest::ArtikelTable(), name + u".DAT");
    return name;
  }
  const String& ReadTable() const { return read_; }
  int32_t Task() const { return QELDefaultDatabase()->hVornixs(); }
  // The layout of ARTIKEL, as the dataset builds it.
  TQELFlds& Layout() { return *layout_; }

 private:
  Bench() {
    inst_ = qelbench::OpenBenchInstallation(why_);
    if (!why_.empty()) return;
    qeltest::WriteCatalogue({"ARTIKEL"});
    qeltest::WriteHeaderFile(qeltest::ArtikelTable());
    read_ = FreshTable();
    TQELTable table;
    table.SetTableName(read_);
    table.Open();
    layout_ = std::make_unique<TQELFlds>(table.QELTable()->Fields());
    for (int32_t i = 1; i <= kRecords; ++i) {
      table.Append();
      SetFields(table, i);
      table.Post();
    }
    ok_ = true;
  }

 public:
  static void SetFields(TQELDataSet& table, int32_t i) {
    table.FieldByName(u"NR")->SetAsInteger(i);
    table.FieldByName(u"NAME")->SetAsString(NameOf(i));
    table.FieldByName(u"GRUPPE")->SetAsString(GroupOf(i));
    table.FieldByName(u"PREIS")->SetAsFloat(i * 0.25);
    table.FieldByName(u"MENGE")->SetAsInteger(i % 1000);
  }

 private:
  std::unique_ptr<qeltest::DatasetInstallation> inst_;
  std::unique_ptr<TQELFlds> layout_;
  String read_;
  int32_t tables_ = 0;
  bool ok_ = false;
  std::string why_;
};

// The raw side's field access: the layout's conversions, as the dataset's
// fields do them.
struct RawFields {
  TQELFld* nr;
  TQELFld* name;
  TQELFld* gruppe;
  TQELFld* preis;
  TQELFld* menge;
  explicit RawFields(TQELFlds& layout)
      : nr(layout.FieldByName(u"NR")),
        name(layout.FieldByName(u"NAME")),
        gruppe(layout.FieldByName(u"GRUPPE")),
        preis(layout.FieldByName(u"PREIS")),
        menge(layout.FieldByName(u"MENGE")) {}

  void Encode(uint8_t* record, int32_t i) const {
    layout_init(record);
    const int32_t number = i;
    nr->SetNativeFldAs(ftInteger, false, record, 4, -1, &number);
    const AnsiString text = UnicodeToAnsi(NameOf(i));
    name->SetNativeFldAs(ftString, false, record, 21, -1, text.c_str());
    const AnsiString group = UnicodeToAnsi(GroupOf(i));
    gruppe->SetNativeFldAs(ftString, false, record, 5, -1, group.c_str());
    SetPreis(record, i * 0.25);
    const int32_t amount = i % 1000;
    menge->SetNativeFldAs(ftInteger, false, record, 4, -1, &amount);
  }
  void SetPreis(uint8_t* record, double value) const { preis->SetNativeFldAs(ftFloat, false, record, 8, -1, &value); }
  // Reads NR, NAME and PREIS as the dataset's fields hand them out.
  double Decode(const uint8_t* record) const {
    int32_t number = 0;
    nr->GetNativeFldAs(ftInteger, false, record, &number);
    char text[32];
    name->GetNativeFldAs(ftString, false, record, text);
    const String shown = AnsiToUnicode(text);
    double value = 0;
    preis->GetNativeFldAs(ftFloat, false, record, &value);
    return number + value + static_cast<double>(shown.size());
  }
  void layout_init(uint8_t* record) const { std::fill(record, record + 48, ' '); }
};

void Skip(benchmark::State& state) { state.SkipWithError(Bench::Get().why().c_str()); }

void BM_Write_Dataset(benchmark::State& state) {
  if (!Bench::Get().ok()) return Skip(state);
  for (auto _ : state) {
    state.PauseTiming();
    TQELTable table;
    table.SetTableName(Bench::Get().FreshTable());
    table.Open();
    state.ResumeTiming();
    for (int32_t i = 1; i <= kRecords; ++i) {
      table.Append();
      Bench::SetFields(table, i);
      table.Post();
    }
    state.PauseTiming();
    table.Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Write_Exports(benchmark::State& state) {
  if (!Bench::Get().ok()) return Skip(state);
  const RawFields fields(Bench::Get().Layout());
  const int32_t task = Bench::Get().Task();
  for (auto _ : state) {
    state.PauseTiming();
    const int32_t file = vorx::IdxOpenStr(task, Bench::Get().FreshTable() + u".DAT");
    std::vector<uint8_t> record(64, 0);
    state.ResumeTiming();
    for (int32_t i = 1; i <= kRecords; ++i) {
      fields.Encode(record.data(), i);
      int32_t position = -1;
      if (vorx::IdxWriteExt(task, file, record.data(), &position) != 0) state.SkipWithError("write failed");
    }
    state.PauseTiming();
    vorx::IdxClose(task, file);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Read_Dataset(benchmark::State& state) {
  if (!Bench::Get().ok()) return Skip(state);
  TQELTable table;
  table.SetTableName(Bench::Get().ReadTable());
  table.SetBufferCount(static_cast<int32_t>(state.range(0)));
  table.Open();
  TField* nr = table.FieldByName(u"NR");
  TField* name = table.FieldByName(u"NAME");
  TField* preis = table.FieldByName(u"PREIS");
  for (auto _ : state) {
    double sum = 0;
    int32_t count = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      sum += nr->AsInteger() + preis->AsFloat() + static_cast<double>(name->AsString().size());
      ++count;
    }
    benchmark::DoNotOptimize(sum);
    if (count != kRecords) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Read_Exports(benchmark::State& state) {
  if (!Bench::Get().ok()) return Skip(state);
  const RawFields fields(Bench::Get().Layout());
  const int32_t task = Bench::Get().Task();
  const int32_t file = vorx::IdxOpenStr(task, Bench::Get().ReadTable() + u".DAT");
  std::vector<uint8_t> record(64, 0);
  for (auto _ : state) {
    double sum = 0;
    int32_t count = 0;
    std::fill(record.begin(), record.end(), 0);
    vorx::IdxStartGroeGleich(task, file, record.data(), 1);
    int32_t position = -1;
    while (vorx::IdxReadNextExt(task, file, record.data(), &position) == 0) {
      sum += fields.Decode(record.data());
      ++count;
    }
    benchmark::DoNotOptimize(sum);
    if (count != kRecords) state.SkipWithError("wrong count");
  }
  vorx::IdxClose(task, file);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Edit_Dataset(benchmark::State& state) {
  if (!Bench::Get().ok()) return Skip(state);
  TQELTable table;
  table.SetTableName(Bench::Get().ReadTable());
  table.SetBufferCount(static_cast<int32_t>(state.range(0)));
  table.Open();
  TField* preis = table.FieldByName(u"PREIS");
  double delta = 0;
  for (auto _ : state) {
    delta += 1;
    for (table.First(); !table.Eof(); table.Next()) {
      table.Edit();
      preis->SetAsFloat(preis->AsFloat() + delta);
      table.Post();
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Edit_Exports(benchmark::State& state) {
  if (!Bench::Get().ok()) return Skip(state);
  const RawFields fields(Bench::Get().Layout());
  const int32_t task = Bench::Get().Task();
  const int32_t file = vorx::IdxOpenStr(task, Bench::Get().ReadTable() + u".DAT");
  std::vector<uint8_t> record(64, 0);
  std::vector<uint8_t> current(64, 0);
  double delta = 0;
  for (auto _ : state) {
    delta += 1;
    std::fill(record.begin(), record.end(), 0);
    vorx::IdxStartGroeGleich(task, file, record.data(), 1);
    int32_t position = -1;
    while (vorx::IdxReadNextExt(task, file, record.data(), &position) == 0) {
      current = record;
      if (vorx::IdxLockRec(task, file, current.data()) != 0) state.SkipWithError("lock failed");
      if (vorx::IdxReadExt(task, file, current.data(), &position) != 0) state.SkipWithError("read failed");
      double value = 0;
      fields.preis->GetNativeFldAs(ftFloat, false, current.data(), &value);
      fields.SetPreis(current.data(), value + delta);
      if (vorx::IdxRewriteExt(task, file, current.data(), &position) != 0) state.SkipWithError("rewrite failed");
      vorx::IdxUnlockRec(task, file, current.data());
    }
  }
  vorx::IdxClose(task, file);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_Write_Dataset)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Exports)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_Dataset)->Arg(1)->Arg(5)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_Exports)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edit_Dataset)->Arg(1)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edit_Exports)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
