// Fields beside the record: external fields with their edit cycle on a real
// engine file, the field types of AddExtern*, lookup fields, isFieldEmpty.
#include <gtest/gtest.h>

#include <map>

#include "dataset/errors/TQELDataSetException.h"
#include "dataset/table/TQELDBExternalFields.h"
#include "dataset/table/TQELStringField.h"
#include "tests/dataset/support/field_test_support.h"
#include "tests/dataset/support/key_table_fixture.h"

namespace {

using namespace qeltest;

// Every test starts from the SUCHE rows written in SetUp.
class QELExtern : public KeyTableTest {
 protected:
  void SetUp() override {
    KeyTableTest::SetUp();
    WriteSucheRows();
  }
  // SUCHE with the external fields NOTIZ and INFO, kept by NR in store_.
  TQELTable& WithExternals() {
    TQELTable& t = Table(1, kSuche);
    // NOTIZ is a narrow and INFO a wide string, both 30 long; their values come from the two
    // events below, not from the record.
    t.AddExternFieldExt(ftString, u"NOTIZ", u"", true, true, true, 30, u"Notiz");
    t.AddExternFieldExt(ftWideString, u"INFO", u"", true, true, true, 30, u"Info");
    TQELDBExternalFields& ext = t.ExternalFields();
    // Reads store_ by the current record's NR and the field name; a missing entry comes back as an
    // empty string through map operator[].
    ext.OnGetFieldDataX = [this, &t](TQELDBExternalFields&, TQELDBExternalField& f, String& text) {
      text = store_[{Nr(t), f.Name()}];
    };
    // Logs the field name in calls_ so the tests can check how often and in what order posting
    // calls this event.
    ext.OnSetFieldDataX = [this, &t](TQELDBExternalFields&, TQELDBExternalField& f, const String& text) {
      calls_.push_back(f.Name());
      store_[{Nr(t), f.Name()}] = text;
    };
    t.Open();
    return t;
  }
  // Texts are keyed by NR and field name, so each record keeps its own external values.
  std::map<std::pair<int32_t, String>, String> store_;
  std::vector<String> calls_;
};

TEST_F(QELExtern, EditPostAndCancelOfExternalFields) {
  // Stored with trailing blanks: the field returns "alt", while store_ keeps the blanks.
  store_[{2, u"NOTIZ"}] = u"alt   ";
  TQELTable& t = WithExternals();
  t.FindKey({2});
  EXPECT_EQ(t.FieldByName(u"NOTIZ")->AsString(), u"alt");  // fetched, blanks cut
  EXPECT_EQ(t.FieldByName(u"INFO")->AsString(), u"");

  // Cancel: the program's storage untouched, the text empty.
  t.Edit();
  EXPECT_EQ(t.FieldByName(u"NOTIZ")->AsString(), u"alt");
  t.FieldByName(u"NOTIZ")->SetAsString(u"verworfen");
  EXPECT_TRUE(t.Modified());
  EXPECT_EQ(t.FieldByName(u"NOTIZ")->AsString(), u"verworfen");
  t.Cancel();
  // Cancel calls no set event, so store_ keeps its text with the blanks and the field's data goes
  // back to the fetched "alt".
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ((store_[{2, u"NOTIZ"}]), u"alt   ");
  EXPECT_EQ(t.ExternalFields().FieldByName(u"NOTIZ")->GetFieldData(), u"alt");
  EXPECT_FALSE(t.ExternalFields().EditMode());

  // Post: the set event once per field, in the order added.
  t.Edit();
  // EditKey holds the record's key as text, here NR 2 as "2".
  EXPECT_EQ(t.ExternalFields().EditKey(), (std::vector<String>{u"2"}));
  t.FieldByName(u"INFO")->SetAsString(u"neu");
  t.Post();
  // Post calls the set event for NOTIZ as well, although only INFO was changed.
  EXPECT_EQ(calls_, (std::vector<String>{u"NOTIZ", u"INFO"}));
  EXPECT_EQ((store_[{2, u"INFO"}]), u"neu");
  EXPECT_EQ(t.FieldByName(u"INFO")->AsString(), u"neu");

  // OnBeforePost replaces the set events.
  int32_t before = 0;
  // Once OnBeforePost is assigned, Post calls it once and calls no set event.
  t.ExternalFields().OnBeforePost = [&](TQELDBExternalFields&) { ++before; };
  calls_.clear();
  t.Edit();
  t.Post();
  EXPECT_EQ(before, 1);
  EXPECT_TRUE(calls_.empty());

  // An unknown name raises TQELDataSetException with that name in brackets.
  try {
    t.ExternalFields().FieldByName(u"FEHLT");
    FAIL();
  } catch (const TQELDataSetException& e) {
    EXPECT_NE(e.Message().find(u"ExternalField not found [FEHLT]"), String::npos);
  }
}

TEST_F(QELExtern, FieldTypesOfExternalFields) {
  TQELTable& t = Table(1, kSuche);
  // AddExternField returns the new field: a string type gives a TQELStringField, a float a
  // TNumericField that takes the third argument as its display format.
  EXPECT_NE(dynamic_cast<TQELStringField*>(t.AddExternField(ftString, u"S", u"", true, true, 10, u"S")), nullptr);
  auto* number = dynamic_cast<TNumericField*>(t.AddExternField(ftFloat, u"F", u"0.00", true, true, 0, u"F"));
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->DisplayFormat(), u"0.00");
  // The fourth argument false makes the field invisible; the last argument becomes its display
  // label.
  EXPECT_EQ(t.AddExternField(ftDate, u"D", u"", false, true, 0, u"Datum")->DisplayLabel(), u"Datum");
  EXPECT_FALSE(t.FieldByName(u"D")->Visible());
  EXPECT_EQ(t.AddExternField(ftWideMemo, u"WM", u"", true, true, 0, u"WM")->DataType(), ftWideMemo);
  // ftBoolean is refused with code -1027 and the type's name in the message.
  try {
    t.AddExternField(ftBoolean, u"B", u"", true, true, 0, u"B");
    FAIL();
  } catch (const TQELDataSetException& e) {
    EXPECT_EQ(e.ErrCode(), -1027);
    EXPECT_NE(e.Message().find(u"Falscher externer Feldtyp: ftBoolean"), String::npos);
  }
  try {
    // AddExternFieldExt refuses ftInteger, though AddExternField accepts it, as IsFieldEmptyByType
    // uses.
    t.AddExternFieldExt(ftInteger, u"I", u"", true, true, true, 0, u"I");
    FAIL();
  } catch (const TQELDataSetException& e) {
    EXPECT_NE(e.Message().find(u"Not supported edit-calcfieldtyp"), String::npos);
  }
}

