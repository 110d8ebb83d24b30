// The DCL implode/explode codec: known streams, round trips over every mode,
// dictionary size and a range of sizes, damaged and cut input, the caller's
// stop, and streams that Debian's independent decoder `dynamite` reads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/codec/pkware_dcl.h"
#include "platform/process.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace dcl = platform::dcl;

Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes Implode(const Bytes& data, uint32_t type, uint32_t dict) {
  Bytes packed;
  EXPECT_EQ(dcl::ImplodeBuffer(data.data(), data.size(), type, dict, packed), dcl::kOk);
  return packed;
}

int32_t Explode(const Bytes& packed, Bytes& out) { return dcl::ExplodeBuffer(packed.data(), packed.size(), out); }

// Data kinds of the round trips.
enum class Kind { Repetitive, Text, Random };

Bytes MakeData(Kind kind, size_t size) {
  Bytes data(size);
  std::mt19937 rng(static_cast<uint32_t>(size) * 7 + static_cast<uint32_t>(kind));
  static const std::string kText =
      "Die Rechnung Nr. 4711 vom 12.03.2024 fuer Malerarbeiten im Treppenhaus, "
      "Fassade Nordseite, 3 Gerueststellungen a 45,50 EUR;\r\n"
      "Position 2: Spachteln und Schleifen der Waende, 128 m2, Einheitspreis 7,80 EUR\r\n";
  for (size_t i = 0; i < size; ++i) {
    switch (kind) {
      case Kind::Repetitive: data[i] = static_cast<uint8_t>("ABCABCABD"[i % 9]); break;
      case Kind::Text: data[i] = static_cast<uint8_t>(kText[(i * 13 / 11 + (i / 97) * 5) % kText.size()]); break;
      case Kind::Random: data[i] = static_cast<uint8_t>(rng()); break;
    }
  }
  return data;
}

TEST(PkDclExplode, PublicVector) {
  Bytes out;
  ASSERT_EQ(Explode({0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}, out), dcl::kOk);
  EXPECT_EQ(ToString(out), "AIAIAIAIAIAIA");
}

// Worked out by hand from the ASCII literal code (canonical codes, inverted,
// highest bit first) and the copy codes: 00 06 header, then
//   literal 'A' (code length 6, canonical 28): flag 0, stream bits 1 0 0 0 1 1
//   literal 'I' (code length 6, canonical 31): flag 0, stream bits 1 0 0 0 0 0
//   copy 11 back 2: flag 1, length symbol 8 (00100) + extra 1, distance
//                   symbol 0 (00) + 6 low bits 000001
//   end: flag 1, length symbol 15 (0000000) + extra 11111111
TEST(PkDclExplode, HandMadeAsciiVector) {
  Bytes out;
  ASSERT_EQ(Explode({0x01, 0x06, 0x62, 0x41, 0xF2, 0x20, 0xE0, 0x1F}, out), dcl::kOk);
  EXPECT_EQ(ToString(out), "AIAIAIAIAIAIA");
}

TEST(PkDclImplode, HeaderNamesModeAndDictionary) {
  struct Case {
    uint32_t type, dict;
    uint8_t b0, b1;
  };
  for (Case c : {Case{0, 1024, 0, 4}, Case{0, 2048, 0, 5}, Case{0, 4096, 0, 6}, Case{1, 4096, 1, 6}}) {
    Bytes packed = Implode(FromString("x"), c.type, c.dict);
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0], c.b0);
    EXPECT_EQ(packed[1], c.b1);
  }
}

TEST(PkDclImplode, RefusesUnknownModeAndDictionary) {
  Bytes out;
  const uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(dcl::ImplodeBuffer(data, 3, 2, 4096, out), dcl::kInvalidMode);
  EXPECT_EQ(dcl::ImplodeBuffer(data, 3, 0, 8192, out), dcl::kInvalidDictionarySize);
  EXPECT_EQ(dcl::ImplodeBuffer(data, 3, 0, 0, out), dcl::kInvalidDictionarySize);
  EXPECT_TRUE(out.empty());
}

