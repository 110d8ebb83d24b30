// Text fields of the text field files: the output form, typed access, the
// field set, and VarRecToString.
#include <gtest/gtest.h>

#include <string>

#include "core/base/FormatSettings.h"
#include "core/lists/cUrLstElement.h"
#include "core/text/codec.h"
#include "dataset/textfiles/ECSVException.h"
#include "dataset/textfiles/VarRecTool.h"
#include "dataset/textfiles/cCSVFields.h"

namespace {

// UTF-8 lets expectations and failure output be written as plain byte strings.
std::string U8(const String& s) { return UnicodeToUtf8(s); }

// A date at midnight: all time parts are zero.
TDateTime Date(int y, int m, int d) { return EncodeDateTime(TDateTimeParts{y, m, d, 0, 0, 0, 0}); }

// One row of the format table: field type, length (-1 for none), whether leading zeros are erased,
// decimals (-1 for none), input, and the expected output form.
struct FormatCase {
  TCSVDataType type;
  int32_t len;
  bool eraseZeros;
  int32_t decimals;
  const char16_t* value;
  const char* expected;
};

TEST(TextField, FormatStringTable) {
  // The rows trace the rules. Length 8 with 2 decimals pads -5 to "-0005.00". Erasing zeros turns
  // "007.5" into "    7.50". An integer too long for 3 places gives "?45". Texts are cut or
  // blank-padded to the length, and length 0 gives "". Dates are cut or padded like texts.
  const FormatCase cases[] = {
      {csvdtDouble, -1, false, 2, u"5", "5.00"},
      {csvdtDouble, -1, false, 2, u"1.2345", "1.23"},
      {csvdtDouble, 8, false, 2, u"-5", "-0005.00"},
      {csvdtDouble, 8, false, 2, u"-5.00", "-0005.00"},
      {csvdtDouble, 8, true, 2, u"007.5", "    7.50"},
      {csvdtDouble, -1, false, 0, u"5", "5."},
      {csvdtDouble, -1, false, -1, u"1.2345", "1.2345"},
      {csvdtInteger, 3, false, -1, u"12345", "?45"},
      {csvdtInteger, 5, false, -1, u"+42", "+0042"},
      {csvdtInteger, 5, true, -1, u"0042", "   42"},
      {csvdtInteger, -1, true, -1, u"-007", "-7"},
      {csvdtString, 3, false, -1, u"abcdef", "abc"},
      {csvdtString, 3, false, -1, u"ab", "ab "},
      {csvdtString, 0, false, -1, u"abc", ""},
      {csvdtInteger, 0, false, -1, u"12", ""},
      {csvdtString, -1, false, -1, u"007", "007"},
      {csvdtDate, 10, false, -1, u"20230315", "20230315  "},
      {csvdtDate, 4, false, -1, u"20230315", "2023"},
  };
  // One field set collects every case, so each case adds a new field instead of reusing one.
  cCSVFields fields;
  for (const FormatCase& c : cases) {
    cCSVField* f = fields.Add(u"f", c.type, c.len, c.eraseZeros, c.decimals);
    EXPECT_EQ(U8(f->formatString(c.value)), c.expected) << U8(c.value) << " type " << c.type << " len " << c.len;
    // After storing, AsString must give the same output form as formatString, while Data keeps the
    // raw input.
    f->SetAsString(c.value);
    EXPECT_EQ(U8(f->AsString()), c.expected);  // AsString is the output form of the stored value
    EXPECT_EQ(U8(f->Data()), U8(c.value));
  }
}

TEST(TextField, TypedAccessReadsAndWritesWithThePointAndRaisesNamingValueAndTitle) {
  TFormatSettings& settings = FormatSettings();
  // Pinning the German settings makes the later checks prove that the fields use the point, not
  // the settings' separator.
  ASSERT_EQ(settings.DecimalSeparator, u',');  // German: the fields must not follow it
  cCSVFields fields;
  cCSVField* menge = fields.Add(u"Menge", csvdtInteger, -1, false, -1);
  menge->SetAsString(u"12a");
  try {
    (void)menge->AsInteger();
    FAIL() << "no exception";
  } catch (const ECSVNotInteger& e) {
    EXPECT_EQ(U8(e.Message()), "Fieldvalue >12a< of field Menge is not Integer");
    EXPECT_STREQ(e.ClassName(), "ECSVNotInteger");
  }
  menge->SetAsInteger(-17);
  EXPECT_EQ(menge->AsInteger(), -17);

  cCSVField* preis = fields.Add(u"Preis", csvdtDouble, -1, false, -1);
  preis->SetAsFloat(2.5);
  EXPECT_EQ(U8(preis->Data()), "2.5");
  preis->SetAsFloat(1.0);
  EXPECT_EQ(U8(preis->Data()), "1.0");
  preis->SetAsFloat(-1234567.125);
  EXPECT_EQ(U8(preis->Data()), "-1234567.125");
  EXPECT_DOUBLE_EQ(preis->AsFloat(), -1234567.125);
  // A comma is not read as a decimal sign, so "1,5" raises ECSVNotDouble.
  preis->SetAsString(u"1,5");
  EXPECT_THROW((void)preis->AsFloat(), ECSVNotDouble);

  cCSVField* datum = fields.Add(u"Datum", csvdtDate, -1, false, -1);
  datum->SetAsDate(Date(2023, 3, 15) + 0.75);  // the time of day is not stored
  EXPECT_EQ(U8(datum->Data()), "20230315");
  EXPECT_EQ(datum->AsDate(), Date(2023, 3, 15));  // read back at midnight
  EXPECT_EQ(datum->AsKehrDateWithNoDots(), Date(2023, 3, 15));
  // A blank date reads as 1900-01-01 through AsKehrDateWithNoDots.
  datum->SetAsString(u"  ");
  EXPECT_EQ(datum->AsKehrDateWithNoDots(), Date(1900, 1, 1));
  datum->SetAsString(u"2023x");
  try {
    (void)datum->AsDate();
    FAIL() << "no exception";
  } catch (const ECSVNotDate& e) {
    EXPECT_EQ(U8(e.Message()), "Fieldvalue >2023x< of field Datum is not TDateTime");
  }
}

TEST(TextField, ChangeFlagAndLineBreaks) {
  cCSVFields fields;
  cCSVField* f = fields.Add(u"Text", csvdtString, -1, false, -1);
  EXPECT_FALSE(fields.IsChanged());
  f->SetAsString(u"");
  EXPECT_FALSE(fields.IsChanged());  // an equal value is no change
  f->SetAsString(u"a\r\nb\r\r\nc");
  EXPECT_TRUE(fields.IsChanged());
  EXPECT_EQ(U8(f->Data()), "a\nb\r\nc");  // CR LF becomes LF, scanning on behind each replacement
  fields.SetChanged(false);
  // Trailing blanks are cut, and the change flag is set again after the reset.
  f->SetAsRTrimStr(u"x  ");
  EXPECT_EQ(U8(f->Data()), "x");
  EXPECT_TRUE(fields.IsChanged());
  f->AppendFieldData(u"y", u"-");
  EXPECT_EQ(U8(f->Data()), "x-y");
  // With replacement off, CR LF is stored as given.
  fields.SetReplaceCrLfWithLf(false);
  f->SetAsString(u"a\r\nb");
  EXPECT_EQ(U8(f->Data()), "a\r\nb");
}

TEST(TextField, FieldCountCreatesSpaltenAndNeverRemoves) {
  cCSVFields fields;
  // Missing fields are created as text fields named "Spalte-<index>", with field numbers equal to
  // their index.
  fields.SetFieldCount(3);
  ASSERT_EQ(fields.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(U8(fields.GetField(i)->Name()), "Spalte-" + std::to_string(i));
    EXPECT_EQ(fields.GetField(i)->DataType(), csvdtString);
    EXPECT_EQ(fields.GetField(i)->FieldNo(), i);
  }
  // Lowering the count changes only FieldCount; Count still reports all three fields.
  fields.SetFieldCount(1);
  EXPECT_EQ(fields.FieldCount(), 1);
  EXPECT_EQ(fields.Count(), 3);
}

TEST(TextField, FieldsByName) {
  cCSVFields fields;
  // A number in the list becomes a field named by its text, here "7".
  fields.AddFields({u"Nr", u"Name", 7});
  EXPECT_EQ(fields.indexOf(u"Name"), 1);
  // indexOf and FieldByName compare case by case. FieldByNameExt, called with both flags true,
  // finds "Name" from "NAME".
  EXPECT_EQ(fields.indexOf(u"name"), -1);
  EXPECT_EQ(U8(fields.GetField(2)->Name()), "7");
  EXPECT_EQ(fields.FieldByName(u"name", false), nullptr);
  EXPECT_EQ(fields.FieldByNameExt(u"NAME", true, true), fields.GetField(1));
  try {
    fields.FieldByName(u"Ort", true);
    FAIL() << "no exception";
  } catch (const ECSVFieldNoFound& e) {
    EXPECT_EQ(U8(e.Message()), "Feld Ort nicht gefunden in Methode FieldByName");
  }
  try {
    fields.FieldByNameExt(u"Ort", true, true);
    FAIL() << "no exception";
  } catch (const ECSVFieldNoFound& e) {
    EXPECT_EQ(U8(e.Message()), "Feld Ort nicht gefunden in Methode FieldByNameExt");
  }
  // SetFields fills by position. The third field stays empty, so the text ends with a separator.
  fields.SetFields({1, u"Meier"});
  EXPECT_EQ(U8(fields.AsString(u';')), "1;Meier;");
  TStringList list;
  list.Add(u"2");
  list.Add(u"Huber");
  list.Add(u"x");
  list.Add(u"beyond the fields");
  // The list has four entries for three fields; the fourth is dropped.
  fields.SetFields(list);
  EXPECT_EQ(U8(fields.AsString(u'|')), "2|Huber|x");
  // Clearing keeps the fields, so three empty values give two separators.
  fields.ClearFieldData();
  EXPECT_EQ(U8(fields.AsString(u'|')), "||");
}

// The caller's buffer size bounds what GetData writes.
TEST(TextField, GetDataNeverWritesPastTheBuffer) {
  cCSVFields fields;
  cCSVField* f = fields.Add(u"f", csvdtString, -1, false, -1);
  f->SetAsString(u"hello");
  char16_t buf[8];
  std::fill(std::begin(buf), std::end(buf), u'#');
  // Size 6 holds "hello" and its terminator. Size 3 holds two characters and a terminator, answers
  // false and leaves buf[3] untouched.
  EXPECT_TRUE(f->GetData(buf, 6));
  EXPECT_EQ(String(buf), u"hello");
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_FALSE(f->GetData(buf, 3));
  EXPECT_EQ(String(buf), u"he");
  EXPECT_EQ(buf[3], u'#');
  // Size 0 writes nothing, so buf[0] keeps the 'h' from before.
  EXPECT_FALSE(f->GetData(buf, 0));
  EXPECT_EQ(buf[0], u'h');
}

TEST(TextField, FieldCompareByTheFirstFieldsKind) {
  cCSVFields fields;
  // The comparison kind is that of the field it is called on. The integer field compares 9 < 10 as
  // numbers, while the text field compares "10" < "9" by characters.
  cCSVField* asInt = fields.Add(u"i", csvdtInteger, -1, false, -1);
  cCSVField* asText = fields.Add(u"s", csvdtString, -1, false, -1);
  cCSVField* asDouble = fields.Add(u"d", csvdtDouble, -1, false, -1);
  cCSVField* asDate = fields.Add(u"t", csvdtDate, -1, false, -1);
  asInt->SetAsString(u"9");
  asText->SetAsString(u"10");
  EXPECT_LT(asInt->FieldCompare(asText), 0);  // 9 < 10 as integers
  EXPECT_LT(asText->FieldCompare(asInt), 0);  // "10" < "9" as texts
  asDouble->SetAsString(u"10.5");
  asText->SetAsString(u"9.75");
  EXPECT_GT(asDouble->FieldCompare(asText), 0);
  asDate->SetAsString(u"20230315");
  asText->SetAsString(u"20221231");
  EXPECT_GT(asDate->FieldCompare(asText), 0);
  EXPECT_EQ(asDate->FieldCompare(asDate), 0);
  asText->SetAsString(u"abc");
  // When the other field's text is no value of the first field's kind, the comparison raises that
  // kind's exception.
  EXPECT_THROW(asInt->FieldCompare(asText), ECSVNotInteger);
}

// A source field answering fixed values, so both AssignField paths, date and text, can be driven
// directly.
class SourceField : public ICSVSourceField {
 public:
  SourceField(bool isDate, TDateTime date, String text) : isDate_(isDate), date_(date), text_(std::move(text)) {}
  bool IsDateField() const override { return isDate_; }
  TDateTime AsDateTime() const override { return date_; }
  String AsText() const override { return text_; }

