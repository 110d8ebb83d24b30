// cQELDBCompressor on whole records: the kind from the header, the stored
// layout byte for byte for the text, PK and price kinds, and stored records
// that do not make sense.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/streams/TStream.h"
#include "dataset/compress/cQELDBCompressor.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/fields/TQELFlds.h"
#include "dataset/headers/cDBHdr.h"
#include "tests/dataset/support/price_layout.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies every character of s as one byte; strings with zero bytes inside keep them only when
// built with an explicit length, as the byte table below does.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A header of the given file type and compressed area, read from memory.
std::unique_ptr<cDBHdr> Header(int fileType, int pos, int len) {
  // Only the file type, the area position and the area length vary between calls; they go as
  // decimal text into their lines of the CRLF-separated header, and every other line is the same
  // each time.
  std::string text = "XRDBHDR01.08\r\nX.DAT\r\n" + std::to_string(fileType) + "\r\nX.MAK\r\n" + std::to_string(pos) +
                     "\r\n" + std::to_string(len) + "\r\n0\r\n0\r\n0\r\nc1\r\nc2\r\nc3\r\nX.DBH\r\nv\r\nk\r\nc\r\n";
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  // Rewinding to 0 lets cDBHdr read the text from its first byte; without it the stream sits at
  // its end after WriteBuffer.
  stream.SetPosition(0);
  return std::make_unique<cDBHdr>(u"X.DBH", stream);
}

// Sets the kind first and the area second, then returns the configured compressor by value, so
// each test works on its own instance.
cQELDBCompressor Compressor(TQELCompress kind, int32_t pos, int32_t len) {
  cQELDBCompressor c;
  c.SetQELCompress(kind);
  c.SetCompArea(pos, len);
  return c;
}

// A record of recLen bytes: bytes 2..pos-1 "k", the area, then "f" bytes up
// to the end (when the area does not reach it).
Bytes Record(int32_t recLen, int32_t pos, const Bytes& area) {
  // Bytes 0 and 1 start at zero because they receive the stored length S after packing. For
  // example, Record(14, 4, "AB" plus 8 blanks) gives 00 00 'k' 'k' 'A' 'B' and 8 blanks, with no
  // 'f' left because 4 + 10 = 14.
  Bytes r(static_cast<size_t>(recLen), 'f');
  r[0] = r[1] = 0;
  for (int32_t i = 2; i < pos; ++i) r[static_cast<size_t>(i)] = 'k';
  // Precondition: pos + area.size() must not pass recLen, or the copy writes past the vector.
  std::copy(area.begin(), area.end(), r.begin() + pos);
  return r;
}

// Packs the record; the target is recLen + 10 bytes plus 6 guard bytes that
// must stay untouched.
Bytes Pack(cQELDBCompressor& c, const Bytes& record, const TQELFlds* fields = nullptr) {
  // For a 14-byte record the target has 30 bytes. Compress must zero bytes 14..23 and leave bytes
  // 24..29 at 0xEE.
  Bytes target(record.size() + 16, 0xEE);
  EXPECT_TRUE(c.Compress(record.data(), target.data(), static_cast<int32_t>(record.size()), fields));
  for (size_t i = record.size(); i < record.size() + 10; ++i) EXPECT_EQ(target[i], 0) << "slack byte " << i;
  for (size_t i = record.size() + 10; i < target.size(); ++i) EXPECT_EQ(target[i], 0xEE) << "guard byte " << i;
  // Only the record-sized prefix is returned, so tests compare it directly with the source record.
  target.resize(record.size());
  return target;
}

// Reads bytes 0-1 as a little-endian 16-bit length; for example 0x9B, 0x01 gives 411.
int Stored(const Bytes& r) { return r[0] | (r[1] << 8); }

