// cPByteBuffer: range checks and their messages, the modified flag and its
// event, typed access and the texts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "dataset/buffers/cPByteBuffer.h"

namespace {

// The message of the EPByteBuffer a call raises, with its class name.
template <typename F>
std::string Raised(F&& f) {
  // Returns "ClassName: message" for an EPByteBuffer. Other exceptions propagate and fail the
  // test, and "nothing raised" marks a call that raised nothing.
  try {
    f();
  } catch (const EPByteBuffer& e) {
    return std::string(e.ClassName()) + ": " + e.what();
  }
  return "nothing raised";
}

// A buffer whose modify handler counts events and checks the sender. The handler captures this, so
// a Counted must not be copied or moved after construction.
struct Counted {
  cPByteBuffer buffer;
  int events = 0;
  explicit Counted(int32_t len) : buffer(len) {
    buffer.SetOnModify([this](cPByteBuffer* sender) {
      EXPECT_EQ(sender, &buffer);
      ++events;
    });
  }
};

// The event fires only on the change from unmodified to modified. Writing bytes equal to those
// already there changes neither the flag nor the count.
TEST(ByteBuffer, FirstChangeFiresOnceEqualWriteNothing) {
  Counted c(8);
  EXPECT_FALSE(c.buffer.Modified());
  c.buffer.SetAsLong(0, 1);
  EXPECT_TRUE(c.buffer.Modified());
  EXPECT_EQ(c.events, 1);
  c.buffer.SetModified(false);
  c.buffer.SetAsLong(0, 1);  // the same bytes: nothing
  EXPECT_FALSE(c.buffer.Modified());
  EXPECT_EQ(c.events, 1);
  // The flag was reset, so this change fires the second event.
  c.buffer.SetAsLong(0, 2);
  c.buffer.SetAsLong(4, 2);  // already modified: no second event
  EXPECT_EQ(c.events, 2);
}

TEST(ByteBuffer, SetAlwaysWritesEqualBytes) {
  Counted c(8);
  // With SetAlways, a write counts as a change even when the bytes are equal.
  c.buffer.SetSetAlways(true);
  c.buffer.SetAsLong(0, 0);  // equal to the zero bytes, written all the same
  EXPECT_TRUE(c.buffer.Modified());
  EXPECT_EQ(c.events, 1);
  // Range checks apply to such writes too.
  EXPECT_EQ(Raised([&] { c.buffer.SetAsLong(6, 0); }), "EPByteBufferLenToLong: Len out of range 10");
}

// ClearAndFill resets the flag without an event. FillWith and Clear are changes, and Clear(0)
// after the spaces changes every byte.
TEST(ByteBuffer, FillsAndTheModifiedFlag) {
  Counted c(8);
  c.buffer.ClearAndFillWithAnsiChar('x');
  EXPECT_FALSE(c.buffer.Modified());
  EXPECT_EQ(c.events, 0);
  EXPECT_EQ(c.buffer.GetAsAnsiChar(7), 'x');
  c.buffer.FillWithAnsiChar('y');
  EXPECT_TRUE(c.buffer.Modified());
  EXPECT_EQ(c.events, 1);
  c.buffer.ClearAndFillWithAnsiChar(' ');
  EXPECT_FALSE(c.buffer.Modified());
  c.buffer.Clear(0);
  EXPECT_TRUE(c.buffer.Modified());
  EXPECT_EQ(c.events, 2);
  c.buffer.SetModified(true);  // the same value: nothing
  EXPECT_EQ(c.events, 2);
}

TEST(ByteBuffer, RangeAndParameterMessages) {
  cPByteBuffer buffer(8);
  uint8_t target[16] = {};
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // The reported number is the end of the range, index plus length: 6 + 4 = 10 and 7 + 2 = 9 run
  // past eight bytes, and 2 + (-1) = 1. An index of 8 or -1 lies outside 0..7. Targets must hold
  // the length, and for GetPByte one byte more: 4 + 1 = 5 against 4.
  const Case cases[] = {
      {[&] { buffer.GetData(target, 16, 4, 6); }, "EPByteBufferLenToLong: Len out of range 10"},
      {[&] { buffer.GetData(target, 16, 1, 8); }, "EPByteBufferIndexOutOfRange: Index out of range 8"},
      {[&] { buffer.GetData(target, 16, 1, -1); }, "EPByteBufferIndexOutOfRange: Index out of range -1"},
      {[&] { buffer.GetData(target, 16, -1, 2); }, "EPByteBufferLenToLong: Len out of range 1"},
      {[&] { buffer.GetData(target, 3, 4, 0); },
       "EPByteBufferParamToShort: Parameter to short in GetData. Needed 4 Actual 3"},
      {[&] { buffer.GetPByte(target, 4, 4, 0); },
       "EPByteBufferParamToShort: Parameter to short in GetPByte. Needed 5 Actual 4"},
      {[&] { buffer.GetData(nullptr, 16, 4, 0); }, "EPByteBufferParamIsNil: Parameter is nil"},
      {[&] { buffer.SetData(nullptr, 0, 4); }, "EPByteBufferParamIsNil: Parameter is nil"},
      {[&] { buffer.SetBuffer(nullptr, 0); }, "EPByteBufferParamIsNil: Parameter is nil"},
      {[&] { buffer.MoveTo(0, 4, 0, nullptr); }, "EPByteBufferParamIsNil: Parameter is nil"},
      {[&] { buffer.GetAsWORD(7); }, "EPByteBufferLenToLong: Len out of range 9"},
      {[&] { buffer.GetBuffer(2, 7); }, "EPByteBufferLenToLong: Len out of range 9"},
      {[&] { cPByteBuffer empty; empty.GetAsBoolean(0); }, "EPByteBufferIndexOutOfRange: Index out of range 0"},
      {[&] { cPByteBuffer huge(-1); }, "EPByteBufferAllocate: Cannot allocate -1 Bytes"},
      {[&] { cPByteBuffer wrapped(nullptr, 4); }, "EPByteBufferParamIsNil: Parameter is nil"},
  };
  // Each case is checked on its own, so one mismatch does not hide the others.
  for (const Case& c : cases) EXPECT_EQ(Raised(c.call), c.message);
  // The failed calls changed nothing.
  EXPECT_FALSE(buffer.Modified());
}

// Values are stored little-endian: -2 becomes FE FF FF FF and 0x1234 becomes 34 12. Both boolean
// setters write 1, and byte 11 is never written, so it keeps its zero.
TEST(ByteBuffer, TypedAccessIsLittleEndian) {
  cPByteBuffer buffer(16);
  buffer.SetAsLong(0, -2);
  buffer.SetAsWORD(4, 0x1234);
  buffer.SetAsSmallInt(6, -3);
  buffer.SetAsAnsiChar(8, 'Q');
  buffer.SetAsBoolean(9, true);
  buffer.SetAsBool(10, true);
  buffer.SetAsDWORD(12, 0xA1B2C3D4u);
  const uint8_t expected[16] = {0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0xFD, 0xFF,
                                'Q',  0x01, 0x01, 0x00, 0xD4, 0xC3, 0xB2, 0xA1};
  EXPECT_EQ(std::memcmp(buffer.Buffer(), expected, 16), 0);
  EXPECT_EQ(buffer.GetAsLong(0), -2);
  EXPECT_EQ(buffer.GetAsDWORD(0), 0xFFFFFFFEu);
  EXPECT_EQ(buffer.GetAsWORD(4), 0x1234);
  EXPECT_EQ(buffer.GetAsSmallInt(6), -3);
  EXPECT_EQ(buffer.GetAsWORD(6), 0xFFFD);
  EXPECT_EQ(buffer.GetAsAnsiChar(8), 'Q');
  EXPECT_TRUE(buffer.GetAsBoolean(9));
  EXPECT_TRUE(buffer.GetAsBool(10));
  EXPECT_EQ(buffer.GetAsDWORD(12), 0xA1B2C3D4u);
}

TEST(ByteBuffer, WrapsCallerMemory) {
  uint8_t memory[6] = {1, 2, 3, 4, 5, 6};
  {
    cPByteBuffer buffer(memory, 6);
    EXPECT_EQ(buffer.GetAsWORD(0), 0x0201);
    buffer.SetAsAnsiChar(5, 'z');
    uint8_t other[2] = {9, 9};
    // Assign switches the buffer to other without touching memory, so the read sees 9 9.
    buffer.Assign(other, 2);
    EXPECT_EQ(buffer.GetAsWORD(0), 0x0909);
  }
  EXPECT_EQ(memory[5], 'z');  // written through, never freed
}

TEST(ByteBuffer, Texts) {
  cPByteBuffer buffer(10);
  // The text is written at index 2 in Windows-1252, one byte per character, so ü lands at 2 + 2 =
  // 4.
  buffer.SetAnsiString(u"Grün", 2);
  EXPECT_EQ(buffer.Buffer()[4], 0xFC);  // Windows-1252
  EXPECT_EQ(buffer.GetAnsiString(2, 4), u"Grün");
  buffer.SetModified(false);
  buffer.SetAnsiString(u"", 9);  // nothing, not even a range check
  EXPECT_FALSE(buffer.Modified());

  char bytes[8] = {};
  // Four bytes from index 2 plus a terminating zero need 5 bytes, exactly the size given.
  buffer.GetPByte(bytes, 5, 4, 2);
  EXPECT_STREQ(bytes, "Gr\xFCn");

  // Only the given length is written, so the text is cut to its first five characters.
  buffer.SetPAnsiChar(u"Äpfel und Birnen", 0, 5);
  EXPECT_EQ(buffer.GetAnsiString(0, 5), u"Äpfel");
  buffer.SetPAnsiChar(u"ab", 5, 5);  // padded with zero bytes
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.Buffer()) + 5, 5), std::string("ab\0\0\0", 5));

  char16_t wide[6];
  // Five characters plus a terminator need six char16_t units, so with five the call fails.
  buffer.GetPAnsiChar(wide, 6, 5, 0);
  EXPECT_EQ(String(wide), u"Äpfel");
  EXPECT_EQ(Raised([&] { buffer.GetPAnsiChar(wide, 5, 5, 0); }),
            "EPByteBufferParamToShort: Parameter to short in GetPAnsiChar. Needed 6 Actual 5");
}