 private:
  bool isDate_;
  TDateTime date_;
  String text_;
};

TEST(TextField, AssignFieldAndValue) {
  cCSVFields fields;
  cCSVField* f = fields.Add(u"f", csvdtString, -1, false, -1);
  // A date source is stored in the date form "YYYYMMDD", not as its text.
  f->AssignField(SourceField(true, Date(2024, 2, 29), u"29.02.2024"));
  EXPECT_EQ(U8(f->Data()), "20240229");
  f->AssignField(SourceField(false, 0, u"Meier"));
  EXPECT_EQ(U8(f->Data()), "Meier");
  f->AssignValue(2.5);
  EXPECT_EQ(U8(f->Data()), "2.5");
}

struct VarRecCase {
  TVarRec value;
  const char* expected;
};

TEST(VarRecToString, KindsTable) {
  int dummy = 0;
  // Floats drop trailing zeros and keep five decimals at most, so 1.000001 gives "1". Booleans
  // become "1" or "0", and a null wide pointer gives "". Currency 25000 reads as 2.5 in the German
  // general float form.
  const VarRecCase cases[] = {
      {TVarRec(2.5), "2.5"},
      {TVarRec(3.0), "3"},
      {TVarRec(-0.125), "-0.125"},
      {TVarRec(1.000001), "1"},  // five decimals
      {TVarRec(100.0), "100"},
      {TVarRec(42), "42"},
      {TVarRec(-7), "-7"},
      {TVarRec(true), "1"},
      {TVarRec(false), "0"},
      {TVarRec('x'), "x"},
      {TVarRec(u'\u00E4'), "\xC3\xA4"},
      {TVarRec(AnsiString("abc")), "abc"},
      {TVarRec("pchar"), "pchar"},
      {TVarRec(String(u"wide")), "wide"},
      {TVarRec(static_cast<const char16_t*>(nullptr)), ""},
      {TVarRec(Variant(int32_t{7})), "7"},
      {TVarRec(Variant(String(u"v"))), "v"},
      {TVarRec::Currency(25000), "2,5"},  // the general float text of the settings (German)
      {TVarRec::Currency(30000), "3"},
  };
  for (const VarRecCase& c : cases) EXPECT_EQ(U8(VarRecToString(c.value)), c.expected);
  const void* p = &dummy;
  // A pointer is written as its address in decimal.
  EXPECT_EQ(U8(VarRecToString(TVarRec(p))), std::to_string(reinterpret_cast<intptr_t>(p)));
}

TEST(VarRecToString, KindsWithoutTextRaise) {
  struct ErrorCase {
    TVarRec value;
    const char* message;
  };
  int dummy = 0;
  const ErrorCase cases[] = {
      {TVarRec::Object("TButton"), "Cannot convert vtObject to string"},
      {TVarRec::Class("TButton"), "Cannot convert vtClass to string"},
      {TVarRec::Interface(&dummy), "Cannot convert vtInterface to string"},
      {TVarRec(int64_t{5}), "Cannot convert vtInt64 to string"},
      {TVarRec::Unknown(), "Unbekannter Datentype in TVarRec in function VarRecToString"},
  };
  // Each kind without a text form must raise EVarRecConvertError, which must also be an
  // EVarRecExcept. An unknown kind has a message of its own.
  for (const ErrorCase& c : cases) {
    try {
      VarRecToString(c.value);
      // Reaching this line means no exception was raised; the case's message names which kind.
      ADD_FAILURE() << c.message;
    } catch (const EVarRecConvertError& e) {
      EXPECT_EQ(U8(e.Message()), c.message);
      EXPECT_NE(dynamic_cast<const EVarRecExcept*>(&e), nullptr);
    }
  }
}

}  // namespace
