// The stored field forms byte for byte: one table written through the native
// buffers and read back, the reading rules of damaged or empty fields, range
// errors that leave the record alone, and fields refused when made.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/framework/NativeBuffer.h"
#include "tests/dataset/support/field_test_support.h"

namespace {

using qeltest::GuardedRecord;
using qeltest::Hex;
using qeltest::Unhex;

// Expected field bytes: text as it stands, or hex.
std::string T(const std::string& text) { return Hex(text); }
// Hex of Unhex normalises hand-spaced hex into the spelling FieldHex returns, so T and H cases
// compare alike.
std::string H(const std::string& hex) { return Hex(Unhex(hex)); }

// Writes a number into a native buffer of the kind.
void PutNative(TFieldType kind, double v, uint8_t* buf) {
  // Picks the native width of the kind: 16 bits for smallint and word, 32 for integer and date, 64
  // for largeint, and a double for every other kind. The cast truncates, so integral rows must
  // hold whole numbers.
  switch (kind) {
    case ftSmallint: WriteNative(buf, static_cast<int16_t>(v)); break;
    case ftWord: WriteNative(buf, static_cast<uint16_t>(v)); break;
    case ftInteger:
    case ftDate: WriteNative(buf, static_cast<int32_t>(v)); break;
    case ftLargeint: WriteNative(buf, static_cast<int64_t>(v)); break;
    default: WriteNative(buf, v); break;
  }
}

// Mirrors PutNative width for width and widens to double so every case compares with
// EXPECT_DOUBLE_EQ. The int64 read needs an explicit cast because it may round.
double GetNative(TFieldType kind, const uint8_t* buf) {
  switch (kind) {
    case ftSmallint: return ReadNative<int16_t>(buf);
    case ftWord: return ReadNative<uint16_t>(buf);
    case ftInteger:
    case ftDate: return ReadNative<int32_t>(buf);
    case ftLargeint: return static_cast<double>(ReadNative<int64_t>(buf));
    default: return ReadNative<double>(buf);
  }
}

// One stored form: header type code, length and decimals for FieldAt, the kind the field must
// report, a native value, and the expected stored bytes in hex.
struct FormCase {
  const char* what;
  int32_t typ, len, nlen;
  TFieldType kind;
  double value;
  std::string stored;
};

constexpr double k29Feb2024 = 738945;  // the native day number
// The date-time forms hold milliseconds, so the same day is scaled by kMSecsPerDay.
const double k29Feb2024Ms = 738945.0 * kMSecsPerDay;

// Traced example: TAFFloat L7/2 with 12.5 scales by 10^2 to 1250, keeps the first column for the
// sign and pads the rest to six digits, giving " 001250". TAFUInt with -12 still stores a minus
// sign, while TAFUFloat uses all seven columns for digits.
const FormCase kForms[] = {
    {"TAFInt L5 12", TAFInt, 5, 0, ftInteger, 12, T(" 0012")},
    {"TAFInt L5 -12", TAFInt, 5, 0, ftInteger, -12, T("-0012")},
    {"TAFInt L5 0", TAFInt, 5, 0, ftInteger, 0, T(" 0000")},
    {"TAFInt L4 smallint", TAFInt, 4, 0, ftSmallint, -999, T("-999")},
    {"TAFInt L12 large", TAFInt, 12, 0, ftLargeint, -12345678901.0, T("-12345678901")},
    {"TAFUInt L5 12", TAFUInt, 5, 0, ftInteger, 12, T("00012")},
    {"TAFUInt L4 word", TAFUInt, 4, 0, ftWord, 42, T("0042")},
    {"TAFUInt L5 negative", TAFUInt, 5, 0, ftInteger, -12, T("-0012")},
    {"TAFUInt L10 large", TAFUInt, 10, 0, ftLargeint, 1234567890, T("1234567890")},
    {"TAFFloat L7/2 12.5", TAFFloat, 7, 2, ftFloat, 12.5, T(" 001250")},
    {"TAFFloat L7/2 -12.5", TAFFloat, 7, 2, ftFloat, -12.5, T("-001250")},
    {"TAFFloat L7/2 9999.99", TAFFloat, 7, 2, ftFloat, 9999.99, T(" 999999")},
    {"TAFFloat L6/0 42", TAFFloat, 6, 0, ftFloat, 42, T(" 00042")},
    {"TAFUFloat L7/2 12.5", TAFUFloat, 7, 2, ftFloat, 12.5, T("0001250")},
    {"TAFDatum", TAFDatum, 8, 0, ftDate, k29Feb2024, T("20240229")},
    {"TAFKehrDatum", TAFKehrDatum, 8, 0, ftDate, k29Feb2024, T("29022024")},
    {"TAFBinInt -2", TAFBinInt, 2, 0, ftSmallint, -2, H("FF FE")},
    {"TAFBinWord 0x1234", TAFBinWord, 2, 0, ftWord, 0x1234, H("12 34")},
    {"TAFBinLong -2", TAFBinLong, 4, 0, ftInteger, -2, H("FF FF FF FE")},
    {"TAFBinDWord", TAFBinDWord, 4, 0, ftInteger, 0x12345678, H("12 34 56 78")},
    {"TAFBinNormWord 0x1234", TAFBinNormWord, 2, 0, ftWord, 0x1234, H("34 12")},
    {"TAFBinFloat 1.0", TAFBinFloat, 4, 0, ftFloat, 1.0, H("00 00 80 3F")},
    {"TAFBoolean 1", TAFBoolean, 1, 0, ftSmallint, 1, T("X")},
    {"TAFBoolean 0", TAFBoolean, 1, 0, ftSmallint, 0, T(" ")},
    {"TAFDateTime", TAFDateTime, 8, 0, ftDateTime, k29Feb2024Ms, H("00 00 00 00 E0 24 E6 40")},
    {"TAFKeyDateTime", TAFKeyDateTime, 8, 0, ftDateTime, k29Feb2024Ms, H("40 E6 24 E0 00 00 00 00")},
    {"TAFDateTime noon", TAFDateTime, 8, 0, ftDateTime, k29Feb2024Ms + kMSecsPerDay / 2, H("00 00 00 00 F0 24 E6 40")},
    {"TAFXRFloat 1234.56", TAFXRFloat, 5, 0, ftFloat, 1234.56, H("D2 04 00 38 EE")},
    {"TAFXRFloat -1234.56", TAFXRFloat, 5, 0, ftFloat, -1234.56, H("52 9B 98 38 69")},
    {"TAFXRFloat -0.5", TAFXRFloat, 5, 0, ftFloat, -0.5, H("80 96 98 32 BC")},
    {"TAFXRFloat max", TAFXRFloat, 5, 0, ftFloat, 9999999.99, H("7F 96 98 63 12")},
    {"TAFXRFloat min", TAFXRFloat, 5, 0, ftFloat, -6777215.99, H("FF FF FF 63 9C")},
};

// Each form is written through SetNativeFld, compared byte for byte, checked for stray writes
// outside the field, then read back through GetNativeFld.
TEST(StoredForms, EveryFormWritesAndReadsByteExact) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.what);
    TQELFld f(qeltest::FieldAt(c.typ, c.len, c.nlen));
    // ASSERT stops the whole loop on a wrong kind, because the native buffer width would then be
    // wrong for every later step.
    ASSERT_EQ(f.FieldType(), c.kind) << FieldTypeName(f.FieldType());
    GuardedRecord rec(c.len);
    // Eight zeroed bytes hold the widest native value, an int64 or a double; sizeof in passes that
    // size as the buffer length.
    uint8_t in[8] = {}, out[8] = {};
    PutNative(c.kind, c.value, in);
    f.SetNativeFld(false, rec.data(), sizeof in, -1, in);
    EXPECT_EQ(rec.FieldHex(), c.stored);
    EXPECT_TRUE(rec.GuardsIntact());
    f.GetNativeFld(false, rec.data(), out);
    EXPECT_DOUBLE_EQ(GetNative(c.kind, out), c.value);
  }
}

