// Record layout conversions and filter tests of the dataset layer.
//
// BM_ReadForm/<form> and BM_WriteForm/<form>: one field of each stored form
// converted from the record into its native buffer (GetNativeFld) and back
// (SetNativeFld), as a dataset does for every field value it shows or
// posts. The counter "conv/s" is conversions per second.
// BM_FilterThreeTerms: "NAME = 'Mei*' AND PLZ >= 70000 AND PREIS < 100,5"
// tested on records of which about a sixth pass; "records/s" is records
// tested per second (the term values were prepared once, when the filter
// was parsed).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dataset/fields/TQELFld.h"
#include "dataset/fields/TQELFlds.h"
#include "dataset/filter/FieldFilterCallbacks.h"
#include "dataset/filter/FilterParser.h"
#include "dataset/framework/NativeBuffer.h"

namespace {

struct StoredForm {
  int32_t typ, len, nlen;
  double value;  // a value of the native kind (texts use their own)
};

// One representative field per stored form, in the order of the forms.
const StoredForm kForms[] = {
    {TAFStr, 30, 0, 0},        {TAFUpString, 30, 0, 0},    {TAFDownString, 30, 0, 0},  {TAFWideStr, 40, 0, 0},
    {TAFWideUpString, 40, 0, 0}, {TAFWideDownString, 40, 0, 0}, {TAFInt, 8, 0, -123456}, {TAFUInt, 8, 0, 1234567},
    {TAFFloat, 9, 2, -12345.67}, {TAFUFloat, 9, 2, 12345.67}, {TAFDatum, 8, 0, 738945},  {TAFKehrDatum, 8, 0, 738945},
    {TAFBinInt, 2, 0, -1234},  {TAFBinWord, 2, 0, 54321},   {TAFBinLong, 4, 0, -123456}, {TAFBinDWord, 4, 0, 7654321},
    {TAFBinFloat, 4, 0, 1.5},  {TAFBinNormWord, 2, 0, 4321}, {TAFAttr, 4, 5, 1},        {TAFBoolean, 1, 0, 1},
    {TAFBinData, 30, 0, 0},    {TAFDateTime, 8, 0, 738945.5 * kMSecsPerDay}, {TAFXRFloat, 5, 0, -1234.56},
    {TAFKeyDateTime, 8, 0, 738945.5 * kMSecsPerDay},
};

TQELFld MakeField(const StoredForm& s) {
  TQELFldParams p;
  p.RecLaenge = 64;
  p.Name = u"F";
  p.QELTyp = s.typ;
  p.QELPos = 8;
  p.QELLen = s.len;
  p.QELNLen = s.nlen;
  return TQELFld(p);
}

// The native buffer of the field's kind holding the form's sample value.
std::vector<uint8_t> NativeValue(const TQELFld& f, const StoredForm& s) {
  std::vector<uint8_t> buf(static_cast<size_t>(std::max(NativeDataSize(f.FieldType(), f.Size()), 8) + 64), 0);
  switch (f.FieldType()) {
    case ftString:
    case ftMemo: std::memcpy(buf.data(), "Meier & Söhne GmbH", 18); break;
    case ftWideString:
    case ftWideMemo: std::memcpy(buf.data(), u"Meier & Söhne GmbH", 36); break;
    case ftSmallint: WriteNative(buf.data(), static_cast<int16_t>(s.value)); break;
    case ftWord: WriteNative(buf.data(), static_cast<uint16_t>(s.value)); break;
    case ftInteger:
    case ftDate: WriteNative(buf.data(), static_cast<int32_t>(s.value)); break;
    case ftLargeint: WriteNative(buf.data(), static_cast<int64_t>(s.value)); break;
    default: WriteNative(buf.data(), s.value); break;
  }
  return buf;
}

void SetLabel(benchmark::State& state, const TQELFld& f) { state.SetLabel(QELTypName(f.QELTyp())); }

void BM_WriteForm(benchmark::State& state) {
  const StoredForm& form = kForms[state.range(0)];
  const TQELFld f = MakeField(form);
  const std::vector<uint8_t> value = NativeValue(f, form);
  std::vector<uint8_t> record(64, 0);
  for (auto _ : state) {
    f.SetNativeFld(false, record.data(), -1, -1, value.data());
    benchmark::DoNotOptimize(record.data());
  }
  SetLabel(state, f);
  state.counters["conv/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReadForm(benchmark::State& state) {
  const StoredForm& form = kForms[state.range(0)];
  const TQELFld f = MakeField(form);
  std::vector<uint8_t> value = NativeValue(f, form);
  std::vector<uint8_t> record(64, 0);
  f.SetNativeFld(false, record.data(), -1, -1, value.data());
  for (auto _ : state) {
    f.GetNativeFld(false, record.data(), value.data());
    benchmark::DoNotOptimize(value.data());
  }
  SetLabel(state, f);
  state.counters["conv/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_WriteForm)->DenseRange(0, static_cast<int>(std::size(kForms)) - 1);
BENCHMARK(BM_ReadForm)->DenseRange(0, static_cast<int>(std::size(kForms)) - 1);

void BM_FilterThreeTerms(benchmark::State& state) {
  TQELFlds flds;
  auto add = [&](const char16_t* name, int32_t typ, int32_t pos, int32_t len, int32_t nlen) {
    TQELFldParams p;
    p.RecLaenge = 40;
    p.Name = name;
    p.QELTyp = typ;
    p.QELPos = pos;
    p.QELLen = len;
    p.QELNLen = nlen;
    flds.Add(new TQELFld(p));
  };
  add(u"NAME", TAFStr, 0, 20, 0);
  add(u"PLZ", TAFInt, 20, 6, 0);
  add(u"PREIS", TAFFloat, 26, 9, 2);
  const char16_t* names[] = {u"Meier", u"Maier", u"Meister", u"Müller", u"Schmidt", u"Meinhardt"};
  std::vector<std::vector<uint8_t>> records;
  for (int i = 0; i < 600; ++i) {
    std::vector<uint8_t> r(40, ' ');
    flds.FieldByName(u"NAME")->SetAsAnsiString(r.data(), names[i % 6]);
    flds.FieldByName(u"PLZ")->SetLongVal(r.data(), 60000 + (i * 7919) % 30000);
    flds.FieldByName(u"PREIS")->SetDoubleVal(r.data(), (i % 40) * 5.25);
    records.push_back(std::move(r));
  }
  const auto filter = CreateQELFilter(u"NAME = 'Mei*' AND PLZ >= 70000 AND PREIS < 100,5", 0,
                                      MakeFieldFilterCreator(flds));
  const TQELFilterTester tester = MakeFieldFilterTester(flds);
  size_t i = 0, passed = 0;
  for (auto _ : state) {
    passed += filter->IsFilterTrue(records[i].data(), 0, tester) ? 1 : 0;
    if (++i == records.size()) i = 0;
  }
  benchmark::DoNotOptimize(passed);
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FilterThreeTerms);

}  // namespace

BENCHMARK_MAIN();
