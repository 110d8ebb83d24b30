// The framework's fields over the in-memory dataset: the field classes and
// their conversions, display formats, ranges, validation and change events,
// required fields, calculated and lookup fields, and default versus
// program-made fields.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/base/DateUtils.h"
#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/FieldClasses.h"
#include "tests/dataset/support/field_test_support.h"
#include "tests/dataset/support/memory_dataset.h"

namespace {

using qeltest::MemoryDataSet;

// Ten field definitions, one per kind, given as name, type, size and whether a value is required;
// S holds 5 characters and W holds 4, and the order sets the field numbers.
std::vector<TFieldDef> AllKinds() {
  return {{u"S", ftString, 5, false},   {u"W", ftWideString, 4, false}, {u"SI", ftSmallint, 0, false},
          {u"I", ftInteger, 0, false},  {u"WO", ftWord, 0, false},      {u"L", ftLargeint, 0, false},
          {u"F", ftFloat, 0, false},    {u"B", ftBoolean, 0, false},    {u"D", ftDate, 0, false},
          {u"DT", ftDateTime, 0, false}};
}

// Every test starts on one empty row that is already in edit state, so fields can be written
// without calling Edit first.
class Fields : public ::testing::Test {
 protected:
  void SetUp() override {
    ds_.AddRow({});
    ds_.Open();
    ds_.Edit();
  }
  // The lookup goes through FieldByName, so an unknown name raises EDatabaseError rather than
  // giving null.
  TField* F(const char16_t* name) { return ds_.FieldByName(name); }
  MemoryDataSet ds_{AllKinds()};
};

TEST_F(Fields, DefaultFieldsHaveTheClassOfTheirKind) {
  EXPECT_TRUE(ds_.DefaultFields());
  EXPECT_NE(dynamic_cast<TStringField*>(F(u"S")), nullptr);
  EXPECT_NE(dynamic_cast<TWideStringField*>(F(u"W")), nullptr);
  EXPECT_NE(dynamic_cast<TSmallintField*>(F(u"SI")), nullptr);
  EXPECT_NE(dynamic_cast<TIntegerField*>(F(u"WO")), nullptr);  // a word field is an integer field
  EXPECT_NE(dynamic_cast<TLargeintField*>(F(u"L")), nullptr);
  EXPECT_NE(dynamic_cast<TFloatField*>(F(u"F")), nullptr);
  EXPECT_NE(dynamic_cast<TBooleanField*>(F(u"B")), nullptr);
  EXPECT_NE(dynamic_cast<TDateField*>(F(u"D")), nullptr);
  EXPECT_NE(dynamic_cast<TDateTimeField*>(F(u"DT")), nullptr);
  EXPECT_EQ(F(u"I")->FieldNo(), 4);
  EXPECT_EQ(F(u"s"), F(u"S"));  // the framework's lookup ignores case
  EXPECT_THROW(ds_.FieldByName(u"NONE"), EDatabaseError);
  // Default fields go with the close.
  ds_.Cancel();
  ds_.Close();
  EXPECT_EQ(ds_.FieldCount(), 0);
}

TEST_F(Fields, ValuesByKind) {
  // Size counts characters, not bytes: each ü is one of the five kept.
  F(u"S")->SetAsString(u"Müller-Lüdenscheid");  // cut at 5 characters
  EXPECT_EQ(F(u"S")->AsString(), u"Mülle");
  // The euro sign and delta count as one character each, so with size 4 only "z" is lost.
  F(u"W")->SetAsString(u"\u20AC\u0394xyz");
  EXPECT_EQ(F(u"W")->AsString(), u"\u20AC\u0394xy");
  F(u"SI")->SetAsString(u" -12 ");
  EXPECT_EQ(F(u"SI")->AsInteger(), -12);
  F(u"WO")->SetAsInteger(65535);
  EXPECT_EQ(F(u"WO")->AsLargeInt(), 65535);
  F(u"L")->SetAsLargeInt(int64_t{1} << 40);
  EXPECT_EQ(F(u"L")->AsString(), u"1099511627776");
  F(u"F")->SetAsString(u"12,5");  // the fixed decimal comma
  EXPECT_DOUBLE_EQ(F(u"F")->AsFloat(), 12.5);
  // The halfway value 12.5 gives 13, not the even 12.
  EXPECT_EQ(F(u"F")->AsInteger(), 13);
  F(u"B")->SetAsString(u"true");
  EXPECT_TRUE(F(u"B")->AsBoolean());
  // The 0.75 is the time part of the day; the date field keeps only the whole day.
  F(u"D")->SetAsDateTime(qeltest::Ymd(2024, 2, 29) + 0.75);  // the time is dropped
  EXPECT_DOUBLE_EQ(F(u"D")->AsDateTime(), qeltest::Ymd(2024, 2, 29));
  EXPECT_EQ(F(u"D")->AsString(), u"29.02.2024");
  F(u"DT")->SetAsDateTime(qeltest::Ymd(2024, 2, 29) + 0.5);
  EXPECT_DOUBLE_EQ(F(u"DT")->AsDateTime(), qeltest::Ymd(2024, 2, 29) + 0.5);
  // Variants.
  EXPECT_EQ(std::get<int32_t>(F(u"SI")->Value()), -12);
  F(u"I")->SetValue(Variant{String(u"77")});
  EXPECT_EQ(F(u"I")->AsInteger(), 77);
  // An empty variant makes the field null, and a null field reads as "" and 0.
  F(u"I")->SetValue(Variant{});
  EXPECT_TRUE(F(u"I")->IsNull());
  EXPECT_EQ(F(u"I")->AsString(), u"");
  EXPECT_EQ(F(u"I")->AsInteger(), 0);
}

TEST_F(Fields, ConversionsThatCannotBeMadeRaise) {
  // 40000 is above the smallint range, -1 is below the word range, and 2^33 is beyond 32 bits;
  // out-of-range values raise EDatabaseError, while text that is no number raises EConvertError.
  EXPECT_THROW(F(u"SI")->SetAsInteger(40000), EDatabaseError);
  EXPECT_THROW(F(u"WO")->SetAsInteger(-1), EDatabaseError);
  EXPECT_THROW(F(u"I")->SetAsLargeInt(int64_t{1} << 33), EDatabaseError);
  EXPECT_THROW(F(u"I")->SetAsString(u"12a"), EConvertError);
  EXPECT_THROW(F(u"B")->SetAsString(u"vielleicht"), EConvertError);
  EXPECT_THROW(F(u"D")->SetAsDateTime(-700000), EDatabaseError);  // before 1 Jan 0001
  F(u"L")->SetAsLargeInt(int64_t{1} << 40);
  // Reading does not cut: 2^40 cannot be answered as a 32-bit integer, so the read raises.
  EXPECT_THROW(F(u"L")->AsInteger(), EDatabaseError);
  // The refused values left the fields without value.
  EXPECT_TRUE(F(u"SI")->IsNull());
  EXPECT_TRUE(F(u"I")->IsNull());
}

TEST_F(Fields, DisplayAndEditFormats) {
  auto* f = dynamic_cast<TFloatField*>(F(u"F"));
  f->SetAsFloat(1234.5);
  EXPECT_EQ(f->DisplayText(), u"1234,5");
  f->SetDisplayFormat(u"#,##0.00");
  // In the format "," and "." stand for the grouping and decimal separators of the settings, so
  // the output uses "." and ",".
  EXPECT_EQ(f->DisplayText(), u"1.234,50");
  EXPECT_EQ(f->Text(), u"1.234,50");  // the edit text falls back to the display format
  f->SetEditFormat(u"0.000");
  // Once an edit format is set, Text uses it instead of the display format.
  EXPECT_EQ(f->Text(), u"1234,500");
  auto* d = dynamic_cast<TDateTimeField*>(F(u"D"));
  d->SetAsDateTime(qeltest::Ymd(2024, 2, 29));
  d->SetDisplayFormat(u"dd/mm/yyyy");
  EXPECT_EQ(d->DisplayText(), u"29.02.2024");  // "/" is the date separator of the settings
  // OnGetText replaces both texts; the display flag tells which one is asked for.
  f->OnGetText = [](TField&, String& text, bool display) { text = display ? u"shown" : u"edited"; };
  EXPECT_EQ(f->DisplayText(), u"shown");
  EXPECT_EQ(f->Text(), u"edited");
  // OnSetText takes over SetText completely: "abc" stores its length, 3.
  f->OnSetText = [](TField& field, const String& text) { field.SetAsFloat(static_cast<double>(text.size())); };
  f->SetText(u"abc");
  EXPECT_DOUBLE_EQ(f->AsFloat(), 3);
}

// With limits -99..99, 99 is accepted; 100 and -99.6 are outside and raise, leaving 99 in place.
TEST_F(Fields, RangesOfNumberFields) {
  auto* f = dynamic_cast<TNumericField*>(F(u"I"));
  f->SetMinValue(-99);
  f->SetMaxValue(99);
  f->SetAsInteger(99);
  EXPECT_THROW(f->SetAsInteger(100), EDatabaseError);
  EXPECT_THROW(f->SetAsFloat(-99.6), EDatabaseError);
  EXPECT_EQ(f->AsInteger(), 99);
}

// OnValidate can already read the new value (seen holds 5 and -5); raising from it restores 5.
// OnChange fires only for the accepted write, so changes stays at 1, and that write sets Modified.
TEST_F(Fields, ValidationSeesTheNewValueAndMayRefuseIt) {
  TField* f = F(u"I");
  f->SetAsInteger(1);
  std::vector<int> seen;
  f->OnValidate = [&](TField& field) {
    seen.push_back(field.AsInteger());
    if (field.AsInteger() < 0) DatabaseError(u"negativ");
  };
  int changes = 0;
  f->OnChange = [&](TField&) { ++changes; };
  f->SetAsInteger(5);
  EXPECT_THROW(f->SetAsInteger(-5), EDatabaseError);
  EXPECT_EQ(seen, (std::vector<int>{5, -5}));
  EXPECT_EQ(f->AsInteger(), 5);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(ds_.Modified());
}

// NR is marked required; the failed Post leaves the row in insert state so it can be completed and
// posted again.
TEST(FieldsRequired, PostRefusesAnEmptyRequiredField) {
  MemoryDataSet ds({{u"NR", ftInteger, 0, true}, {u"NAME", ftString, 10, false}});
  ds.Open();
  ds.Append();
  ds.FieldByName(u"NAME")->SetAsString(u"x");
  try {
    ds.Post();
    FAIL() << "posted";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Feld 'NR' muss einen Wert haben");
  }
  EXPECT_EQ(ds.State(), dsInsert);
  ds.FieldByName(u"NR")->SetAsInteger(1);
  ds.Post();
  EXPECT_EQ(ds.RowCount(), 1);
}

// ---- Calculated and lookup fields ----

class CalcFields : public ::testing::Test {
 protected:
  // Rows are NR i and PREIS i*10, so (1,10), (2,20), (3,30), (4,40).
  void SetUp() override {
    for (int i = 1; i <= 4; ++i) ds_.AddRow({i, i * 10});
    // Fields made by the program: the data fields and a calculated one.
    ds_.AddField(std::make_unique<TIntegerField>(u"NR"));
    ds_.AddField(std::make_unique<TIntegerField>(u"PREIS"));
    auto twice = std::make_unique<TIntegerField>(u"DOPPELT");
    twice->SetFieldKind(fkCalculated);
    ds_.AddField(std::move(twice));
    // The handler runs in the calculated-fields state, the only state in which DOPPELT accepts a
    // value.
    ds_.OnCalcFields = [this](TDataSet& ds) {
      ++calcs_;
      EXPECT_EQ(ds.State(), dsCalcFields);
      ds.FieldByName(u"DOPPELT")->SetAsInteger(ds.FieldByName(u"PREIS")->AsInteger() * 2);
    };
  }
  MemoryDataSet ds_{{{u"NR", ftInteger, 0, false}, {u"PREIS", ftInteger, 0, false}}};
  int calcs_ = 0;
};

TEST_F(CalcFields, ComputedForEveryBufferAndAfterChanges) {
  // Three buffers are filled on open and each one is calculated once, so calcs_ is 3.
  ds_.SetBufferCount(3);
  ds_.Open();
  EXPECT_FALSE(ds_.DefaultFields());
  // A calculated field has no field definition, so its number is 0.
  EXPECT_EQ(ds_.FieldByName(u"DOPPELT")->FieldNo(), 0);
  EXPECT_EQ(ds_.CalcFieldsSize(), 5);
  EXPECT_EQ(calcs_, 3);
  EXPECT_EQ(ds_.FieldByName(u"DOPPELT")->AsInteger(), 20);
  // Two rows on is the third row, PREIS 30, so DOPPELT is 60.
  ds_.MoveBy(2);
  EXPECT_EQ(ds_.FieldByName(u"DOPPELT")->AsInteger(), 60);
  // Outside the calculated-fields state a calculated field cannot be written.
  EXPECT_THROW(ds_.FieldByName(u"DOPPELT")->SetAsInteger(1), EDatabaseError);
  EXPECT_FALSE(ds_.FieldByName(u"DOPPELT")->CanModify());
  // A change of a data field computes them again.
  ds_.Edit();
  ds_.FieldByName(u"PREIS")->SetAsInteger(7);
  EXPECT_EQ(ds_.FieldByName(u"DOPPELT")->AsInteger(), 14);
  ds_.Cancel();
  EXPECT_EQ(ds_.FieldByName(u"DOPPELT")->AsInteger(), 60);
  // Program-made fields stay after the close.
  ds_.Close();
  EXPECT_EQ(ds_.FieldCount(), 3);
  EXPECT_THROW(ds_.AddField(std::make_unique<TIntegerField>(u"NR")), EDatabaseError);
}

// FEHLT matches no field definition, so Open raises and the dataset stays inactive.
TEST_F(CalcFields, AFieldWithoutDefinitionCannotOpen) {
  ds_.AddField(std::make_unique<TIntegerField>(u"FEHLT"));
  try {
    ds_.Open();
    FAIL() << "opened";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Felddefinition 'FEHLT' nicht gefunden");
  }
  EXPECT_FALSE(ds_.Active());
}

// Each item's NAMEID is matched against ID in names, and TEXT is returned: item 10 has NAMEID 2
// and gets "zwei", item 11 has 1 and gets "eins", and item 12 has 3, which matches no row, so the
// value is null.
TEST(LookupFields, ValueOfTheOtherDatasetsRecord) {
  MemoryDataSet names({{u"ID", ftInteger, 0, false}, {u"TEXT", ftString, 12, false}});
  names.AddRow({1, String(u"eins")});
  names.AddRow({2, String(u"zwei")});
  names.Open();

  MemoryDataSet items({{u"NR", ftInteger, 0, false}, {u"NAMEID", ftInteger, 0, false}});
  items.AddRow({10, 2});
  items.AddRow({11, 1});
  items.AddRow({12, 3});
  items.AddField(std::make_unique<TIntegerField>(u"NR"));
  items.AddField(std::make_unique<TIntegerField>(u"NAMEID"));
  auto lookup = std::make_unique<TStringField>(u"NAME", 12);
  lookup->SetFieldKind(fkLookup);
  lookup->SetLookupDataSet(&names);
  lookup->SetKeyFields(u"NAMEID");
  lookup->SetLookupKeyFields(u"ID");
  lookup->SetLookupResultField(u"TEXT");
  items.AddField(std::move(lookup));
  items.Open();
  EXPECT_EQ(items.FieldByName(u"NAME")->AsString(), u"zwei");
  items.Next();
  EXPECT_EQ(items.FieldByName(u"NAME")->AsString(), u"eins");
  items.Next();
  EXPECT_TRUE(items.FieldByName(u"NAME")->IsNull());  // no record 3
}

}  // namespace
