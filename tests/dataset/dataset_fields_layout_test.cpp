// Record layouts from database headers: stored forms by format code, table
// elements, attribute bits, dropped fields, the case-sensitive name lookup,
// and a layout built from a header found through the header catalogue.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "core/streams/TStream.h"
#include "core/text/codec.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/fields/TQELFlds.h"
#include "dataset/framework/TField.h"
#include "dataset/headers/cDBHdr.h"
#include "dataset/headers/cQELHdr.h"
#include "tests/dataset/support/dataset_installation.h"

namespace {

// A header of tag 01.15 with the given field lines, "@@@" and one key.
std::string HeaderText(const std::string& fields) {
  return "XRDBHDR01.15\r\nADRVER\\X.DAT\r\n0\r\nX.MAK\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
         "c1\r\nc2\r\nc3\r\nX.DBH\r\ncVater\r\nX\r\ncX\r\n" +
         fields + "@@@\r\n1\r\n2\r\n3\r\n4\r\n1\r\n1,NR\r\n";
}

// A field line of tag 01.15: name, pos, len, decimals, table flag, table
// count, unused, format, binary, virtual, skipped, no key, no field, ext.
// type + 1, group, hidden, wide type, wide header, wide optimise, chars per
// byte, write BOM.
std::string Line(const std::string& name, int pos, int len, int format, const std::string& options = "") {
  return name + "," + std::to_string(pos) + "," + std::to_string(len) + ",0,,0,0," + std::to_string(format) + "," +
         options + "\r\n";
}

std::unique_ptr<cDBHdr> Header(const std::string& fields) {
  const std::string text = HeaderText(fields);
  TMemoryStream stream;
  stream.Write(text.data(), static_cast<int64_t>(text.size()));
  stream.Seek(0, TSeekOrigin::soBeginning);
  return std::make_unique<cDBHdr>(u"X.DBH", stream);
}

struct Expected {
  const char16_t* name;
  int32_t typ, pos, len, nlen;
};

void ExpectLayout(const TQELFlds& flds, std::initializer_list<Expected> fields) {
  ASSERT_EQ(flds.GetCount(), static_cast<int32_t>(fields.size()));
  int32_t i = 0;
  for (const Expected& e : fields) {
    const TQELFld* f = flds.GetFieldOfIdx(i++);
    SCOPED_TRACE(UnicodeToUtf8(e.name));
    EXPECT_EQ(f->Name(), e.name);
    EXPECT_EQ(QELTypName(f->QELTyp()), std::string(QELTypName(e.typ)));
    EXPECT_EQ(f->QELPos(), e.pos);
    EXPECT_EQ(f->QELLen(), e.len);
    EXPECT_EQ(f->QELNLen(), e.nlen);
    EXPECT_FALSE(f->Required());
  }
}

TEST(RecordLayout, StoredFormsByFormatCode) {
  // options: binary flag, virtual, skipped, no key, no field, ext. type + 1
  const auto h = Header(Line("S", 0, 4, 1) + Line("B", 4, 1, 1, ",,,,,3") + Line("U", 5, 4, 2) +
                        Line("D", 9, 4, 3) + Line("W1", 13, 4, 4) + Line("W2", 17, 2, 4, "X") +
                        Line("W3", 19, 2, 4, "X,,,,,5") + Line("W4", 21, 4, 4, "X") + Line("I1", 25, 4, 5) +
                        Line("I2", 29, 2, 5, "X") + Line("I3", 31, 4, 5, "X") + Line("F1", 35, 6, 6) +
                        Line("F2", 41, 4, 6, "X") + Line("F3", 45, 6, 7) + Line("F4", 51, 4, 7, "X") +
                        Line("DT", 55, 8, 8) + Line("BD", 63, 3, 9) + Line("TS", 66, 8, 10) + Line("XR", 74, 5, 11) +
                        Line("WS", 79, 6, 12) + Line("WU", 85, 6, 13) + Line("WD", 91, 6, 14) +
                        Line("WB", 97, 1, 12, ",,,,,3") + Line("KT", 98, 8, 15) + Line("NO", 106, 2, 1, ",,,,X"));
  TQELFlds flds;
  EXPECT_TRUE(flds.DefineFields(u"C:\\DATEN\\KUNDEN.DAT", *h, 108, true, true));
  ExpectLayout(flds, {{u"S", TAFStr, 0, 4, 0},
                      {u"B", TAFBoolean, 4, 1, 0},
                      {u"U", TAFUpString, 5, 4, 0},
                      {u"D", TAFDownString, 9, 4, 0},
                      {u"W1", TAFUInt, 13, 4, 0},
                      {u"W2", TAFBinWord, 17, 2, 0},
                      {u"W3", TAFBinNormWord, 19, 2, 0},
                      {u"W4", TAFBinDWord, 21, 4, 0},
                      {u"I1", TAFInt, 25, 4, 0},
                      {u"I2", TAFBinInt, 29, 2, 0},
                      {u"I3", TAFBinLong, 31, 4, 0},
                      {u"F1", TAFUFloat, 35, 6, 0},
                      {u"F2", TAFBinFloat, 41, 4, 0},
                      {u"F3", TAFFloat, 45, 6, 0},
                      {u"F4", TAFBinFloat, 51, 4, 0},
                      {u"DT", TAFDatum, 55, 8, 0},
                      {u"BD", TAFBinData, 63, 3, 0},
                      {u"TS", TAFDateTime, 66, 8, 0},
                      {u"XR", TAFXRFloat, 74, 5, 0},
                      {u"WS", TAFWideStr, 79, 6, 0},
                      {u"WU", TAFWideUpString, 85, 6, 0},
                      {u"WD", TAFWideDownString, 91, 6, 0},
                      {u"WB", TAFBoolean, 97, 1, 0},
                      {u"KT", TAFKeyDateTime, 98, 8, 0}});
  EXPECT_EQ(flds.calcRecLen(), 106);
  EXPECT_FALSE(flds.HasAutoIncFld());
}

TEST(RecordLayout, DatesOfTheAddressFileAreReversed) {
  const auto h = Header(Line("GEB", 0, 8, 8));
  TQELFlds flds;
  flds.DefineFields(u"C:\\DATEN\\ADRVER\\ADRESSEN.DAT", *h, 8, true, true);
  EXPECT_EQ(flds.GetFieldOfIdx(0)->QELTyp(), TAFKehrDatum);
  flds.DefineFields(u"ADRESSEN.DAT", *h, 8, true, true);
  EXPECT_EQ(flds.GetFieldOfIdx(0)->QELTyp(), TAFKehrDatum);
  flds.DefineFields(u"C:\\DATEN\\adressen.dat", *h, 8, true, true);
  EXPECT_EQ(flds.GetFieldOfIdx(0)->QELTyp(), TAFDatum);
  flds.DefineFields(u"C:\\ADRESSEN.DAT\\KUNDEN.DAT", *h, 8, true, true);
  EXPECT_EQ(flds.GetFieldOfIdx(0)->QELTyp(), TAFDatum);
}

TEST(RecordLayout, TableElementsAndAttributeBits) {
  // table flag X, 3 elements; decimals 2
  const auto h = Header("NR,0,4,0,,0,0,5,,\r\nPREIS,10,4,2,X,3,0,7,,\r\n" + Line("ATTR", 22, 2, 4, "X,,,,,2"));
  TQELFlds flds;
  ASSERT_TRUE(flds.DefineFields(u"X.DAT", *h, 24, true, true));
  ASSERT_EQ(flds.GetCount(), 1 + 3 + 16);
  ExpectLayout(flds, {{u"NR", TAFInt, 0, 4, 0},
                      {u"PREIS-1", TAFFloat, 10, 4, 2},
                      {u"PREIS-2", TAFFloat, 14, 4, 2},
                      {u"PREIS-3", TAFFloat, 18, 4, 2},
                      {u"ATTR-1", TAFAttr, 22, 2, 0},  {u"ATTR-2", TAFAttr, 22, 2, 1},
                      {u"ATTR-3", TAFAttr, 22, 2, 2},  {u"ATTR-4", TAFAttr, 22, 2, 3},
                      {u"ATTR-5", TAFAttr, 22, 2, 4},  {u"ATTR-6", TAFAttr, 22, 2, 5},
                      {u"ATTR-7", TAFAttr, 22, 2, 6},  {u"ATTR-8", TAFAttr, 22, 2, 7},
                      {u"ATTR-9", TAFAttr, 22, 2, 8},  {u"ATTR-10", TAFAttr, 22, 2, 9},
                      {u"ATTR-11", TAFAttr, 22, 2, 10}, {u"ATTR-12", TAFAttr, 22, 2, 11},
                      {u"ATTR-13", TAFAttr, 22, 2, 12}, {u"ATTR-14", TAFAttr, 22, 2, 13},
                      {u"ATTR-15", TAFAttr, 22, 2, 14}, {u"ATTR-16", TAFAttr, 22, 2, 15}});
  // Without expansion the attribute is one field of its binary form.
  ASSERT_TRUE(flds.DefineFields(u"X.DAT", *h, 24, false, true));
  ASSERT_EQ(flds.GetCount(), 5);
  EXPECT_EQ(flds.GetFieldOfIdx(4)->QELTyp(), TAFBinWord);
  EXPECT_EQ(flds.GetFieldOfIdx(4)->Name(), u"ATTR");
}

TEST(RecordLayout, HostileHeaderValuesAreRefused) {
  struct Case {
    const char* what;
    std::string line;
  } const cases[] = {
      {"element count above the record length", "T,0,1,0,X,1000,0,1,,\r\n"},
      {"format code 16", Line("Z", 0, 4, 16)},
      {"attribute of 8 bytes expanded", Line("A", 0, 8, 4, "X,,,,,2")},
      {"4-byte binary in 3 bytes", Line("L", 0, 3, 5, "X")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto h = Header(c.line);
    TQELFlds flds;
    try {
      flds.DefineFields(u"X.DAT", *h, 100, true, false);
      ADD_FAILURE() << "no error";
    } catch (const TQELDataSetException& e) {
      EXPECT_EQ(e.ErrCode(), -1005);
    }
  }
}

// A field line with decimals: name, pos, len, decimals, format, binary flag.
std::string DecimalsLine(int len, const std::string& decimals, int format, const std::string& binary = "") {
  return "P,0," + std::to_string(len) + "," + decimals + ",,0,0," + std::to_string(format) + "," + binary + ",\r\n";
}

// A wide field line of 10 bytes (UTF-16, no header byte) with the characters
// per byte token of tag 01.15 as given.
std::string WideLine(const std::string& perByte) { return "W,0,10,0,,0,0,12,,,,,,,,,0,,," + perByte + ",\r\n"; }

int32_t LayoutError(const std::string& fields, int32_t recLen = 100) {
  const auto h = Header(fields);
  TQELFlds flds;
  try {
    flds.DefineFields(u"X.DAT", *h, recLen, true, false);
  } catch (const TQELDataSetException& e) {
    return e.ErrCode();
  }
  return 0;
}

// Decimals a float field cannot show and bytes per character no wide text
// takes are header damage: the field would lose its values (or show none),
// and a display format of two billion decimals would cost the open minutes
// and gigabytes.
TEST(RecordLayout, DecimalsAndCharactersPerByteOutsideTheKindAreDamage) {
  struct Case {
    const char* what;
    std::string line;
    int32_t code;
  } const cases[] = {
      {"7 decimals in an 8-character signed float", DecimalsLine(8, "7", 7), 0},
      {"8 decimals in an 8-character signed float", DecimalsLine(8, "8", 7), -1005},
      {"12 decimals in an 8-character signed float", DecimalsLine(8, "12", 7), -1005},
      {"2,000,000,000 decimals", DecimalsLine(8, "2000000000", 7), -1005},
      {"negative decimals", DecimalsLine(8, "-1", 7), -1005},
      {"8 decimals in an 8-character unsigned float", DecimalsLine(8, "8", 6), 0},
      {"9 decimals in an 8-character unsigned float", DecimalsLine(8, "9", 6), -1005},
      {"18 decimals in a 30-character float", DecimalsLine(30, "18", 7), 0},
      {"19 decimals in a 30-character float", DecimalsLine(30, "19", 6), -1005},
      {"1,999,999,999 decimals in a float of two billion characters", DecimalsLine(2000000000, "1999999999", 7),
       -1005},
      {"18 decimals in a binary single", DecimalsLine(4, "18", 7, "X"), 0},
      {"19 decimals in a binary single", DecimalsLine(4, "19", 6, "X"), -1005},
      {"18 decimals in an XR float", DecimalsLine(5, "18", 11), 0},
      {"19 decimals in an XR float", DecimalsLine(5, "19", 11), -1005},
      {"decimals of a text field are not used", DecimalsLine(8, "2000000000", 1), 0},
      {"decimals of an integer field are not used", DecimalsLine(8, "-5", 5), 0},
      {"1,000,000,000 characters per byte", WideLine("1000000000"), -1005},
      {"4.5 characters per byte", WideLine("4.5"), -1005},
      {"4 characters per byte", WideLine("4"), 0},
      {"0.25 characters per byte", WideLine("0.25"), 0},
      {"0.2 characters per byte", WideLine("0.2"), -1005},
      {"none given (0)", WideLine("0"), 0},
      {"none given (negative)", WideLine("-7"), 0},
      {"characters per byte of a text field are not used", "S,0,10,0,,0,0,1,,,,,,,,,0,,,1000000000,\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LayoutError(c.line), c.code);
  }
  // The 01.14 codes stay usable: 2/3 and 0.5.
  for (const char* code : {"3", "4"}) {
    std::string text = HeaderText(WideLine(code));
    text.replace(0, 12, "XRDBHDR01.14");
    TMemoryStream stream;
    stream.Write(text.data(), static_cast<int64_t>(text.size()));
    stream.Seek(0, TSeekOrigin::soBeginning);
    const cDBHdr h(u"X.DBH", stream);
    TQELFlds flds;
    EXPECT_NO_THROW(flds.DefineFields(u"X.DAT", h, 100, true, false)) << code;
  }
}

// The number range of a decimal text field of two billion characters (which
// a header may give a field it drops or never converts): the loop over its
// digits stops where the double does, instead of taking seconds at every
// open. Bounded by a second that the work (a few hundred steps) never nears.
TEST(RecordLayout, TheRangeOfAHugeDecimalTextCostsNoMoreThanADouble) {
  const auto start = std::chrono::steady_clock::now();
  for (int32_t typ : {TAFInt, TAFUInt, TAFFloat, TAFUFloat}) {
    TQELFldParams p;
    p.Name = u"BIG";
    p.QELTyp = typ;
    p.QELLen = 2000000000;
    p.QELNLen = typ == TAFFloat || typ == TAFUFloat ? 18 : 0;
    const TQELFld f(p);
    double min = 0, max = 0;
    TFieldType type = ftUnknown;
    ASSERT_TRUE(f.GetMinMaxRange(min, max, type));
    EXPECT_TRUE(std::isinf(max));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // Ordinary lengths keep their exact nines.
  TQELFldParams p;
  p.QELTyp = TAFFloat;
  p.QELLen = 7;
  p.QELNLen = 2;
  double min = 0, max = 0;
  TFieldType type = ftUnknown;
  ASSERT_TRUE(TQELFld(p).GetMinMaxRange(min, max, type));
  EXPECT_DOUBLE_EQ(max, 9999.99);
  EXPECT_DOUBLE_EQ(min, -9999.99);
}

// A layout has at most 65535 fields, however the header makes them: it is
// refused before they are made.
TEST(RecordLayout, MoreThan65535FieldsAreDamage) {
  // One line of 65535 elements (record length unknown): at the limit.
  const auto atLimit = Header("T,0,1,0,X,65535,0,1,,\r\n");
  TQELFlds flds;
  ASSERT_NO_THROW(flds.DefineFields(u"X.DAT", *atLimit, -1, true, false));
  EXPECT_EQ(flds.GetCount(), 65535);
  // Two lines of 40000 elements each, and 65536 field lines.
  EXPECT_EQ(LayoutError("T,0,1,0,X,40000,0,1,,\r\nU,0,1,0,X,40000,0,1,,\r\n", -1), -1005);
  std::string lines;
  for (int i = 0; i <= 65535; ++i) lines += "F" + std::to_string(i) + ",0,1,0,,0,0,1,,\r\n";
  try {
    flds.DefineFields(u"X.DAT", *Header(lines), 100, true, false);
    ADD_FAILURE() << "no error";
  } catch (const TQELDataSetException& e) {
    EXPECT_EQ(e.ErrCode(), -1005);
    EXPECT_STREQ(e.what(), "DBFehler : -1005 bei TQELFlds.DefineFields: more than 65535 fields [F65535]");
  }
  // Fields that are no stored fields make none.
  std::string notStored;
  for (int i = 0; i <= 65535; ++i) notStored += "F" + std::to_string(i) + ",0,1,0,,0,0,1,,,,,X\r\n";
  EXPECT_EQ(LayoutError(notStored + Line("A", 0, 1, 1)), 0);
}

TEST(RecordLayout, FieldsBeyondTheRecordAreDroppedOnRequest) {
  const auto h = Header(Line("A", 0, 4, 1) + Line("B", 4, 4, 1) + Line("C", 8, 4, 1));
  TQELFlds flds;
  EXPECT_FALSE(flds.DefineFields(u"X.DAT", *h, 10, true, true));
  ExpectLayout(flds, {{u"A", TAFStr, 0, 4, 0}, {u"B", TAFStr, 4, 4, 0}});
  EXPECT_TRUE(flds.DefineFields(u"X.DAT", *h, 10, true, false));
  EXPECT_EQ(flds.GetCount(), 3);
  // The field kept beyond the end cannot be converted.
  std::string record(10, ' ');
  EXPECT_THROW(flds.FieldByName(u"C")->AsAnsiString(reinterpret_cast<uint8_t*>(record.data())), TQELFldLenErr);
}

TEST(RecordLayout, LookupByNameIsCaseSensitive) {
  const auto h = Header(Line("NAME", 0, 20, 1) + Line("ORT", 20, 20, 1) + Line("PLZ", 40, 5, 5));
  TQELFlds flds;
  flds.DefineFields(u"X.DAT", *h, 45, true, true);
  EXPECT_EQ(flds.FieldByName(u"ORT")->QELPos(), 20);
  EXPECT_EQ(flds.FindField(u"Name"), nullptr);
  try {
    flds.FieldByName(u"Name");
    FAIL() << "found";
  } catch (const TQELDataSetException& e) {
    EXPECT_EQ(e.ErrCode(), -1);
    EXPECT_STREQ(e.what(), "DBFehler : -1 bei Field not found [Name]");
  }
  // A framework field: the one at the same index when the names agree.
  TFields fields;
  fields.Add(std::make_unique<TField>(u"NAME", ftString, 20));
  fields.Add(std::make_unique<TField>(u"PLZ", ftInteger));
  EXPECT_EQ(flds.FieldByField(fields.Field(0)), flds.GetFieldOfIdx(0));
  EXPECT_EQ(flds.FieldByField(fields.Field(1)), flds.GetFieldOfIdx(2));

  // Copies are deep and keep the record length.
  flds.SetRecLen(45);
  const TQELFlds copy(flds);
  EXPECT_EQ(copy.GetCount(), 3);
  EXPECT_NE(copy.GetFieldOfIdx(0), flds.GetFieldOfIdx(0));
  EXPECT_EQ(copy.FieldByName(u"PLZ")->RecLaenge(), 45);
  EXPECT_EQ(copy.RecLen(), 45);

  flds.InitForFieldDef();
  EXPECT_EQ(flds.GetCount(), 0);
  EXPECT_EQ(flds.RecLen(), -1);
  EXPECT_EQ(flds.calcRecLen(), 0);
  EXPECT_EQ(copy.GetCount(), 3);
}

TEST(RecordLayout, AutoIncrementAndInitialRecord) {
  // ext. type 3 (+1 = 4) on format 5: auto-increment
  const auto h = Header(Line("NR", 0, 6, 5, ",,,,,4") + Line("NAME", 6, 4, 1));
  TQELFlds flds;
  flds.DefineFields(u"X.DAT", *h, 10, true, true);
  EXPECT_TRUE(flds.HasAutoIncFld());
  EXPECT_EQ(flds.GetFieldOfIdx(0)->GetNativeFldDef().DataType, ftAutoInc);
  std::string record(10, '\xA5');
  flds.InitRecord(0, reinterpret_cast<uint8_t*>(record.data()));
  EXPECT_EQ(record, "000000    ");
}

// The layout of a header found through the catalogue of a data folder.
TEST(RecordLayout, FromTheHeaderTable) {
  qeltest::DatasetInstallation inst;
  inst.Write("DORNAKE/BLDAT/NEWDBHDR/CATALOG.INI",
             "[Path-List]\r\nADRESSEN=ADR,Adressen\r\n[ADRESSEN]\r\nADRESSEN=ADR\\ADRESSEN.DBH,Adressen\r\n");
  inst.Write("DORNAKE/BLDAT/NEWDBHDR/ADR/ADRESSEN.DBH",
             HeaderText(Line("NAME", 0, 30, 1) + Line("GEBDAT", 30, 8, 8) + Line("PLZ", 38, 5, 5)));
  cDBHdr* h = cQELHdr::getInstance()->GetWholeHeader(u"C:\\DORNAKE\\BLDAT\\ADRVER\\ADRESSEN.DAT");
  TQELFlds flds;
  EXPECT_TRUE(flds.DefineFields(u"C:\\DORNAKE\\BLDAT\\ADRVER\\ADRESSEN.DAT", *h, h->RecordLen(), true, true));
  ExpectLayout(flds, {{u"NAME", TAFStr, 0, 30, 0}, {u"GEBDAT", TAFKehrDatum, 30, 8, 0}, {u"PLZ", TAFInt, 38, 5, 0}});

  std::string record(43, ' ');
  auto* r = reinterpret_cast<uint8_t*>(record.data());
  flds.InitRecord(0, r);
  flds.FieldByName(u"GEBDAT")->SetAsAnsiString(r, u"24.12.1960");
  flds.FieldByName(u"PLZ")->SetLongVal(r, 7000);
  EXPECT_EQ(record.substr(30), "24121960 7000");
}

}  // namespace
