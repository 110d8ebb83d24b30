// Typed access to layout fields: access of the wrong kind, values as text
// through the fixed settings, blob access, ranges, initial values and
// auto-increment.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/base/Exception.h"
#include "core/base/FormatSettings.h"
#include "core/text/codec.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/framework/NativeBuffer.h"
#include "tests/dataset/support/field_test_support.h"

namespace {

using qeltest::GuardedRecord;
using qeltest::Unhex;

// Gives "<code> <what()>" for a dataset exception, or "(none)" when nothing is thrown; other
// exception types pass through to the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const TQELDataSetException& e) {
    return std::to_string(e.ErrCode()) + " " + e.what();
  }
  return "(none)";
}

TEST(FieldAccess, AccessOfTheWrongKind) {
  GuardedRecord rec(8);
  rec.SetField("        ");
  const TQELFld str(qeltest::FieldAt(TAFStr, 8));
  const TQELFld num(qeltest::FieldAt(TAFInt, 8));
  const TQELFld flt(qeltest::FieldAt(TAFFloat, 8, 2));
  uint8_t* r = rec.data();
  uint8_t buf[16] = {};
  // Code -1 marks a native kind that does not fit the field's type. Code -2 marks a framework kind
  // with no native form (Boolean, time). The typed accessors have their own codes: -1036, -1018,
  // -1016, -1019 and -1035.
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* error;
  } const cases[] = {
      {"date of a number", [&] { num.GetNativeFldAs(ftDate, false, r, buf); }, "-1 DBFehler : -1 bei WrongFieldLink [F]"},
      {"integer of a string", [&] { str.GetNativeFldAs(ftInteger, false, r, buf); },
       "-1 DBFehler : -1 bei GetNativeFld [F]"},
      {"string of a number", [&] { num.GetNativeFldAs(ftString, false, r, buf); },
       "-1 DBFehler : -1 bei GetNativeFld [F]"},
      {"float into a number", [&] { num.SetNativeFldAs(ftFloat, false, r, 8, -1, buf); },
       "-1 DBFehler : -1 bei SetNativeFld [F]"},
      {"Boolean kind", [&] { num.GetNativeFldAs(ftBoolean, false, r, buf); },
       "-2 DBFehler : -2 bei WrongNativeTyp [F]"},
      {"time kind", [&] { num.SetNativeFldAs(ftTime, false, r, 4, -1, buf); }, "-2 DBFehler : -2 bei WrongNativeTyp [F]"},
      {"AsBool", [&] { str.AsBool(r); }, "-1036 DBFehler : -1036 bei AsBool [F]"},
      {"AsLong of a float", [&] { flt.AsLong(r); }, "-1018 DBFehler : -1018 bei AsLong [F]"},
      {"SetLongVal of a float", [&] { flt.SetLongVal(r, 1); }, "-1018 DBFehler : -1018 bei SetLongVal [F]"},
      {"AsDouble of a string", [&] { str.AsDouble(r); }, "-1016 DBFehler : -1016 bei AsDouble [F]"},
      {"SetDoubleVal of a number", [&] { num.SetDoubleVal(r, 1); }, "-1016 DBFehler : -1016 bei SetDoubleVal [F]"},
      {"AsAnsiString of a number", [&] { num.AsAnsiString(r); }, "-1019 DBFehler : -1019 bei AsAnsiString [F]"},
      {"SetAnsiStrVal of a number", [&] { num.SetAnsiStrVal(r, "1"); },
       "-1019 DBFehler : -1019 bei SetAnsiStrVal [F]"},
      {"AsUniCodeString of a string", [&] { str.AsUniCodeString(r); },
       "-1035 DBFehler : -1035 bei AsUniCodeString [F]"},
      {"AsDate of a number", [&] { num.AsDate(r); }, "-1 DBFehler : -1 bei WrongFieldLink [F]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf(c.call), c.error);
  }
  // The same failures again, matched against their subclasses; AsBool's error is matched only as
  // the base class.
  EXPECT_THROW(str.AsBool(r), TQELDataSetException);
  EXPECT_THROW(flt.AsLong(r), TQELFldLongErr);
  EXPECT_THROW(str.AsDouble(r), TQELFldDoubleErr);
  EXPECT_THROW(num.AsAnsiString(r), TQELFldStrErr);
  // No failing call wrote outside the 8 field bytes.
  EXPECT_TRUE(rec.GuardsIntact());
}