TEST(PkDclImplode, EqualBytesPackToAFewBytes) {
  Bytes packed = Implode(Bytes(1000, 'x'), dcl::kBinary, 4096);
  EXPECT_LT(packed.size(), 20u);
  Bytes out;
  ASSERT_EQ(Explode(packed, out), dcl::kOk);
  EXPECT_EQ(out, Bytes(1000, 'x'));
}

TEST(PkDclImplode, TextPacksWell) {
  Bytes data = MakeData(Kind::Text, 100000);
  for (uint32_t type : {dcl::kBinary, dcl::kAscii}) {
    Bytes packed = Implode(data, type, 4096);
    EXPECT_LT(packed.size(), data.size() / 4) << "type " << type;
  }
}

TEST(PkDclRoundTrip, EveryModeDictionaryAndSize) {
  for (Kind kind : {Kind::Repetitive, Kind::Text, Kind::Random}) {
    for (size_t size : {0, 1, 2, 3, 4095, 4096, 4097, 100000}) {
      Bytes data = MakeData(kind, size);
      for (uint32_t type : {dcl::kBinary, dcl::kAscii}) {
        for (uint32_t dict : {1024u, 2048u, 4096u}) {
          SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " size " << size << " type "
                                          << type << " dict " << dict);
          Bytes packed = Implode(data, type, dict);
          Bytes out;
          ASSERT_EQ(Explode(packed, out), dcl::kOk);
          ASSERT_EQ(out, data);
        }
      }
    }
  }
}

// Callbacks that hand over one byte at a time, so every refill and flush
// path of both directions runs.
struct Trickle {
  explicit Trickle(const Bytes* input) : in(input) {}
  const Bytes* in;
  size_t pos = 0;
  Bytes out;
  size_t writes = 0;
  size_t stopAfterWrites = SIZE_MAX;
};

uint32_t TrickleRead(uint8_t* buffer, uint32_t size, void* caller) {
  auto* t = static_cast<Trickle*>(caller);
  if (t->pos == t->in->size() || size == 0) return 0;
  buffer[0] = (*t->in)[t->pos++];
  return 1;
}

bool TrickleWrite(const uint8_t* data, uint32_t size, void* caller) {
  auto* t = static_cast<Trickle*>(caller);
  if (++t->writes > t->stopAfterWrites) return false;
  t->out.insert(t->out.end(), data, data + size);
  return true;
}

TEST(PkDclRoundTrip, ByteByByteInput) {
  Bytes data = MakeData(Kind::Text, 70000);
  Trickle imploding(&data);
  ASSERT_EQ(dcl::Implode(TrickleRead, TrickleWrite, dcl::kAscii, &imploding, 2048), dcl::kOk);
  Trickle exploding(&imploding.out);
  ASSERT_EQ(dcl::Explode(TrickleRead, TrickleWrite, &exploding), dcl::kOk);
  EXPECT_EQ(exploding.out, data);
}

// A run started from a callback of another run on the same thread (a
// writer that packs what it is given) keeps its own match tables.
struct Nested {
  Bytes out;
  Bytes inner = MakeData(Kind::Text, 20000);
  bool innerOk = true;
};

bool NestedWrite(const uint8_t* data, uint32_t size, void* caller) {
  auto* n = static_cast<Nested*>(caller);
  n->out.insert(n->out.end(), data, data + size);
  Bytes packed, back;
  n->innerOk = n->innerOk && dcl::ImplodeBuffer(n->inner.data(), n->inner.size(), dcl::kBinary, 4096, packed) == dcl::kOk &&
               dcl::ExplodeBuffer(packed.data(), packed.size(), back) == dcl::kOk && back == n->inner;
  return true;
}