// Traced: 0.125 with 2 decimals scales to 12.5 and stores 13; -3.5 with no decimals stores
// -000004. In both signs the half moves away from zero, unlike the even-rounding of printf noted
// below.
TEST(StoredForms, FloatTextRoundsDecimalHalvesAwayFromZero) {
  // Halves that are exact in binary; printf would round them to even.
  struct Case {
    double value;
    int32_t nlen;
    const char* stored;
  } const cases[] = {{0.125, 2, " 000013"}, {-0.125, 2, "-000013"}, {0.375, 2, " 000038"},
                     {2.5, 0, " 000003"},  {-3.5, 0, "-000004"},  {0.0625, 3, " 000063"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TQELFld f(qeltest::FieldAt(TAFFloat, 7, c.nlen));
    GuardedRecord rec(7);
    f.SetDoubleVal(rec.data(), c.value);
    // FieldBytes compares the raw text, so the sign column and padding show as written.
    EXPECT_EQ(rec.FieldBytes(), c.stored);
  }
}

TEST(StoredForms, ReadingRulesOfStoredText) {
  // The clock is pinned at a time within 15 March 2023. Because today comes from the date alone,
  // the expected day number carries no time of day.
  const qeltest::PinnedClock clock(qeltest::Ymd(2023, 3, 15) + 0.75);
  const int32_t today = DateTimeToNativeDate(qeltest::Ymd(2023, 3, 15));
  // The rules pinned here: zero, blank or impossible dates read as today; integer text reads the
  // leading digits, e.g. "12a45" gives 12 and "-12 x" gives 12 without its sign. Text that is no
  // number reads 0. An XR float whose check byte is off by one reads 0.
  struct Case {
    const char* what;
    int32_t typ, len, nlen;
    std::string stored;
    double expected;
  } const cases[] = {
      {"empty date reads today", TAFDatum, 8, 0, "00000000", static_cast<double>(today)},
      {"impossible date reads today", TAFDatum, 8, 0, "20240230", static_cast<double>(today)},
      {"blank date reads today", TAFKehrDatum, 8, 0, "        ", static_cast<double>(today)},
      {"leap day", TAFDatum, 8, 0, "20240229", k29Feb2024},
      {"sign dropped when a character follows", TAFInt, 5, 0, "-12 x", 12},
      {"leading blanks and sign", TAFInt, 5, 0, "  -12", -12},
      {"no digits", TAFInt, 5, 0, "     ", 0},
      {"digits before a letter", TAFUInt, 5, 0, "12a45", 12},
      {"initial zeros of a float", TAFFloat, 7, 2, "0000000", 0},
      {"unsigned float with a leading blank", TAFUFloat, 7, 2, " 001250", 12.5},
      {"float text that is no number", TAFFloat, 7, 2, " 12x4 0", 0},
      {"XR float with a wrong check byte", TAFXRFloat, 5, 0, Unhex("D2 04 00 38 EF"), 0},
      {"XR float zero bytes", TAFXRFloat, 5, 0, Unhex("00 00 00 00 00"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQELFld f(qeltest::FieldAt(c.typ, c.len, c.nlen));
    GuardedRecord rec(c.len);
    // SetField writes raw bytes past the field, so damaged forms that the setters would refuse can
    // be stored.
    rec.SetField(c.stored);
    uint8_t out[8] = {};
    f.GetNativeFld(false, rec.data(), out);
    // Reads with the kind the field reports, so dates compare as day numbers.
    EXPECT_DOUBLE_EQ(GetNative(f.FieldType(), out), c.expected);
  }
}

TEST(StoredForms, DamagedDateTimeReadsAsDayZero) {
  TQELFld f(qeltest::FieldAt(TAFDateTime, 8));
  GuardedRecord rec(8);
  // The read gives kDateDelta days in milliseconds instead of passing the NaN on.
  rec.SetField(Unhex("FF FF FF FF FF FF FF 7F"));  // a NaN
  // -1 is no valid result, so a read that writes nothing fails.
  double ms = -1;
  f.GetNativeFld(false, rec.data(), &ms);
  EXPECT_EQ(ms, kDateDelta * kMSecsPerDay);
}

// Bit 0 is the lowest bit of the stored value with the last byte lowest. "00 05" therefore has
// bits 0 and 2 set, bit 9 lands as 02 in the first byte, and bit 31 of four bytes is the top bit
// of the first byte.
TEST(StoredForms, AttributeBitsOfTwoAndFourBytes) {
  GuardedRecord rec(2);
  rec.SetField(Unhex("00 05"));
  for (int bit = 0; bit < 16; ++bit) {
    TQELFld f(qeltest::FieldAt(TAFAttr, 2, bit));
    // Starts at -1 so an output the read leaves untouched cannot pass as 0.
    int16_t v = -1;
    f.GetNativeFld(false, rec.data(), &v);
    EXPECT_EQ(v, bit == 0 || bit == 2 ? 1 : 0) << "bit " << bit;
  }
  // Setting bit 9 keeps the others; 1 sets, anything else clears.
  TQELFld bit9(qeltest::FieldAt(TAFAttr, 2, 9));
  bit9.SetLongVal(rec.data(), 1);
  EXPECT_EQ(rec.FieldHex(), "02 05");
  bit9.SetLongVal(rec.data(), 2);
  EXPECT_EQ(rec.FieldHex(), "00 05");

  GuardedRecord wide(4);
  // Starting from all zeros shows bit 31 alone in the result.
  wide.SetField(std::string(4, '\0'));
  TQELFld bit31(qeltest::FieldAt(TAFAttr, 4, 31));
  bit31.SetLongVal(wide.data(), 1);
  EXPECT_EQ(wide.FieldHex(), "80 00 00 00");
  EXPECT_TRUE(wide.GuardsIntact());
}

// The range errors of numbers that do not fit: ERangeError, record unchanged.
TEST(StoredForms, NumbersThatDoNotFitAreRefused) {
  // The setter is a lambda so integer and double setters share one loop. Example: 9999.995 rounds
  // away from zero to 10000.00, which needs one more digit than L7/2 allows, whose maximum is
  // 9999.99.
  struct Case {
    const char* what;
    int32_t typ, len, nlen;
    std::function<void(const TQELFld&, uint8_t*)> set;
  } const cases[] = {
      {"TAFInt L5 12345", TAFInt, 5, 0, [](const TQELFld& f, uint8_t* r) { f.SetLongVal(r, 12345); }},
      {"TAFInt L5 -12345", TAFInt, 5, 0, [](const TQELFld& f, uint8_t* r) { f.SetLongVal(r, -12345); }},
      {"TAFUInt L3 1000", TAFUInt, 3, 0, [](const TQELFld& f, uint8_t* r) { f.SetLongVal(r, 1000); }},
      {"TAFUInt L4 word -1", TAFUInt, 4, 0, [](const TQELFld& f, uint8_t* r) { f.SetLongVal(r, -1); }},
      {"TAFBinInt 40000", TAFBinInt, 2, 0, [](const TQELFld& f, uint8_t* r) { f.SetLongVal(r, 40000); }},
      {"TAFFloat L7/2 123456.78", TAFFloat, 7, 2, [](const TQELFld& f, uint8_t* r) { f.SetDoubleVal(r, 123456.78); }},
      {"TAFFloat L7/2 9999.995", TAFFloat, 7, 2, [](const TQELFld& f, uint8_t* r) { f.SetDoubleVal(r, 9999.995); }},
      {"TAFUFloat NaN", TAFUFloat, 7, 2, [](const TQELFld& f, uint8_t* r) { f.SetDoubleVal(r, std::nan("")); }},
      {"XR 10,000,000", TAFXRFloat, 5, 0, [](const TQELFld& f, uint8_t* r) { f.SetDoubleVal(r, 10000000); }},
      {"XR -7,000,000", TAFXRFloat, 5, 0, [](const TQELFld& f, uint8_t* r) { f.SetDoubleVal(r, -7000000); }},
      {"single 1e40", TAFBinFloat, 4, 0, [](const TQELFld& f, uint8_t* r) { f.SetDoubleVal(r, 1e40); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQELFld f(qeltest::FieldAt(c.typ, c.len, c.nlen));
    GuardedRecord rec(c.len);
    // Every byte is '7' before the call, so any partial write before the throw shows as a changed
    // byte.
    rec.SetField(std::string(static_cast<size_t>(c.len), '7'));
    const std::string before = rec.FieldHex();
    EXPECT_THROW(c.set(f, rec.data()), ERangeError);
    EXPECT_EQ(rec.FieldHex(), before);
  }
}

// Returns the code and message of a refused construction, or "(made)". Exceptions of other types
// propagate and fail the calling test.
std::string CreateError(TQELFldParams p) {
  try {
    // The field is destroyed at once; only whether construction succeeds matters.
    TQELFld f(p);
  } catch (const TQELDataSetException& e) {
    return std::to_string(e.ErrCode()) + " " + e.what();
  }
  return "(made)";
}

// Refused: type codes outside the known range, lengths shorter than the form needs, and attribute
// bits outside the field's 16 or 32 bits. Each gives -1005 naming the field.
TEST(StoredForms, FieldsThatCannotHoldTheirFormAreRefused) {
  struct Case {
    int32_t typ, len, nlen;
  } const refused[] = {
      {24, 4, 0},          {-1, 4, 0},          {TAFBinLong, 2, 0},  {TAFBinDWord, 3, 0}, {TAFBinInt, 1, 0},
      {TAFAttr, 1, 0},     {TAFAttr, 3, 0},     {TAFAttr, 2, 16},    {TAFAttr, 4, 32},    {TAFAttr, 4, -1},
      {TAFBinFloat, 3, 0}, {TAFXRFloat, 4, 0},  {TAFDateTime, 7, 0}, {TAFKeyDateTime, 4, 0},
      {TAFDatum, 6, 0},    {TAFKehrDatum, 7, 0}, {TAFBoolean, 0, 0},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(std::to_string(c.typ) + " L" + std::to_string(c.len) + " N" + std::to_string(c.nlen));
    EXPECT_EQ(CreateError(qeltest::FieldAt(c.typ, c.len, c.nlen, u"PREIS")),
              "-1005 DBFehler : -1005 bei TQELFld.Create [PREIS]");
  }
  // With a header byte required, a length of 0 leaves no room for it.
  TQELFldParams noRoomForHeaderByte = qeltest::FieldAt(TAFWideStr, 0, 0, u"PREIS");
  noRoomForHeaderByte.WideHdrField = true;
  EXPECT_EQ(CreateError(noRoomForHeaderByte), "-1005 DBFehler : -1005 bei TQELFld.Create [PREIS]");
  TQELFldParams negative = qeltest::FieldAt(TAFStr, 4);
  negative.QELPos = -1;
  // Only the refusal is checked, not its code or message.
  EXPECT_NE(CreateError(negative), "(made)");
  // Longer fields than the form needs are fine: the form uses its first bytes.
  EXPECT_EQ(CreateError(qeltest::FieldAt(TAFBinDWord, 8)), "(made)");
  EXPECT_EQ(CreateError(qeltest::FieldAt(TAFAttr, 4, 31)), "(made)");
}

// The record ends four bytes after the field starts, one short of its five bytes. Every access
// then throws -1008 before touching the record.
TEST(StoredForms, FieldBeyondTheRecordEndIsReportedAsTooLong) {
  TQELFldParams p = qeltest::FieldAt(TAFInt, 5, 0, u"NR");
  p.RecLaenge = GuardedRecord::kFieldPos + 4;
  TQELFld f(p);
  GuardedRecord rec(5);
  int32_t v = 1;
  try {
    f.SetNativeFld(false, rec.data(), 4, -1, &v);
    FAIL() << "no error";
  } catch (const TQELFldLenErr& e) {
    EXPECT_EQ(e.ErrCode(), -1008);
    EXPECT_STREQ(e.what(), "DBFehler : -1008 bei TQELFld.TestForOkPos [NR]");
  }
  EXPECT_THROW(f.GetNativeFld(false, rec.data(), &v), TQELFldLenErr);
  EXPECT_THROW(f.AsLong(rec.data()), TQELFldLenErr);
  // A record end exactly at the field's end, kFieldPos + 5, is accepted; one byte less is refused.
  EXPECT_THROW(f.TestForOkPosExt(GuardedRecord::kFieldPos + 4), TQELFldLenErr);
  EXPECT_NO_THROW(f.TestForOkPosExt(GuardedRecord::kFieldPos + 5));
  // The refused write left every byte outside the field unchanged.
  EXPECT_TRUE(rec.GuardsIntact());
}

}  // namespace