TEST(FieldAccess, StringsKeepTheirBytesAndCase) {
  GuardedRecord rec(6);
  const TQELFld up(qeltest::FieldAt(TAFUpString, 6));
  // The upper-case field upper-cases on write and pads with a blank. ß is stored unchanged.
  up.SetAnsiStrVal(rec.data(), "m\xFC\xDFig");  // "müßig": ß has no 8-bit upper case
  EXPECT_EQ(rec.FieldBytes(), "M\xDC\xDFIG ");
  EXPECT_EQ(up.AsAnsiString(rec.data()), "M\xDC\xDFIG");
  EXPECT_EQ(UnicodeToUtf8(up.GetAsString(rec.data())), "MÜßIG");

  const TQELFld down(qeltest::FieldAt(TAFDownString, 6));
  // The Unicode text is converted to 8-bit and lower-cased; "ärger!!" is then cut to the 6 field
  // bytes.
  down.SetAsAnsiString(rec.data(), u"ÄRGER!!");  // cut at the field length
  EXPECT_EQ(rec.FieldBytes(), "\xE4rger!");

  // The native string: zero-terminated, trailing blanks and zero bytes
  // dropped unless raw.
  const TQELFld str(qeltest::FieldAt(TAFStr, 6));
  rec.SetField(std::string("ab \0  ", 6));
  char out[7];
  str.GetNativeFld(false, rec.data(), out);
  EXPECT_STREQ(out, "ab");
  str.GetNativeFld(true, rec.data(), out);
  EXPECT_EQ(std::string(out, 6), std::string("ab \0  ", 6));
  EXPECT_EQ(out[6], '\0');
  // Only 2 of the 3 source bytes are copied, and the rest of the field is blanked.
  str.SetNativeFld(false, rec.data(), -1, 2, "xyz");
  EXPECT_EQ(rec.FieldBytes(), "xy    ");
  // A null source blanks the whole field.
  str.SetNativeFld(false, rec.data(), -1, -1, nullptr);
  EXPECT_EQ(rec.FieldBytes(), "      ");
  EXPECT_TRUE(rec.GuardsIntact());
}