uint32_t ReadAll(uint8_t* buffer, uint32_t size, void* caller) {
  auto* t = static_cast<Trickle*>(caller);
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, t->in->size() - t->pos));
  std::copy_n(t->in->data() + t->pos, n, buffer);
  t->pos += n;
  return n;
}

TEST(PkDclRoundTrip, NestedRunsOnOneThread) {
  Bytes data = MakeData(Kind::Text, 50000);
  Trickle source(&data);
  Nested sink;
  struct Both {
    Trickle* source;
    Nested* sink;
  } both{&source, &sink};
  auto read = [](uint8_t* buffer, uint32_t size, void* caller) {
    return ReadAll(buffer, size, static_cast<Both*>(caller)->source);
  };
  auto write = [](const uint8_t* d, uint32_t size, void* caller) {
    return NestedWrite(d, size, static_cast<Both*>(caller)->sink);
  };
  ASSERT_EQ(dcl::Implode(read, write, dcl::kBinary, &both, 4096), dcl::kOk);
  EXPECT_TRUE(sink.innerOk);
  Bytes back;
  ASSERT_EQ(Explode(sink.out, back), dcl::kOk);
  EXPECT_EQ(back, data);
}

TEST(PkDclRoundTrip, WriterStopAborts) {
  Bytes data = MakeData(Kind::Random, 100000);
  Trickle imploding(&data);
  imploding.stopAfterWrites = 1;
  EXPECT_EQ(dcl::Implode(TrickleRead, TrickleWrite, dcl::kBinary, &imploding, 4096), dcl::kAborted);

  Bytes packed = Implode(data, dcl::kBinary, 4096);
  Trickle exploding(&packed);
  exploding.stopAfterWrites = 1;
  EXPECT_EQ(dcl::Explode(TrickleRead, TrickleWrite, &exploding), dcl::kAborted);

  Bytes out;
  EXPECT_EQ(dcl::ExplodeBuffer(packed.data(), packed.size(), out, 5000), dcl::kAborted);
  EXPECT_LE(out.size(), 5000u);
}

TEST(PkDclExplode, BadHeaders) {
  struct Case {
    Bytes in;
    int32_t result;
  };
  const Case cases[] = {
      {{}, dcl::kBadData},                   // nothing at all
      {{0x00}, dcl::kBadData},               // header cut
      {{0x02, 0x06, 0xFF}, dcl::kInvalidMode},
      {{0x00, 0x07, 0xFF}, dcl::kInvalidDictionarySize},
      {{0x00, 0x03, 0xFF}, dcl::kInvalidDictionarySize},
      {{0x00, 0x06}, dcl::kBadData},         // no end code
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_EQ(Explode(c.in, out), c.result) << testing::PrintToString(c.in);
  }
}

TEST(PkDclExplode, DistanceBeforeTheStartIsBadData) {
  // 00 04, then a copy right away: flag 1, length 3 (stream bits 11),
  // distance symbol 0 (11), low bits 0000: distance 1 with no output yet.
  Bytes out;
  EXPECT_EQ(Explode({0x00, 0x04, 0x1F, 0x00}, out), dcl::kBadData);
  EXPECT_TRUE(out.empty());
  // A literal 'A' (0, then 10000010) and a copy 2 back (1, 11, 11, low bits
  // 1000): one byte before the start.
  EXPECT_EQ(Explode({0x00, 0x04, 0x82, 0x7E, 0x00}, out), dcl::kBadData);
}

