/*
 * Pins the binary format of cPersistentStreamer and of the lists that save into it. A streamer
 * built with a version writes an 8-byte header: stream format 1, then the version, each as a
 * little-endian int32. Values follow in write order. A streamer built over a memory block reads
 * that header, then the values in the same order, and throws EReadError on short or damaged data.
 * Golden-byte cases fix each value's encoding, read-back cases check round trips, and the list
 * tests check the flags, count and elements written by saveToStream and restored by the reading
 * constructor or loadFromStream.
 */
#include <gtest/gtest.h>

#include "core/base/Exception.h"
#include "core/lists/cLongList.h"
#include "core/lists/cStrList.h"
#include "core/streams/cPersistentStreamer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies everything written so far, header included.
Bytes BlockOf(cPersistentStreamer& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

// The block after the 8-byte header.
Bytes Body(cPersistentStreamer& s) {
  // Every writer holds at least its 8-byte header, so skipping 8 bytes stays in range.
  Bytes all = BlockOf(s);
  return Bytes(all.begin() + 8, all.end());
}

// A fresh writer holds only its header, so this returns exactly 8 bytes.
Bytes Header(int32_t version) {
  cPersistentStreamer s(version);
  return BlockOf(s);
}

}  // namespace

TEST(Streamer, HeaderOfANewBlock) {
  // Version 7 gives 01 00 00 00 07 00 00 00. Version -1 gives four 0xFF bytes, showing the version
  // is a signed two's-complement int32.
  EXPECT_EQ(Header(7), (Bytes{1, 0, 0, 0, 7, 0, 0, 0}));
  EXPECT_EQ(Header(-1), (Bytes{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  const Bytes block = Header(9);
  // For a block that is only a header, Eof is true right after the constructor has read it.
  cPersistentStreamer r(block.data(), static_cast<int64_t>(block.size()));
  EXPECT_EQ(r.StreamVersion(), 1);
  EXPECT_EQ(r.Version(), 9);
  EXPECT_TRUE(r.Eof());
}

TEST(Streamer, GoldenBytesPerValueKind) {
  struct Case {
    const char* name;
    std::function<void(cPersistentStreamer&)> write;
    Bytes bytes;
  };
  // A TCharSet is written as a 256-bit bitmap of 32 bytes, with member n at bit n%8 of byte n/8.
  // 'A' is 65, so byte 8 gets 0x02. Members 0 and 255 set the lowest bit of byte 0 and the highest
  // bit of byte 31.
  TCharSet setA;
  setA.set('A');
  TCharSet setEdges;
  setEdges.set(0);
  setEdges.set(255);
  Bytes setABytes(32, 0);
  setABytes[8] = 0x02;
  Bytes setEdgeBytes(32, 0);
  setEdgeBytes[0] = 0x01;
  setEdgeBytes[31] = 0x80;
  // Integers are little-endian. Bool and byte take one byte each, and char16_t takes two. A String
  // is an int32 byte count followed by UTF-16LE units, so "abc" has count 6. writeData writes raw
  // bytes with no length.
  const Case cases[] = {
      {"int32", [](cPersistentStreamer& s) { s.write(int32_t{0x01020304}); }, {4, 3, 2, 1}},
      {"negative int32", [](cPersistentStreamer& s) { s.write(int32_t{-2}); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"true", [](cPersistentStreamer& s) { s.write(true); }, {1}},
      {"false", [](cPersistentStreamer& s) { s.write(false); }, {0}},
      {"byte", [](cPersistentStreamer& s) { s.write(uint8_t{0xAB}); }, {0xAB}},
      {"char", [](cPersistentStreamer& s) { s.write(u'\u20AC'); }, {0xAC, 0x20}},
      {"text", [](cPersistentStreamer& s) { s.write(String(u"abc")); }, {6, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0}},
      {"umlaut text", [](cPersistentStreamer& s) { s.write(String(u"\u00FC")); }, {2, 0, 0, 0, 0xFC, 0}},
      {"empty text", [](cPersistentStreamer& s) { s.write(String()); }, {0, 0, 0, 0}},
      {"char set {A}", [&](cPersistentStreamer& s) { s.write(setA); }, setABytes},
      {"char set {0,255}", [&](cPersistentStreamer& s) { s.write(setEdges); }, setEdgeBytes},
      {"raw", [](cPersistentStreamer& s) { s.writeData("xy", 2); }, {'x', 'y'}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh writer, so Body holds only that case's bytes.
    cPersistentStreamer s(1);
    c.write(s);
    EXPECT_EQ(Body(s), c.bytes) << c.name;
  }
}

TEST(Streamer, ValuesReadBack) {
  cPersistentStreamer w(3);
  TCharSet set;
  set.set(';');
  set.set(0xFC);
  w.write(int32_t{-123456});
  // The last character needs a surrogate pair, so the round trip also covers text beyond single
  // UTF-16 units.
  w.write(String(u"Grüße \U0001F600"));
  w.write(String());
  w.write(true);
  w.write(uint8_t{200});
  w.write(u'\u00C4');
  w.write(set);
  w.writeData("\x01\x02", 2);

  cPersistentStreamer r(w.Memory(), w.Size());
  EXPECT_EQ(r.Version(), 3);
  EXPECT_EQ(r.readInt(), -123456);
  EXPECT_EQ(r.readString(), u"Grüße \U0001F600");
  EXPECT_EQ(r.readString(), u"");
  EXPECT_TRUE(r.readBool());
  EXPECT_EQ(r.readByte(), 200);
  EXPECT_EQ(r.readChar(), u'\u00C4');
  EXPECT_EQ(r.readCharSet(), set);
  char raw[2];
  r.readData(raw, 2);
  EXPECT_EQ(raw[1], 2);
  EXPECT_TRUE(r.Eof());
  // Reading past the end throws instead of returning a default value.
  EXPECT_THROW(r.readBool(), EReadError);
}

// Each body begins with a damaged string length. One is larger than the remaining bytes, one is
// near INT32_MAX, one is an odd byte count that cannot be whole UTF-16 units, and one is a length
// field cut to 2 bytes. readString must throw for all four.
TEST(Streamer, DamagedLengthsRaiseTheReadError) {
  auto withBody = [](const Bytes& body) {
    Bytes block = Header(1);
    block.insert(block.end(), body.begin(), body.end());
    return block;
  };
  struct Case {
    const char* name;
    Bytes body;
  };
  const Case cases[] = {
      {"length beyond the block", {0x10, 0, 0, 0, 'a', 0}},
      {"huge length", {0xFF, 0xFF, 0xFF, 0x7F}},
      {"odd length", {3, 0, 0, 0, 'a', 0, 'b'}},
      {"length cut short", {2, 0}},
  };
  for (const Case& c : cases) {
    const Bytes block = withBody(c.body);
    cPersistentStreamer r(block.data(), static_cast<int64_t>(block.size()));
    EXPECT_THROW(r.readString(), EReadError) << c.name;
  }
  // A negative length reads as the empty text.
  const Bytes negative = withBody({0xFE, 0xFF, 0xFF, 0xFF});
  // FE FF FF FF is -2. It reads as empty and consumes only the 4 length bytes, leaving the reader
  // at Eof.
  cPersistentStreamer r(negative.data(), static_cast<int64_t>(negative.size()));
  EXPECT_EQ(r.readString(), u"");
  EXPECT_TRUE(r.Eof());
  // A block shorter than its header.
  const Bytes tiny{1, 0, 0};
  // Three bytes cannot hold the 8-byte header, so the reading constructor itself throws.
  EXPECT_THROW(cPersistentStreamer(tiny.data(), 3), EReadError);
}

TEST(Streamer, LongListBlock) {
  // The saved flags show DoMove off and Sorted and BinSearch on. The values added as 3, -1, 2 are
  // stored sorted as -1, 2, 3.
  cLongList list(true);
  for (int32_t v : {3, -1, 2}) list.Add(v);
  cPersistentStreamer w(5);
  list.saveToStream(w);
  EXPECT_EQ(Body(w), (Bytes{0, 1, 1,                                                    // DoMove, Sorted, BinSearch
                            3, 0, 0, 0,                                                 // count
                            0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 3, 0, 0, 0}));          // values in list order

  cPersistentStreamer r(w.Memory(), w.Size());
  // The reading constructor restores the flags and elements and consumes exactly the saved bytes.
  cLongList back(r);
  EXPECT_TRUE(back.Sorted());
  EXPECT_FALSE(back.DoMove());
  EXPECT_TRUE(back.IsEqualTo(&list));
  EXPECT_TRUE(r.Eof());
}

TEST(Streamer, StrListBlock) {
  cStrList list;
  list.Add(u"b");
  list.Add(u"");
  list.Add(u"a\u00E4");
  list.ExtIndexOf(u"x", false, true);  // Partial on, UpperCase off
  list.SetDoMove(true);
  cPersistentStreamer w(0);
  list.saveToStream(w);
  EXPECT_EQ(Body(w), (Bytes{1, 0, 1,           // DoMove, Sorted, BinSearch
                            1, 0,              // Partial, UpperCase
                            3, 0, 0, 0,        // count
                            2, 0, 0, 0, 'b', 0,  // "b"
                            0, 0, 0, 0,          // ""
                            4, 0, 0, 0, 'a', 0, 0xE4, 0}));

  cPersistentStreamer r(w.Memory(), w.Size());
  cStrList back(r);
  EXPECT_TRUE(back.DoMove());
  EXPECT_TRUE(back.Partial());
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.GetString(2), u"a\u00E4");

  // A sorted list is streamed in list order and sorted once when read.
  cPersistentStreamer unsortedBlock(0);
  // A hand-built block with flags DoMove 0, Sorted 1, BinSearch 1, Partial 0, UpperCase 0, but the
  // strings stored as "b", "a". The reader sorts on load, so index 0 is "a".
  for (uint8_t b : {0, 1, 1, 0, 0}) unsortedBlock.write(b);
  unsortedBlock.write(int32_t{2});
  unsortedBlock.write(String(u"b"));
  unsortedBlock.write(String(u"a"));
  cPersistentStreamer r2(unsortedBlock.Memory(), unsortedBlock.Size());
  cStrList sorted(r2);
  EXPECT_TRUE(sorted.Sorted());
  EXPECT_EQ(sorted.GetString(0), u"a");
}

TEST(Streamer, ListBlockCutShortRaises) {
  cPersistentStreamer w(0);
  for (uint8_t b : {0, 0, 1}) w.write(b);
  w.write(int32_t{1000});  // count, but only one value follows
  w.write(int32_t{1});
  cPersistentStreamer r(w.Memory(), w.Size());
  // The count claims 1000 values, but the block ends after one, so loading throws instead of
  // producing a partial list.
  EXPECT_THROW(cLongList list(r), EReadError);
}

// A subclass that overrides doAdd constructs empty and then loads (two-phase):
// a constructor that loads could not reach the subclass's override.
TEST(Streamer, TwoPhaseLoadReachesSubclassOverrides) {
  // Counts doAdd calls. loadFromStream runs on an already constructed object, so each loaded
  // element goes through this override.
  struct CountingLongList : cLongList {
    int adds = 0;
    void doAdd(cUrLstElement* Ele) override {
      ++adds;
      cLongList::doAdd(Ele);
    }
  };
  cLongList list;
  for (int32_t v : {7, 8, 9}) list.Add(v);
  cPersistentStreamer w(0);
  list.saveToStream(w);

  cPersistentStreamer r(w.Memory(), w.Size());
  CountingLongList counted;
  counted.loadFromStream(r);
  // Three saved values mean three doAdd calls.
  EXPECT_EQ(counted.adds, 3);
  EXPECT_TRUE(counted.IsEqualTo(&list));
}
