// Tagged strings and the class-level PK packing of cQELDBCompressor.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/base/Exception.h"
#include "dataset/compress/cQELDBCompressor.h"
#include "dataset/errors/TQELDataSetException.h"

namespace {

// Each int becomes one char of the string; no hex text is parsed.
AnsiString Hex(std::initializer_list<int> bytes) {
  AnsiString s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Repeats one phrase and cuts it to n bytes, which gives text that PK packs well.
AnsiString Repetitive(size_t n) {
  AnsiString s;
  while (s.size() < n) s += "Kalkulation Position ";
  s.resize(n);
  return s;
}

// Seeded random bytes that do not pack, so the packer keeps the plain form.
AnsiString Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  AnsiString s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// The -1014 message a call raises, or "" when it raises nothing.
template <typename F>
std::string CompErrorOf(F&& f) {
  try {
    f();
  } catch (const TQELCompError& e) {
    EXPECT_EQ(e.ErrCode(), -1014);
    return e.what();
  }
  return "";
}

TEST(RecordCompressTagged, EmptyTextIsTheTenByteHead) {
  AnsiString tagged = cQELDBCompressor::GetNonCompAnsiString("", false);
  // Bytes 4-5 hold the total length 0x0A = 10, and bytes 6-9 hold the text length 0.
  EXPECT_EQ(tagged, Hex({0x00, 0x01, 0x00, 0x01, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}));
  // Even when packing is allowed, an empty text stays in the plain form.
  EXPECT_EQ(cQELDBCompressor::GetNonCompAnsiString("", true), tagged);
  EXPECT_EQ(cQELDBCompressor::ExtractNonCompAnsiString(tagged), "");
  // Recognition needs at least 11 bytes, so the bare 10-byte head is not recognised although
  // ExtractNonCompAnsiString still reads it.
  EXPECT_FALSE(cQELDBCompressor::GetIsNonCompAnsiString(tagged));  // shorter than 11 bytes
}

TEST(RecordCompressTagged, PlainForm) {
  AnsiString tagged = cQELDBCompressor::GetNonCompAnsiString("Hallo", false);
  // The total length is 0x0F = 15 = 10 + 5; byte 3 is 1 for this plain form.
  EXPECT_EQ(tagged, Hex({0x00, 0x01, 0x00, 0x01, 0x0F, 0x00, 0x05, 0x00, 0x00, 0x00}) + "Hallo");
  EXPECT_TRUE(cQELDBCompressor::GetIsNonCompAnsiString(tagged));
  EXPECT_EQ(cQELDBCompressor::ExtractNonCompAnsiString(tagged), "Hallo");
  // Bytes behind the total length are not part of the text.
  EXPECT_EQ(cQELDBCompressor::ExtractNonCompAnsiString(tagged + std::string(6, '\0')), "Hallo");
}

TEST(RecordCompressTagged, PackedFormWhenItIsShorter) {
  AnsiString text = Repetitive(3000);
  AnsiString tagged = cQELDBCompressor::GetNonCompAnsiString(text, true);
  ASSERT_LT(tagged.size(), 200u);
  EXPECT_EQ(tagged.substr(0, 4), Hex({0x00, 0x01, 0x00, 0x02}));
  // Bytes 4-5 hold the total length of the whole tagged value, head included.
  EXPECT_EQ(static_cast<uint8_t>(tagged[4]) | (static_cast<uint8_t>(tagged[5]) << 8), static_cast<int>(tagged.size()));
  EXPECT_EQ(tagged.substr(6, 4), Hex({0xB8, 0x0B, 0x00, 0x00}));  // 3000
  EXPECT_EQ(tagged.substr(10, 2), Hex({0x00, 0x06}));              // binary, 4096
  EXPECT_EQ(cQELDBCompressor::ExtractNonCompAnsiString(tagged), text);

  // No gain: random bytes and short texts stay plain.
  for (const AnsiString& plain : {Random(500, 4), AnsiString("abc")}) {
    AnsiString t = cQELDBCompressor::GetNonCompAnsiString(plain, true);
    // Byte 3 stays 1, the plain form, when packing gives no gain.
    EXPECT_EQ(t[3], 1);
    EXPECT_EQ(t.substr(10), plain);
    EXPECT_EQ(cQELDBCompressor::ExtractNonCompAnsiString(t), plain);
  }
}

TEST(RecordCompressTagged, RecognisingAndPassingThrough) {
  struct Case {
    AnsiString value;
    bool tagged;
  };
  // Recognition needs first bytes 00 01 and at least 11 bytes in all. The 11-byte case is
  // recognised, the 10-byte case is not, and a leading 0x01 is not.
  const Case cases[] = {
      {"", false},
      {Hex({0x00, 0x01}) + "123456789", true},
      {Hex({0x00, 0x01}) + "12345678", false},
      {Hex({0x01, 0x01}) + "123456789", false},
      {"Ein Text ohne Kopf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(cQELDBCompressor::GetIsNonCompAnsiString(c.value), c.tagged);
  // Values that are not tagged strings come back as they are.
  for (const AnsiString& v : {AnsiString(""), AnsiString("Text"), Hex({0x00, 0x01, 0x00, 0x03, 0x0B, 0, 1, 0, 0, 0, 'x'})}) {
    EXPECT_EQ(cQELDBCompressor::ExtractNonCompAnsiString(v), v);
  }
}

TEST(RecordCompressTagged, LengthLimit) {
  AnsiString longest(65525, 'x');
  // 65525 text bytes plus the 10-byte head give 65535, the largest total that fits bytes 4-5.
  EXPECT_EQ(cQELDBCompressor::GetNonCompAnsiString(Random(65525, 5), false).size(), 65535u);
  // 65536 bytes would not fit; random text does not pack, so allowing packing still raises.
  EXPECT_THROW(cQELDBCompressor::GetNonCompAnsiString(Random(65526, 6), false), ERangeError);
  EXPECT_THROW(cQELDBCompressor::GetNonCompAnsiString(Random(65526, 6), true), ERangeError);
  // Packed, a long text fits.
  AnsiString big = Repetitive(200000);
  // 200000 repetitive bytes pack far below the limit and round-trip exactly.
  EXPECT_EQ(cQELDBCompressor::ExtractNonCompAnsiString(cQELDBCompressor::GetNonCompAnsiString(big, true)), big);
}

TEST(RecordCompressTagged, DamagedLengthsRaise1014) {
  AnsiString plain = cQELDBCompressor::GetNonCompAnsiString("Hallo", false);
  AnsiString packed = cQELDBCompressor::GetNonCompAnsiString(Repetitive(3000), true);
  // Copies v and overwrites bytes starting at offset at with the given values.
  auto with = [](AnsiString v, size_t at, std::initializer_list<int> bytes) {
    for (int b : bytes) v[at++] = static_cast<char>(b);
    return v;
  };
  const std::string kExtract = "DBFehler : -1014 bei ExtractNonCompAnsiString";
  const AnsiString damaged[] = {
      with(plain, 4, {0x10, 0x00}),              // total passes the value
      with(plain, 4, {0x09, 0x00}),              // total below the head
      with(plain, 6, {0x06, 0x00, 0x00, 0x00}),  // unpacked length passes the data
      with(plain, 6, {0xFF, 0xFF, 0xFF, 0xFF}),  // negative
      with(packed, 6, {0xFF, 0xFF, 0xFF, 0x7F}),  // 2 GB from a few bytes: refused before allocating
  };
  for (const AnsiString& v : damaged) {
    EXPECT_EQ(CompErrorOf([&] { cQELDBCompressor::ExtractNonCompAnsiString(v); }), kExtract);
  }
  // Packed data that unpacks to another length, or not at all.
  EXPECT_EQ(CompErrorOf([&] { cQELDBCompressor::ExtractNonCompAnsiString(with(packed, 6, {0xB9, 0x0B, 0, 0})); }),
            "DBFehler : -1014 bei DoPKExpand");
  // Byte 10 is the packed data's mode byte; 5 is not accepted.
  EXPECT_EQ(CompErrorOf([&] { cQELDBCompressor::ExtractNonCompAnsiString(with(packed, 10, {0x05})); }),
            "DBFehler : -1014 bei DoPKExpand");
}

TEST(RecordCompressPK, DoPKCompressAndExpand) {
  AnsiString text = Repetitive(1000);
  AnsiString buffer = text;
  uint32_t newLength = 0;
  // Packs in place and reports the packed size through newLength.
  cQELDBCompressor::DoPKCompress(buffer.data(), 1000, newLength);
  ASSERT_LT(newLength, 1000u);
  AnsiString back(1000, '\0');
  // The unpacked length must match exactly; 999 and 1001 both raise -1014 below.
  cQELDBCompressor::DoPKExpand(buffer.data(), back.data(), 1000, newLength);
  EXPECT_EQ(back, text);
  EXPECT_EQ(CompErrorOf([&] { cQELDBCompressor::DoPKExpand(buffer.data(), back.data(), 999, newLength); }),
            "DBFehler : -1014 bei DoPKExpand");
  EXPECT_EQ(CompErrorOf([&] { cQELDBCompressor::DoPKExpand(buffer.data(), back.data(), 1001, newLength); }),
            "DBFehler : -1014 bei DoPKExpand");

  // Data that does not pack is left as it is, with its length.
  AnsiString random = Random(400, 7);
  AnsiString copy = random;
  cQELDBCompressor::DoPKCompress(copy.data(), 400, newLength);
  // When packing gives no gain, newLength equals the input length and the buffer is untouched.
  EXPECT_EQ(newLength, 400u);
  EXPECT_EQ(copy, random);
}

}  // namespace