TEST(PkDclExplode, EveryCutStreamIsBadData) {
  Bytes packed = Implode(MakeData(Kind::Text, 3000), dcl::kAscii, 1024);
  for (size_t cut = 0; cut < packed.size(); ++cut) {
    Bytes in(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
    Bytes out;
    ASSERT_EQ(Explode(in, out), dcl::kBadData) << "cut at " << cut;
  }
}

TEST(PkDclExplode, DamagedStreamsNeverOverrun) {
  Bytes data = MakeData(Kind::Text, 5000);
  Bytes packed = Implode(data, dcl::kBinary, 4096);
  std::mt19937 rng(99);
  int failures = 0;
  for (int round = 0; round < 500; ++round) {
    Bytes damaged = packed;
    size_t at = 2 + rng() % (damaged.size() - 2);
    damaged[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
    Bytes out;
    int32_t result = dcl::ExplodeBuffer(damaged.data(), damaged.size(), out, 1 << 20);
    ASSERT_TRUE(result == dcl::kOk || result == dcl::kBadData || result == dcl::kAborted) << result;
    if (result != dcl::kOk || out != data) ++failures;
  }
  // A flipped bit nearly always changes the result or is noticed.
  EXPECT_GT(failures, 450);
}

// ---------------------------------------------------------------------------
// Interop: Debian's `dynamite` (an independent decoder of the format) reads
// what we write.

// Runs dynamite on a file; answers its exit code, or -1 when it could not be
// run or did not end within a minute (it waits for ever on a stream without
// end code, so it is never given one).
int64_t RunDynamite(const std::string& in, const std::string& out) {
  platform::ProcessId process = 0;
  if (!platform::StartProcess("/usr/bin/dynamite", {in, out}, "", &process)) return -1;
  uint32_t exitCode = 0;
  if (!platform::WaitForProcess(process, 60000, &exitCode)) {
    platform::TerminateProcess(process);
    platform::WaitForProcess(process, platform::kInfinite, &exitCode);
    return -1;
  }
  return exitCode;
}

class PkDclInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/dynamite", X_OK) != 0) GTEST_SKIP() << "dynamite is not installed (scripts/install-deps)";
  }

  // dynamite's output for a stream, or std::nullopt when it fails.
  std::optional<std::string> Decode(const Bytes& packed) {
    std::string in = dir_.file("in.pk");
    std::string out = dir_.file("out.bin");
    qeltest::WriteFileBytes(in, ToString(packed));
    std::remove(out.c_str());
    if (RunDynamite(in, out) != 0) return std::nullopt;
    return qeltest::ReadFileBytes(out);
  }

  // Implodes every kind and size in the mode and checks dynamite's output.
  void CheckEverySize(uint32_t type) {
    for (Kind kind : {Kind::Repetitive, Kind::Text, Kind::Random}) {
      for (size_t size : {0, 1, 2, 3, 4095, 4096, 4097, 100000}) {
        Bytes data = MakeData(kind, size);
        for (uint32_t dict : {1024u, 2048u, 4096u}) {
          SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " size " << size << " dict "
                                          << dict);
          std::optional<std::string> decoded = Decode(Implode(data, type, dict));
          ASSERT_TRUE(decoded.has_value());
          ASSERT_EQ(*decoded, ToString(data));
        }
      }
    }
  }

  qeltest::TempDir dir_;
};

TEST_F(PkDclInterop, DynamiteReadsThePublicVector) {
  EXPECT_EQ(Decode({0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}), "AIAIAIAIAIAIA");
}

TEST_F(PkDclInterop, DynamiteReadsOurBinaryStreams) { CheckEverySize(dcl::kBinary); }

TEST_F(PkDclInterop, DynamiteReadsOurAsciiStreams) {
  // Debian's dynamite reads binary-mode streams only; it ends with exit code
  // 1 and no output on any ASCII-mode stream. The ASCII literal code is then
  // checked against the hand-made vector of PkDclExplode.HandMadeAsciiVector.
  if (!Decode({0x01, 0x06, 0x62, 0x41, 0xF2, 0x20, 0xE0, 0x1F}).has_value()) {
    GTEST_SKIP() << "dynamite cannot read ASCII-mode streams (it fails on the hand-made vector); "
                    "covered by PkDclExplode.HandMadeAsciiVector and the round trips";
  }
  CheckEverySize(dcl::kAscii);
}

}  // namespace