// Unpacks a stored record inside a larger buffer whose guard bytes must
// stay untouched; answers the record.
Bytes Unpack(cQELDBCompressor& c, const Bytes& stored, const TQELFlds* fields = nullptr) {
  Bytes buffer = stored;
  // Expand gets stored.size() as the record length, so the 8 trailing 0xEE bytes catch any write
  // past the record.
  buffer.insert(buffer.end(), 8, 0xEE);
  // Expand reports nothing through a return value here; a damaged record shows up only as a thrown
  // TQELCompError, which the callers catch through CompErrorOf.
  c.Expand(buffer.data(), fields, static_cast<int32_t>(stored.size()));
  for (size_t i = stored.size(); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << "guard byte " << i;
  buffer.resize(stored.size());
  return buffer;
}

// Precondition: from + count <= r.size(); the tests always pass bounds inside the record.
Bytes Slice(const Bytes& r, size_t from, size_t count) { return Bytes(r.begin() + from, r.begin() + from + count); }

template <typename F>
std::string CompErrorOf(F&& f) {
  try {
    f();
  } catch (const TQELCompError& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// ---------------------------------------------------------------------------
// The kind from the header.

TEST(RecordCompressKind, FromHeaderFileTypeAndEngineKind) {
  struct Case {
    int fileType;
    char engineKind;
    TQELCompress kind;
    int32_t pos;
    bool compressed;
  };
  // Types 0 and 1 map to text, 2 to PK and 3 with 'J' to price. Type 4 depends on the engine kind:
  // 'V' and 'W' give text, while 'I' gives no compression and clears the area to 0/0. Type 7 comes
  // back as the plain numeric kind.
  const Case cases[] = {
      {0, 'I', TACText, 20, true},         {1, 'I', TACText, 20, true},
      {2, 'I', TACPKWare, 20, true},       {3, 'J', TACKGPreis, 20, true},
      {4, 'V', TACText, 20, true},         {4, 'W', TACText, 20, true},
      {4, 'I', TACNone, 0, false},         {7, 'I', static_cast<TQELCompress>(7), 20, true},
  };
  for (const Case& c : cases) {
    cQELDBCompressor comp;
    comp.DefineCompressArt(u"X.DAT", *Header(c.fileType, 20, 132), c.engineKind);
    EXPECT_EQ(comp.QELCompress(), c.kind) << "file type " << c.fileType << " kind " << c.engineKind;
    EXPECT_EQ(comp.CompPos(), c.pos);
    // The area length is 132 whenever the position is kept, and 0 when the area was cleared.
    EXPECT_EQ(comp.CompLen(), c.pos == 0 ? 0 : 132);
    EXPECT_EQ(comp.IsCompressed(), c.compressed);
  }
  cQELDBCompressor fresh;
  // A fresh compressor reports TACText yet is not compressed, so the kind alone does not decide
  // IsCompressed.
  EXPECT_EQ(fresh.QELCompress(), TACText);
  EXPECT_FALSE(fresh.IsCompressed());
  cQELDBCompressor noArea;
  // A PK file type with area position 0 and length 0 still leaves the compressor uncompressed.
  noArea.DefineCompressArt(u"X.DAT", *Header(2, 0, 0), 'I');
  EXPECT_FALSE(noArea.IsCompressed());
}

TEST(RecordCompressKind, NothingWithoutPositionOrRecord) {
  cQELDBCompressor c = Compressor(TACText, 0, 10);
  Bytes record = Record(14, 4, B("AB        "));
  Bytes target(24, 0xEE);
  // With area position 0, Compress answers false and writes nothing, not even the slack bytes.
  EXPECT_FALSE(c.Compress(record.data(), target.data(), 14, nullptr));
  EXPECT_EQ(target, Bytes(24, 0xEE));
  Bytes stored = record;
  stored[0] = 6;
  // Even with a stored length of 6 in byte 0, Expand with position 0 leaves the record as it is,
  // so 'A' stays at byte 4.
  c.Expand(stored.data(), nullptr, 14);
  EXPECT_EQ(stored[4], 'A');
  cQELDBCompressor text = Compressor(TACText, 4, 10);
  // A null source record answers false even when the area is valid.
  EXPECT_FALSE(text.Compress(nullptr, target.data(), 14, nullptr));
  std::vector<uint8_t> ext;
  int32_t length = 5;
  // On failure CompressExt leaves the output vector empty and resets the length from 5 to 0.
  EXPECT_FALSE(c.CompressExt(record.data(), ext, 14, nullptr, length));
  EXPECT_TRUE(ext.empty());
  EXPECT_EQ(length, 0);
}

// ---------------------------------------------------------------------------
// Text areas.

TEST(RecordCompressText, ByteTable) {
  struct Case {
    const char* name;
    int32_t pos, len, recLen;
    Bytes area;
    int stored;
    Bytes packedArea;    // the area's bytes from pos up to S
    Bytes expandedArea;  // the area after Expand
  };
  // The tagged string is the 10-byte head plus the 5 bytes of "Hallo".
  const Bytes tagged = B(cQELDBCompressor::GetNonCompAnsiString("Hallo", false));  // 15 bytes
  Bytes taggedArea = tagged;
  taggedArea.resize(20, ' ');
  // One 0x06 byte comes before the tagged string, so the tag does not start at the area's first
  // byte; the packer then keeps those 16 bytes and cuts only the trailing blanks.
  Bytes headerByteArea = {0x06};
  headerByteArea.insert(headerByteArea.end(), tagged.begin(), tagged.end());
  headerByteArea.resize(20, ' ');
  Bytes taggedExpanded = tagged;
  taggedExpanded.resize(20, 0);
  Bytes headerByteExpanded(headerByteArea.begin(), headerByteArea.begin() + 16);
  headerByteExpanded.resize(20, 0);

  // Worked cases: "blanks cut" stores 4 + 2 = 6 and expands the cut blanks as zeros. In "tab
  // stop", the six blanks from area offset 2 up to offset 8 become one tab, then 4 blanks and 'C'
  // follow, so S = 4 + 8 = 12. Expanding restores the blanks and zero-fills after 'C'. An
  // all-blank area stores S = pos = 4.
  const Case cases[] = {
      {"blanks cut", 4, 10, 14, B("AB        "), 6, B("AB"), B(std::string("AB\0\0\0\0\0\0\0\0", 10))},
      {"zero bytes cut", 4, 10, 14, B(std::string("AB \0 \0\0\0\0\0", 10)), 6, B("AB"),
       B(std::string("AB\0\0\0\0\0\0\0\0", 10))},
      {"full area", 4, 10, 14, B("ABCDEFGHIJ"), 14, B("ABCDEFGHIJ"), B("ABCDEFGHIJ")},
      {"empty area", 4, 10, 14, B("          "), 4, B(""), Bytes(10, 0)},
      {"tab stop", 4, 16, 20, B("AB          C   "), 12, B("AB\t    C"),
       B(std::string("AB          C\0\0\0", 16))},
      {"tagged string", 4, 20, 24, taggedArea, 4 + 15, tagged, taggedExpanded},
      {"tagged after a header byte", 4, 20, 24, headerByteArea, 4 + 16, Slice(headerByteArea, 0, 16),
       headerByteExpanded},
      {"short area full", 4, 2, 6, B("A "), 6, B("A "), B("A ")},
      {"short area ending in zero", 4, 2, 6, B(std::string("A\0", 2)), 5, B("A"), B(std::string("A\0", 2))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cQELDBCompressor comp = Compressor(TACText, c.pos, c.len);
    Bytes record = Record(c.recLen, c.pos, c.area);
    Bytes stored = Pack(comp, record);
    EXPECT_EQ(Stored(stored), c.stored);
    // The bytes between 2 and pos are copied unchanged; only the area itself is packed.
    EXPECT_EQ(Slice(stored, 2, c.pos - 2), Slice(record, 2, c.pos - 2));  // the fields before the area
    // The packed area runs from pos up to S. For example "blanks cut" holds only "AB" at offsets
    // 4-5.
    EXPECT_EQ(Slice(stored, c.pos, c.stored - c.pos), c.packedArea);
    Bytes expanded = Unpack(comp, stored);
    EXPECT_EQ(Stored(expanded), c.stored);
    EXPECT_EQ(Slice(expanded, 2, c.pos - 2), Slice(record, 2, c.pos - 2));
    EXPECT_EQ(Slice(expanded, c.pos, c.len), c.expandedArea);
  }
}

TEST(RecordCompressText, StoredLengthRecordIsNeverUnpacked) {
  cQELDBCompressor comp = Compressor(TACText, 4, 10);
  // Bytes 0-1 hold R: the tab and the blanks stay as they are.
  Bytes record = Record(14, 4, B("A\tB       "));
  // When S equals the record length R (14), the record counts as stored unpacked, so Expand leaves
  // the tab and the blanks alone.
  record[0] = 14;
  EXPECT_EQ(Unpack(comp, record), record);
  // S below the area: left as it is too.
  record[0] = 3;
  // Any S below pos (3 < 4) also leaves the record as it is rather than raising.
  EXPECT_EQ(Unpack(comp, record), record);
}

TEST(RecordCompressText, LoneLineFeedsGrowAndStopAtTheRecordEnd) {
  cQELDBCompressor comp = Compressor(TACText, 4, 10);
  // The packed text "a\nb\nc\nd\n" has 8 bytes, so S = 12. Expanding turns each lone \n into \r\n;
  // "a\r\nb\r\nc\r\nd" fills all 10 area bytes, so the last \r\n is dropped at the area end.
  Bytes stored = Pack(comp, Record(14, 4, B("a\nb\nc\nd\n  ")));
  EXPECT_EQ(Stored(stored), 12);
  Bytes expanded = Unpack(comp, stored);
  EXPECT_EQ(Slice(expanded, 4, 10), B("a\r\nb\r\nc\r\nd"));
  // Fitting text grows in place.
  Bytes small = Pack(comp, Record(14, 4, B("x\ny       ")));
  // "x\ny" grows to the 4 bytes "x\r\ny" and the rest of the 10-byte area is zero-filled.
  EXPECT_EQ(Slice(Unpack(comp, small), 4, 10), B(std::string("x\r\ny\0\0\0\0\0", 10)));
}

TEST(RecordCompressText, FieldsBehindTheAreaStoreTheRecordUnpacked) {
  cQELDBCompressor comp = Compressor(TACText, 4, 6);
  // The area covers only offsets 4..9 of the 14-byte record. Because fields follow it, S = R = 14
  // and the whole record is stored unpacked.
  Bytes record = Record(14, 4, B("AB    "));  // bytes 10..13 are fields ("ffff")
  Bytes stored = Pack(comp, record);
  EXPECT_EQ(Stored(stored), 14);
  EXPECT_EQ(Slice(stored, 2, 12), Slice(record, 2, 12));
  EXPECT_EQ(Unpack(comp, stored), stored);
}

TEST(RecordCompressText, DamagedStoredRecordsRaise1014) {
  cQELDBCompressor comp = Compressor(TACText, 4, 20);
  const Bytes tagged = B(cQELDBCompressor::GetNonCompAnsiString("Hallo", false));
  Bytes area = tagged;
  area.resize(20, ' ');
  Bytes good = Pack(comp, Record(24, 4, area));

  Bytes aboveRecord = good;
  // An S of 25 passes the 24-byte record.
  aboveRecord[0] = 25;  // S above R
  Bytes longTag = good;
  // Offset 8 is byte 4 of the tagged string, the low byte of its total length; 30 passes the
  // 20-byte area.
  longTag[4 + 4] = 30;  // the tagged string's total length passes the area
  Bytes shortTag = good;
  // A total length of 3 is below the tagged string's 10-byte head.
  shortTag[4 + 4] = 3;  // below its own head
  for (const Bytes* r : {&aboveRecord, &longTag, &shortTag}) {
    Bytes buffer = *r;
    EXPECT_EQ(CompErrorOf([&] { comp.Expand(buffer.data(), nullptr, 24); }), "DBFehler : -1014 bei Expand");
  }
  // An area that does not lie inside the record.
  cQELDBCompressor outside = Compressor(TACText, 10, 20);
  Bytes r = good;
  r[0] = 12;
  EXPECT_EQ(CompErrorOf([&] { outside.Expand(r.data(), nullptr, 24); }), "DBFehler : -1014 bei Expand");
  // Packing such a record leaves it unpacked.
  Bytes target(34);
  // Packing with the same out-of-record area still answers true, but the record is stored unpacked
  // with S = 24.
  ASSERT_TRUE(outside.Compress(good.data(), target.data(), 24, nullptr));
  EXPECT_EQ(Stored(target), 24);
}

TEST(RecordCompressText, StoredLengthAbove65535IsARangeError) {
  // With area 2..69999 in a 70000-byte record, storing unpacked would need S = 70000. That does
  // not fit bytes 0-1, so Compress raises ERangeError.
  cQELDBCompressor comp = Compressor(TACText, 2, 69998);
  Bytes record(70000, 'x');
  Bytes target(70010);
  EXPECT_THROW(comp.Compress(record.data(), target.data(), 70000, nullptr), ERangeError);
  // Packed below it, the same record size is fine.
  std::fill(record.begin() + 100, record.end(), ' ');
  ASSERT_TRUE(comp.Compress(record.data(), target.data(), 70000, nullptr));
  EXPECT_EQ(Stored(target), 100);
}

TEST(RecordCompressText, CompressExtGivesANewBuffer) {
  cQELDBCompressor comp = Compressor(TACText, 4, 10);
  Bytes record = Record(14, 4, B("AB        "));
  std::vector<uint8_t> target;
  int32_t length = 0;
  // CompressExt allocates the target itself, sized recLen + 10 = 24, and reports that size through
  // length.
  ASSERT_TRUE(comp.CompressExt(record.data(), target, 14, nullptr, length));
  EXPECT_EQ(length, 24);
  ASSERT_EQ(target.size(), 24u);
  EXPECT_EQ(Stored(target), 6);
  // The 10 slack bytes after the 14-byte record come back zeroed, as in Pack.
  EXPECT_EQ(Slice(target, 14, 10), Bytes(10, 0));
}

// ---------------------------------------------------------------------------
// PK areas.

Bytes RandomArea(size_t n, uint32_t seed) {
  // The fixed seed makes the "incompressible" area the same on every run.
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

TEST(RecordCompressPKArea, PacksAndUnpacks) {
  cQELDBCompressor comp = Compressor(TACPKWare, 10, 400);
  Bytes area;
  while (area.size() < 400) {
    // A repeated phrase that changes only in one digit, so PK packing finds long matches.
    std::string line = "Pos. " + std::to_string(area.size() % 7) + " Wand spachteln und streichen ";
    area.insert(area.end(), line.begin(), line.end());
  }
  area.resize(400);
  Bytes record = Record(410, 10, area);
  Bytes stored = Pack(comp, record);
  ASSERT_LT(Stored(stored), 410);
  EXPECT_EQ(stored[10], 0x00);  // binary literals
  EXPECT_EQ(stored[11], 0x06);  // 4096-byte dictionary
  Bytes expanded = Unpack(comp, stored);
  EXPECT_EQ(Slice(expanded, 2, 408), Slice(record, 2, 408));
}

TEST(RecordCompressPKArea, IncompressibleAreaIsStoredUnpacked) {
  cQELDBCompressor comp = Compressor(TACPKWare, 10, 300);
  Bytes record = Record(310, 10, RandomArea(300, 11));
  Bytes stored = Pack(comp, record);
  // Random bytes do not pack below the area size, so S = R = 310 and the area is copied as it is.
  EXPECT_EQ(Stored(stored), 310);
  EXPECT_EQ(Slice(stored, 2, 308), Slice(record, 2, 308));
  EXPECT_EQ(Unpack(comp, stored), stored);
}

TEST(RecordCompressPKArea, DamagedDataRaises1014) {
  cQELDBCompressor comp = Compressor(TACPKWare, 10, 400);
  Bytes record = Record(410, 10, Bytes(400, 'a'));
  Bytes stored = Pack(comp, record);
  // 400 equal bytes pack to fewer than 30 stored bytes, which keeps the damaged copies small.
  ASSERT_LT(Stored(stored), 30);
  Bytes badMode = stored;
  // Byte 10 is the PK mode byte at the area start; 7 is not a mode the decoder accepts.
  badMode[10] = 7;
  Bytes cut = stored;
  // Lowering S by one cuts the packed data, which DoPKExpand detects rather than Expand.
  cut[0] = static_cast<uint8_t>(Stored(stored) - 1);
  for (const Bytes* r : {&badMode, &cut}) {
    Bytes buffer = *r;
    EXPECT_EQ(CompErrorOf([&] { comp.Expand(buffer.data(), nullptr, 410); }), "DBFehler : -1014 bei DoPKExpand");
  }
  Bytes above = stored;
  above[0] = 0x9B;  // 411
  above[1] = 0x01;
  // S = 411 above R = 410 is caught in Expand itself, before any PK decoding.
  EXPECT_EQ(CompErrorOf([&] { comp.Expand(above.data(), nullptr, 410); }), "DBFehler : -1014 bei Expand");
}

// ---------------------------------------------------------------------------
// Price areas (the layout of tests/dataset/support/price_layout.h).

class RecordCompressPrice : public ::testing::Test {
 protected:
  // The record length of the shared price layout; the area 20..151 (132 bytes) lies inside it.
  static constexpr int32_t kRecLen = qeltest::kPriceRecLen;

  // Answers field i of the layout by index; the index numbering follows the layout built by
  // MakePriceLayout.
  const TQELFld& F(int i) { return *fields_->GetFieldOfIdx(i); }

  // A record with every price value at its default and "kkkk" keys.
  Bytes Defaults() {
    Bytes r(kRecLen, 0);
    // Keys occupy fields 0..3; they lie before the area at offset 20, so they pass through packing
    // untouched.
    for (int i = 0; i < 4; ++i) F(i).SetAnsiStrVal(r.data(), "kk");
    for (int i = 9; i <= 13; ++i) F(i).SetDoubleVal(r.data(), 1.0);
    F(18).SetAnsiStrVal(r.data(), "");
    F(19).SetAnsiStrVal(r.data(), "");
    F(21).SetLongVal(r.data(), -1);
    // With every price value at its default, the packer leaves each value out.
    return r;
  }

  // fields_ is declared before comp_, so it is built first and is ready when Defaults and the
  // tests call F.
  std::unique_ptr<TQELFlds> fields_ = qeltest::MakePriceLayout();
  cQELDBCompressor comp_ = Compressor(TACKGPreis, 20, 132);
};

TEST_F(RecordCompressPrice, DefaultsPackToTheMaskAlone) {
  Bytes record = Defaults();
  Bytes stored = Pack(comp_, record, fields_.get());
  // Only the 4-byte presence mask remains, all zero, so S = 20 + 4 = 24.
  EXPECT_EQ(Stored(stored), 20 + 4);
  EXPECT_EQ(Slice(stored, 20, 4), Bytes(4, 0));
  Bytes expanded = Unpack(comp_, stored, fields_.get());
  EXPECT_EQ(Slice(expanded, 2, kRecLen - 2), Slice(record, 2, kRecLen - 2));
}

TEST_F(RecordCompressPrice, PresentValuesByteExact) {
  Bytes record = Defaults();
  F(4).SetLongVal(record.data(), 7);
  F(9).SetDoubleVal(record.data(), 1.5);
  F(18).SetAnsiStrVal(record.data(), "AB ");
  Bytes stored = Pack(comp_, record, fields_.get());
  EXPECT_EQ(Stored(stored), 20 + 15);
  // Mask 0x00004021 marks three values: 7 as 4 bytes, 1.5 x 1000 = 1500 = 0x05DC as 4 bytes, then
  // length 2 and "AB" with the blank cut. That gives 4 + 4 + 4 + 3 = 15.
  EXPECT_EQ(Slice(stored, 20, 15),
            (Bytes{0x21, 0x40, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0xDC, 0x05, 0x00, 0x00, 0x02, 0x41, 0x42}));
  Bytes expanded = Unpack(comp_, stored, fields_.get());
  EXPECT_EQ(Slice(expanded, 2, kRecLen - 2), Slice(record, 2, kRecLen - 2));
  EXPECT_EQ(F(4).AsLong(expanded.data()), 7);
  EXPECT_DOUBLE_EQ(F(9).AsDouble(expanded.data()), 1.5);
  EXPECT_EQ(F(18).AsAnsiString(expanded.data()), "AB");
}

TEST_F(RecordCompressPrice, NegativeValuesRoundHalfAwayFromZero) {
  Bytes record = Defaults();
  F(8).SetDoubleVal(record.data(), -2.0);   // x 100: -200, not -199
  F(14).SetDoubleVal(record.data(), -2.0);  // x 1000: -2000
  // Rounding here goes up, and Expand divides by the same factor of 1000.
  F(15).SetDoubleVal(record.data(), 0.0125);  // x 1000: 12.5 -> 13
  Bytes stored = Pack(comp_, record, fields_.get());
  Bytes expanded = Unpack(comp_, stored, fields_.get());
  EXPECT_DOUBLE_EQ(F(8).AsDouble(expanded.data()), -2.0);
  EXPECT_DOUBLE_EQ(F(14).AsDouble(expanded.data()), -2.0);
  // 13 / 1000 = 0.013 comes back, not the original 0.0125, so only a near comparison holds.
  EXPECT_NEAR(F(15).AsDouble(expanded.data()), 0.013, 1e-6);
}

TEST_F(RecordCompressPrice, EveryValueRoundTrips) {
  Bytes record = Defaults();
  F(4).SetLongVal(record.data(), -123456);
  F(5).SetLongVal(record.data(), 99);
  F(6).SetLongVal(record.data(), 65535);
  F(7).SetLongVal(record.data(), 1);
  F(8).SetDoubleVal(record.data(), 12.34);
  for (int i = 9; i <= 16; ++i) F(i).SetDoubleVal(record.data(), 0.5 * i);
  F(17).SetLongVal(record.data(), 17);
  F(18).SetAnsiStrVal(record.data(), "Stk");
  F(19).SetAnsiStrVal(record.data(), "m2");
  F(20).SetLongVal(record.data(), 20);
  F(21).SetLongVal(record.data(), 0);
  Bytes stored = Pack(comp_, record, fields_.get());
  // Every value differs from its default, yet the packed form still ends up shorter than the
  // unpacked record.
  ASSERT_LT(Stored(stored), kRecLen);
  Bytes expanded = Unpack(comp_, stored, fields_.get());
  EXPECT_EQ(Slice(expanded, 2, kRecLen - 2), Slice(record, 2, kRecLen - 2));
}

TEST_F(RecordCompressPrice, PackedFormNotShorterIsStoredUnpacked) {
  Bytes record = Defaults();
  for (int i = 4; i <= 17; ++i) {
    if (F(i).QELTyp() == TAFBinFloat) F(i).SetDoubleVal(record.data(), 3.25);
    else F(i).SetLongVal(record.data(), 5);
  }
  F(18).SetAnsiStrVal(record.data(), std::string(38, 'x'));
  F(19).SetAnsiStrVal(record.data(), std::string(38, 'y'));
  F(20).SetLongVal(record.data(), 5);
  F(21).SetLongVal(record.data(), 5);
  Bytes stored = Pack(comp_, record, fields_.get());  // 138 packed bytes for a 132-byte area
  EXPECT_EQ(Stored(stored), kRecLen);
  EXPECT_EQ(Slice(stored, 2, kRecLen - 2), Slice(record, 2, kRecLen - 2));
  // A record stored unpacked (S = R) comes back unchanged from Expand.
  EXPECT_EQ(Unpack(comp_, stored, fields_.get()), stored);
}

TEST_F(RecordCompressPrice, DamagedStoredRecordsRaise1014) {
  Bytes record = Defaults();
  F(4).SetLongVal(record.data(), 7);
  Bytes stored = Pack(comp_, record, fields_.get());
  // The mask promises more values than the stored bytes hold.
  Bytes promising = stored;
  // Byte 21 is the second mask byte; 0xFF there sets eight more presence bits than the stored
  // values cover.
  promising[21] = 0xFF;
  EXPECT_EQ(CompErrorOf([&] { comp_.Expand(promising.data(), fields_.get(), kRecLen); }), "DBFehler : -1014 bei Expand");
  // A price area that would pass the record.
  cQELDBCompressor shortRecord = Compressor(TACKGPreis, 20, 120);
  // A 140-byte record whose stored length of 30 is above the area start at 20.
  Bytes r(140, 0);
  r[0] = 30;
  EXPECT_EQ(CompErrorOf([&] { shortRecord.Expand(r.data(), fields_.get(), 140); }), "DBFehler : -1014 bei Expand");
  // No layout.
  Bytes again = stored;
  // Expanding a price area needs the field layout; with none, Expand raises instead of guessing.
  EXPECT_EQ(CompErrorOf([&] { comp_.Expand(again.data(), nullptr, kRecLen); }), "DBFehler : -1014 bei Expand");
}

}  // namespace