TEST(FieldAccess, ValuesAsTextThroughTheFixedSettings) {
  // Today is pinned to 15 March 2023 for the empty-date case at the end.
  const qeltest::PinnedClock clock(qeltest::Ymd(2023, 3, 15));
  struct Case {
    const char* what;
    int32_t typ, len, nlen;
    const char16_t* text;
    const char* stored;
    const char16_t* asString;
  } const cases[] = {
      {"TAFInt", TAFInt, 5, 0, u"-12", "-0012", u"-12"},
      {"TAFUInt large", TAFUInt, 12, 0, u"123456789012", "123456789012", u"123456789012"},
      {"TAFFloat with the decimal comma", TAFFloat, 7, 2, u"12,5", " 001250", u"       12,5000000000"},
      {"TAFFloat unreadable stores 0", TAFFloat, 7, 2, u"12.5", " 000000", u"        0,0000000000"},
      {"TAFFloat blanks around", TAFFloat, 7, 2, u" -3,25 ", "-000325", u"       -3,2500000000"},
      {"TAFDatum", TAFDatum, 8, 0, u"29.02.2024", "20240229", u"29.02.2024"},
      {"TAFKehrDatum", TAFKehrDatum, 8, 0, u"1.3.2024", "01032024", u"01.03.2024"},
      {"TAFBoolean", TAFBoolean, 1, 0, u"1", "X", u"1"},
      {"TAFBinWord", TAFBinWord, 2, 0, u"258", "\x01\x02", u"258"},
      {"TAFXRFloat", TAFXRFloat, 5, 0, u"-0,5", "\x80\x96\x98\x32\xBC", u"       -0,5000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TQELFld f(qeltest::FieldAt(c.typ, c.len, c.nlen));
    GuardedRecord rec(c.len);
    f.SetAsAnsiString(rec.data(), c.text);
    EXPECT_EQ(rec.FieldBytes(), c.stored);
    EXPECT_EQ(UnicodeToUtf8(f.GetAsString(rec.data())), UnicodeToUtf8(c.asString));
  }
  // Date-times print the time unless it is midnight, and read it back.
  const TQELFld stamp(qeltest::FieldAt(TAFKeyDateTime, 8));
  GuardedRecord rec(8);
  stamp.SetAsAnsiString(rec.data(), u"29.02.2024 13:45:10");
  EXPECT_EQ(stamp.GetAsString(rec.data()), u"29.02.2024 13:45:10");
  // The time is the fraction of the day: 13:45:10 is 49510 seconds, divided by 86400.
  EXPECT_DOUBLE_EQ(stamp.AsDateTime(rec.data()), qeltest::Ymd(2024, 2, 29) + (13 * 3600 + 45 * 60 + 10) / 86400.0);
  stamp.SetAsAnsiString(rec.data(), u"01.03.2024");
  EXPECT_EQ(stamp.GetAsString(rec.data()), u"01.03.2024");

  const TQELFld date(qeltest::FieldAt(TAFDatum, 8));
  // 31 February is not a real date, and "12a" is not a number. Binary data has no text form in
  // either direction.
  EXPECT_THROW(date.SetAsAnsiString(rec.data(), u"31.02.2024"), EConvertError);
  const TQELFld small(qeltest::FieldAt(TAFBinInt, 2));
  EXPECT_THROW(small.SetAsAnsiString(rec.data(), u"12a"), EConvertError);
  const TQELFld data(qeltest::FieldAt(TAFBinData, 4));
  EXPECT_THROW(data.GetAsString(rec.data()), QEL_Exception);
  EXPECT_THROW(data.SetAsAnsiString(rec.data(), u"x"), QEL_Exception);
  // An empty stored date reads as today.
  GuardedRecord empty(8);
  // InitField with group 0 leaves the date empty; an empty date reads as the pinned today.
  date.InitField(0, empty.data());
  EXPECT_EQ(date.GetAsString(empty.data()), u"15.03.2023");
}

TEST(FieldAccess, TypedNumbers) {
  GuardedRecord rec(4);
  const TQELFld dword(qeltest::FieldAt(TAFBinDWord, 4));
  // DWord values are stored with the most significant byte first.
  dword.SetLongVal(rec.data(), 0x01020304);
  EXPECT_EQ(rec.FieldBytes(), "\x01\x02\x03\x04");
  EXPECT_EQ(dword.AsLong(rec.data()), 0x01020304);
  EXPECT_EQ(dword.AsDouble(rec.data()), 0x01020304);
  const TQELFld boolean(qeltest::FieldAt(TAFBoolean, 1));
  rec.SetField("X");
  EXPECT_TRUE(boolean.AsBool(rec.data()));
  // Only an upper-case X reads as true.
  rec.SetField("x");
  EXPECT_FALSE(boolean.AsBool(rec.data()));
  // A large TAFInt takes SetLongVal and SetInt64Val; AsLong refuses what
  // 32 bits cannot hold.
  const TQELFld large(qeltest::FieldAt(TAFInt, 12));
  GuardedRecord big(12);
  large.SetLongVal(big.data(), -5);
  // A 12-byte TAFInt holds a sign and 11 digits.
  EXPECT_EQ(big.FieldBytes(), "-00000000005");
  large.SetInt64Val(big.data(), 99999999999);
  // 99999999999 is larger than a 32-bit integer can hold, so AsLong refuses it while AsDouble
  // still reads it.
  EXPECT_THROW(large.AsLong(big.data()), ERangeError);
  EXPECT_EQ(large.AsDouble(big.data()), 99999999999.0);
}

TEST(FieldAccess, MemoAccess) {
  const TQELFld data(qeltest::FieldAt(TAFBinData, 6));
  GuardedRecord rec(6);
  // The last argument is the start offset: byte 0 keeps its 0xA5 fill, bytes 1 to 3 get "ab " and
  // the rest is zeroed.
  data.SetMemoField(rec.data(), "ab ", 3, 1);
  // TAFBinData: the rest after the bytes is zeroed; reading answers every
  // stored byte, trailing 0x20 and 0x00 bytes are data.
  EXPECT_EQ(rec.FieldBytes(), std::string("\xA5" "ab \0\0", 6));
  rec.SetField(std::string("\x01\x02  \0 ", 6));
  EXPECT_EQ(data.GetMemoField(rec.data()), std::string("\x01\x02  \0 ", 6));
  // Offset 4 plus 3 bytes runs past the 6-byte field, and a negative offset is refused too; both
  // give -1008.
  EXPECT_EQ(ErrorOf([&] { data.SetMemoField(rec.data(), "abc", 3, 4); }),
            "-1008 DBFehler : -1008 bei TQELFld.SetMemoFld [F]");
  EXPECT_EQ(ErrorOf([&] { data.SetMemoField(rec.data(), "abc", 3, -1); }),
            "-1008 DBFehler : -1008 bei TQELFld.SetMemoFld [F]");
  data.InitMemoField(rec.data());
  EXPECT_EQ(rec.FieldBytes(), std::string(6, '\0'));

  const TQELFld text(qeltest::FieldAt(TAFStr, 6));
  rec.SetField(std::string("abc \0 ", 6));
  // For a string field, reading drops the trailing blanks and zero bytes.
  EXPECT_EQ(text.GetMemoField(rec.data()), "abc");
  // Writing to a string field replaces only the bytes given and does not clear the rest.
  text.SetMemoField(rec.data(), "XY", 2, 0);
  EXPECT_EQ(rec.FieldBytes(), std::string("XYc \0 ", 6));
  EXPECT_TRUE(rec.GuardsIntact());
}

TEST(FieldAccess, DefinitionsRangesAndInitialValues) {
  struct Case {
    int32_t typ, len, nlen;
    TFieldType kind;
    int32_t size;
    const char* initial;
  } const cases[] = {
      {TAFStr, 300, 0, ftMemo, 300, nullptr},   {TAFStr, 4, 0, ftString, 4, "    "},
      {TAFInt, 4, 0, ftSmallint, 0, "0000"},    {TAFInt, 9, 0, ftInteger, 0, "000000000"},
      {TAFUInt, 4, 0, ftWord, 0, "0000"},       {TAFFloat, 7, 2, ftFloat, 0, "0000000"},
      {TAFDatum, 8, 0, ftDate, 0, "00000000"},  {TAFBoolean, 1, 0, ftSmallint, 0, " "},
      {TAFBinData, 3, 0, ftMemo, 3, "\0\0\0"},  {TAFXRFloat, 5, 0, ftFloat, 0, "\0\0\0\0\0"},
      {TAFDateTime, 8, 0, ftDateTime, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QELTypName(c.typ));
    const TQELFld f(qeltest::FieldAt(c.typ, c.len, c.nlen));
    const TFieldDef def = f.GetNativeFldDef();
    EXPECT_EQ(def.DataType, c.kind);
    EXPECT_EQ(def.Size, c.size);
    if (c.initial != nullptr) {
      GuardedRecord rec(c.len);
      f.InitField(0, rec.data());
      EXPECT_EQ(rec.FieldBytes(), std::string(c.initial, static_cast<size_t>(c.len)));
    }
  }
  struct Range {
    int32_t typ, len, nlen;
    double min, max;
  } const ranges[] = {
      {TAFInt, 5, 0, -9999, 9999},        {TAFUInt, 5, 0, 0, 99999},   {TAFFloat, 7, 2, -9999.99, 9999.99},
      {TAFUFloat, 7, 2, 0, 99999.99},     {TAFBinDWord, 4, 0, 0, 2147483647}, {TAFBoolean, 1, 0, 0, 1},
      {TAFAttr, 2, 3, 0, 1},              {TAFXRFloat, 5, 0, -6777215.99, 9999999.99},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(QELTypName(r.typ));
    double min = 0, max = 0;
    TFieldType type = ftUnknown;
    EXPECT_TRUE(TQELFld(qeltest::FieldAt(r.typ, r.len, r.nlen)).GetMinMaxRange(min, max, type));
    EXPECT_DOUBLE_EQ(min, r.min);
    EXPECT_DOUBLE_EQ(max, r.max);
  }
  double min = 0, max = 0;
  TFieldType type = ftUnknown;
  // TAFBinLong reports no range.
  EXPECT_FALSE(TQELFld(qeltest::FieldAt(TAFBinLong, 4)).GetMinMaxRange(min, max, type));

  // Groups: 0 on either side matches everything.
  TQELFldParams grouped = qeltest::FieldAt(TAFStr, 2);
  grouped.QELFldGrp = 3;
  const TQELFld g(grouped);
  // A group of 0 on either side matches every group.
  EXPECT_TRUE(g.FldGrpMatches(0));
  EXPECT_TRUE(g.FldGrpMatches(3));
  EXPECT_FALSE(g.FldGrpMatches(4));
  GuardedRecord rec(2);
  // Group 4 does not match the field's group 3, so InitField leaves the 0xA5 fill; group 3 blanks
  // the field.
  g.InitField(4, rec.data());
  EXPECT_EQ(rec.FieldHex(), "A5 A5");
  g.InitField(3, rec.data());
  EXPECT_EQ(rec.FieldBytes(), "  ");
  // The range must begin at the field's own position; shifted by one byte it no longer counts.
  EXPECT_TRUE(g.IsInKeyRange(GuardedRecord::kFieldPos, 2));
  EXPECT_FALSE(g.IsInKeyRange(GuardedRecord::kFieldPos + 1, 2));
  EXPECT_EQ(g.QELTypAsString(), u"String");
  EXPECT_EQ(QELTypAsString(22), u"Binäres XR-Float");
  EXPECT_EQ(QELTypAsString(24), u"Unbekannt");
}

TEST(FieldAccess, AutoIncrementAndCopies) {
  TQELFldParams p = qeltest::FieldAt(TAFBinLong, 4, 0, u"NR");
  p.AutoInc = true;
  const TQELFld nr(p);
  EXPECT_EQ(nr.GetNativeFldDef().DataType, ftAutoInc);
  GuardedRecord last(4), current(4);
  nr.InitAutoIncField(last.data());
  // A fresh auto-increment field starts at 1.
  EXPECT_EQ(nr.AsLong(last.data()), 1);
  nr.SetLongVal(last.data(), 41);
  // The next value is read from the last record and written into the current one: 41 becomes 42.
  nr.IncAutoIncField(last.data(), current.data());
  EXPECT_EQ(nr.AsLong(current.data()), 42);
  // The framework's auto-increment kind is the integer native form.
  int32_t v = 0;
  nr.GetNativeFldAs(ftAutoInc, false, current.data(), &v);
  EXPECT_EQ(v, 42);

  // Not an auto-increment field: nothing happens.
  const TQELFld plain(qeltest::FieldAt(TAFBinLong, 4));
  GuardedRecord untouched(4);
  plain.InitAutoIncField(untouched.data());
  // The field is not auto-increment, so its 0xA5 fill stays.
  EXPECT_EQ(untouched.FieldHex(), "A5 A5 A5 A5");

  const TQELFld copy(nr);
  EXPECT_EQ(copy.Name(), u"NR");
  EXPECT_TRUE(copy.AutoInc());
  EXPECT_EQ(copy.QELPos(), nr.QELPos());
  EXPECT_EQ(copy.RecLaenge(), nr.RecLaenge());
}

}  // namespace