TEST(ByteBuffer, CopiesBetweenBuffersAndComparisons) {
  cPByteBuffer a(8);
  cPByteBuffer b(8);
  a.SetPAnsiChar(u"abcdefgh", 0, 8);
  // Copies 3 bytes from a at index 2 into b at index 1, so b holds c, d, e at 1..3.
  a.MoveTo(2, 3, 1, &b);
  EXPECT_EQ(b.GetAnsiString(1, 3), u"cde");
  EXPECT_TRUE(a.BuffersEquals(2, &b, 3, 1));
  EXPECT_FALSE(a.BuffersEquals(&b, 1, 3));
  // Compares a from index 3 over 3 bytes. The next line shows that a length of 0 compares equal
  // whatever the bytes are.
  EXPECT_TRUE(a.BuffersEquals("def", 3, 3));
  EXPECT_TRUE(a.BuffersEquals("zzz", 3, 0));
  EXPECT_FALSE(a.BuffersEquals(&b));

  // Copies all eight bytes of a into b at 0, which makes the two buffers equal.
  b.SetBuffer(&a, 0);
  EXPECT_TRUE(a.BuffersEquals(&b));
  cPByteBuffer small(4);
  small.SetBuffer(&a, 0, 4);
  EXPECT_EQ(small.GetAnsiString(0, 4), u"abcd");
  // Lengths are checked in the other buffer too.
  EXPECT_EQ(Raised([&] { small.SetBuffer(&a, 0); }), "EPByteBufferLenToLong: Len out of range 8");
  // Reading 5 bytes from the 4-byte small reports 0 + 5 = 5. The line before fails because all 8
  // bytes of a cannot fit into small.
  EXPECT_EQ(Raised([&] { a.SetBuffer(&small, 0, 5); }), "EPByteBufferLenToLong: Len out of range 5");
  // Comparing whole buffers reads 8 bytes from small, past its 4.
  EXPECT_EQ(Raised([&] { a.BuffersEquals(&small); }), "EPByteBufferLenToLong: Len out of range 8");
}

}  // namespace
