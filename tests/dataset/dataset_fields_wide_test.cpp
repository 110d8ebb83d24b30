// Wide text fields: the encodings, the header byte, byte-order marks, the
// fill by the configured encoding, the fall-back chain (UTF-8, packed, cut)
// and reading what other writers left.
#include <gtest/gtest.h>

#include <string>

#include "core/text/codec.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/framework/NativeBuffer.h"
#include "tests/dataset/support/field_test_support.h"

namespace {

using qeltest::GuardedRecord;
using qeltest::Hex;
using qeltest::Unhex;

struct WideField {
  int32_t typ = TAFWideStr;
  int32_t len = 10;
  TDBHdrWideDataTyp enc = TWDTUTF16;
  bool hdr = false, optimize = false, bom = false;
  double bytesPerChar = 1;
};

TQELFldParams Params(const WideField& w) {
  TQELFldParams p = qeltest::FieldAt(w.typ, w.len, 0, u"W");
  p.WideDataTyp = w.enc;
  p.WideHdrField = w.hdr;
  p.WideOptimize = w.optimize;
  p.WideWriteBom = w.bom;
  p.WideBytesPerChar = w.bytesPerChar;
  return p;
}

// Writes the text; "cut" when the write raised -1008 (the text stays).
std::string Write(const TQELFld& f, GuardedRecord& rec, const String& text) {
  try {
    f.SetWideStringData(rec.data(), text);
  } catch (const TQELFldLenErr& e) {
    EXPECT_STREQ(e.what(), "DBFehler : -1008 bei TQELFld.SetWideStringData[W]");
    return "cut";
  }
  return "ok";
}

TEST(WideText, WritesByEncodingWithFillAndHeaderByte) {
  struct Case {
    const char* what;
    WideField field;
    const char16_t* text;
    const char* stored;
    const char* result;
    const char16_t* readBack;
  } const cases[] = {
      {"UTF-16 that fits", {}, u"Abc", "41 00 62 00 63 00 20 00 20 00", "ok", u"Abc"},
      {"empty text is one blank", {}, u"", "20 00 20 00 20 00 20 00 20 00", "ok", u""},
      // The 10-byte field: UTF-16 does not fit the 9-byte area, UTF-8 does;
      // the odd last fill byte of the UTF-16 fill is a blank.
      {"UTF-8 fall-back",
       {.hdr = true, .optimize = true},
       u"ABCDEFGH",
       "02 41 42 43 44 45 46 47 48 20",
       "ok",
       u"ABCDEFGH"},
      {"UTF-16 with header byte",
       {.hdr = true, .optimize = true},
       u"Ab",
       "00 41 00 62 00 20 00 20 00 20",
       "ok",
       u"Ab"},
      {"without optimising the UTF-16 text is cut",
       {.hdr = true},
       u"ABCDEFGH",
       "08 41 00 42 00 43 00 44 00 45",
       "cut",
       u"ABCDE"},
      {"UTF-16 high byte first", {.len = 6, .enc = TWDTUTF16R}, u"Hi", "00 48 00 69 00 20", "ok", u"Hi"},
      {"UTF-16 high byte first, odd fill", {.len = 7, .enc = TWDTUTF16R}, u"Hi", "00 48 00 69 00 20 00", "ok", u"Hi"},
      {"UTF-8", {.len = 8, .enc = TWDTUTF8}, u"Grüße", "47 72 C3 BC C3 9F 65 20", "ok", u"Grüße"},
      {"UTF-8 cut", {.len = 6, .enc = TWDTUTF8}, u"Grüße", "47 72 C3 BC C3 9F", "cut", u"Grüß"},
      {"8-bit", {.len = 6, .enc = TWDTAnsi}, u"€uro", "80 75 72 6F 20 20", "ok", u"€uro"},
      {"8-bit without optimising loses characters", {.len = 6, .enc = TWDTAnsi}, u"Łódź", "3F F3 64 3F 20 20", "ok",
       u"?ód?"},
      {"8-bit that cannot be 8-bit goes UTF-16",
       {.len = 10, .enc = TWDTAnsi, .hdr = true, .optimize = true},
       u"Łódź",
       "00 41 01 F3 00 64 00 7A 01 20",
       "ok",
       u"Łódź"},
      {"byte-order mark UTF-16", {.len = 8, .bom = true}, u"Hi", "FF FE 48 00 69 00 20 00", "ok", u"Hi"},
      {"mark and fill by the configured UTF-16 after UTF-8",
       {.len = 9, .optimize = true, .bom = true},
       u"ABCD",
       "EF BB BF 41 42 43 44 20 00",
       "ok",
       u"ABCD"},
      {"header byte and mark: the reader steps over the mark",
       {.len = 8, .enc = TWDTUTF8, .hdr = true, .bom = true},
       u"ab",
       "02 EF BB BF 61 62 20 20",
       "ok",
       u"ab"},
      {"upper case", {.typ = TAFWideUpString, .len = 12}, u"straße", "53 00 54 00 52 00 41 00 DF 00 45 00", "ok",
       u"STRAßE"},
      {"lower case", {.typ = TAFWideDownString, .len = 4}, u"ÄB", "E4 00 62 00", "ok", u"äb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQELFld f(Params(c.field));
    GuardedRecord rec(c.field.len);
    EXPECT_EQ(Write(f, rec, c.text), c.result);
    EXPECT_EQ(rec.FieldHex(), c.stored);
    EXPECT_TRUE(rec.GuardsIntact());
    EXPECT_EQ(UnicodeToUtf8(f.GetWideStringData(rec.data())), UnicodeToUtf8(c.readBack));
  }
}

// A text that fits neither as UTF-16 nor as UTF-8 is packed (header bit 2)
// when the field optimises and has a header byte; what does not pack is
// cut (bit 3), raises -1008 and stays in the record.
TEST(WideText, PackedFormAndCut) {
  const TQELFld f(Params({.len = 40, .hdr = true, .optimize = true}));
  GuardedRecord rec(40);
  const String repetitive(100, u'A');
  EXPECT_EQ(Write(f, rec, repetitive), "ok");
  EXPECT_EQ(rec.data()[GuardedRecord::kFieldPos], 0x06);  // UTF-8, packed
  EXPECT_EQ(Hex(rec.FieldBytes().substr(1, 4)), "00 01 00 02");  // the PK tag
  EXPECT_EQ(f.GetWideStringData(rec.data()), repetitive);
  EXPECT_TRUE(rec.GuardsIntact());
  // The native buffer holds Size (39) characters of it.
  char16_t native[40];
  f.GetNativeFld(false, rec.data(), native);
  EXPECT_EQ(String(native), String(39, u'A'));

  // Text without repetitions does not pack: the UTF-16 bytes are cut.
  String varied;
  for (int i = 0; i < 60; ++i) varied += static_cast<char16_t>(u'!' + (i * 37) % 90);
  EXPECT_EQ(Write(f, rec, varied), "cut");
  EXPECT_EQ(rec.data()[GuardedRecord::kFieldPos], 0x08);
  EXPECT_EQ(f.GetWideStringData(rec.data()), varied.substr(0, 20));
  EXPECT_TRUE(rec.GuardsIntact());

  // Without a header byte nothing is packed (marks alone allow UTF-8 only).
  const TQELFld marks(Params({.len = 40, .optimize = true, .bom = true}));
  GuardedRecord plain(40);
  EXPECT_EQ(Write(marks, plain, repetitive), "cut");
  EXPECT_EQ(Hex(plain.FieldBytes().substr(0, 4)), "FF FE 41 00");
  EXPECT_EQ(marks.GetWideStringData(plain.data()), String(19, u'A'));
}

TEST(WideText, ReadsWhatTheMarksSay) {
  struct Case {
    const char* what;
    const char* stored;
    const char16_t* text;
  } const cases[] = {
      {"UTF-8 mark", "EF BB BF 48 C3 A9 00 00", u"Hé"},
      {"UTF-16 mark", "FF FE 48 00 E9 00 00 00", u"Hé"},
      {"UTF-16 high byte first mark", "FE FF 00 48 00 E9 00 00", u"Hé"},
      {"no mark: 8-bit", "48 E9 20 20 00 00 00 00", u"Hé"},
  };
  TQELFld f(Params({.len = 8, .bom = true}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuardedRecord rec(8);
    rec.SetField(Unhex(c.stored));
    EXPECT_EQ(UnicodeToUtf8(f.GetWideStringData(rec.data())), UnicodeToUtf8(c.text));
  }
}

TEST(WideText, HeaderByteSaysTheEncodingWhateverTheConfiguration) {
  TQELFld f(Params({.hdr = true, .optimize = true}));
  GuardedRecord rec(10);
  rec.SetField(Unhex("03 48 E9 20 20 20 20 20 20 20"));  // 8-bit text
  EXPECT_EQ(f.GetWideStringData(rec.data()), u"Hé");
  rec.SetField(Unhex("02 48 C3 A9 00 00 00 00 00 00"));  // UTF-8
  EXPECT_EQ(f.GetWideStringData(rec.data()), u"Hé");
  rec.SetField(Unhex("01 00 48 00 E9 00 20 00 00 00"));  // UTF-16 high byte first
  EXPECT_EQ(f.GetWideStringData(rec.data()), u"Hé");
}

TEST(WideText, SizeAndNativeForms) {
  TQELFld plain(Params({}));
  EXPECT_EQ(plain.FieldType(), ftWideString);
  EXPECT_EQ(plain.Size(), 10);
  TQELFld withHdr(Params({.len = 11, .hdr = true, .bytesPerChar = 2}));
  EXPECT_EQ(withHdr.XQELPos(), GuardedRecord::kFieldPos + 1);
  EXPECT_EQ(withHdr.XQELLen(), 10);
  EXPECT_EQ(withHdr.Size(), 5);
  // High byte first never has a header byte; optimising needs a header
  // byte or marks.
  TQELFld reversed(Params({.enc = TWDTUTF16R, .hdr = true, .optimize = true}));
  EXPECT_FALSE(reversed.WideHdrField());
  EXPECT_FALSE(reversed.WideOptimize());
  TQELFld memo(Params({.len = 300}));
  EXPECT_EQ(memo.FieldType(), ftWideMemo);

  // The native buffer: UTF-16, zero-terminated, at most Size characters.
  GuardedRecord rec(11);
  const char16_t in[] = u"Größe";
  withHdr.SetNativeFld(false, rec.data(), -1, -1, in);
  char16_t out[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
  withHdr.GetNativeFld(false, rec.data(), out);
  EXPECT_EQ(String(out), u"Größe");
  EXPECT_EQ(UnicodeToUtf8(withHdr.AsUniCodeString(rec.data())), "Größe");
}

TEST(WideText, WideMemoFillsWithZeroBytesAndAnswersUtf16Bytes) {
  TQELFld memo(Params({.len = 300}));
  GuardedRecord rec(300);
  const std::string utf16 = Unhex("4D 00 65 00 6D 00 6F 00");  // "Memo"
  memo.SetMemoField(rec.data(), utf16.data(), static_cast<int32_t>(utf16.size()), 0);
  EXPECT_EQ(rec.FieldBytes(), utf16 + std::string(292, '\0'));
  EXPECT_EQ(memo.GetMemoField(rec.data()), utf16);
  EXPECT_TRUE(rec.GuardsIntact());
}

}  // namespace