TEST_F(QELExtern, LookupFieldFromAnotherTable) {
  WriteRows({MasterRecord("G1", "T1", "eins"), MasterRecord("G2", "T1", "zwei")}, u"C:\\DATEN\\MASTER.DAT");
  TQELTable& master = Table(1, u"C:\\DATEN\\MASTER");
  master.Open();
  TQELTable& t = Table(1, kSuche);
  // MTEXT takes the master's TEXT from the master record whose GRUPPE and TEIL equal this
  // record's.
  t.AddExternLookupField(ftString, u"MTEXT", u"", u"TEXT", u"GRUPPE;TEIL", &master, u"GRUPPE;TEIL", true, false, 8,
                         u"Text");
  t.Open();
  t.FindKey({4});
  EXPECT_EQ(t.FieldByName(u"MTEXT")->AsString(), u"zwei");
  t.FindKey({3});
  EXPECT_EQ(t.FieldByName(u"MTEXT")->AsString(), u"");  // G1 T2 has no master
}

TEST_F(QELExtern, IsFieldEmptyByType) {
  // The clock is pinned to the day dateValue takes first, so a date of today counts as empty and
  // the following day does not.
  PinnedClock clock(Ymd(2024, 2, 29));
  TQELTable& t = Table(1, kSuche);
  TField* text = t.AddExternField(ftString, u"T", u"", true, true, 10, u"T");
  TField* number = t.AddExternField(ftInteger, u"N", u"", true, true, 0, u"N");
  TField* date = t.AddExternField(ftDate, u"D", u"", true, true, 0, u"D");
  String textValue;
  int32_t numberValue = 0;
  TDateTime dateValue = 0;
  // Copies the three local values into the external fields; updateCalcFields reruns this after
  // they change.
  t.OnCalcFields = [&](TDataSet&) {
    text->SetAsString(textValue);
    number->SetAsInteger(numberValue);
    date->SetAsDateTime(dateValue);
  };
  t.Open();
  auto recalc = [&] { t.updateCalcFields(); };
  dateValue = Ymd(2024, 2, 29);
  recalc();
  EXPECT_TRUE(t.isFieldEmpty(text));
  EXPECT_TRUE(t.isFieldEmpty(number));
  EXPECT_TRUE(t.isFieldEmpty(date));  // today
  // Record fields are judged the same way: FREI reads as empty, NAME below does not.
  EXPECT_TRUE(t.isFieldEmpty(t.FieldByName(u"FREI")));
  textValue = u"A";
  numberValue = 3;
  dateValue = Ymd(2024, 3, 1);
  recalc();
  EXPECT_FALSE(t.isFieldEmpty(text));  // one letter
  EXPECT_FALSE(t.isFieldEmpty(number));
  EXPECT_FALSE(t.isFieldEmpty(date));
  EXPECT_FALSE(t.isFieldEmpty(t.FieldByName(u"NAME")));
}

}  // namespace
