/*
 * Builds and parses the block in a TMemoryStream. The writing constructor puts the header first.
 * The reading constructor copies the caller's bytes and reads the header back, leaving the
 * position at 8. Every read goes through readData, which checks the length against Remaining
 * before reading, so a truncated block raises EReadError instead of answering short data.
 */
#include "core/streams/cPersistentStreamer.h"

#include "core/base/Exception.h"

namespace {

void PutLE32(uint8_t* p, uint32_t v) {
  // Byte i holds bits 8i to 8i+7, so 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

[[noreturn]] void RaiseReadError() { throw EReadError(u"Stream read error"); }

}  // namespace

cPersistentStreamer::cPersistentStreamer(int32_t version) : FVersion(version) {
  write(FStreamVersion);
  write(FVersion);
}

cPersistentStreamer::cPersistentStreamer(const void* mem, int64_t memLen) {
  // A negative length raises before anything is copied.
  if (memLen < 0) RaiseReadError();
  FStream.WriteBuffer(mem, memLen);
  // A block of fewer than 8 bytes fails here, in the header reads.
  initForRead();
}

int64_t cPersistentStreamer::Remaining() { return FStream.Size() - FStream.Position(); }

void cPersistentStreamer::writeData(const void* p, int64_t pLen) { FStream.WriteBuffer(p, pLen); }

void cPersistentStreamer::write(int32_t no) {
  uint8_t b[4];
  PutLE32(b, static_cast<uint32_t>(no));
  writeData(b, 4);
}

void cPersistentStreamer::write(const String& str) {
  // Two bytes per code unit: a text of 3 code units writes the length 6, then 6 bytes.
  const int64_t bytes = static_cast<int64_t>(str.size()) * 2;
  // A byte length beyond the signed 32-bit range raises before anything of the text is written.
  if (bytes > INT32_MAX) throw EWriteError(u"Stream write error");
  write(static_cast<int32_t>(bytes));
  for (char16_t c : str) write(c);
}

void cPersistentStreamer::write(bool b) { write(static_cast<uint8_t>(b ? 1 : 0)); }

void cPersistentStreamer::write(uint8_t b) { writeData(&b, 1); }

void cPersistentStreamer::write(char16_t ch) {
  // The low byte is written first.
  const uint8_t b[2] = {static_cast<uint8_t>(ch & 0xFF), static_cast<uint8_t>(ch >> 8)};
  writeData(b, 2);
}

void cPersistentStreamer::write(const TCharSet& chars) {
  uint8_t b[32] = {};
  for (int c = 0; c < 256; ++c)
    if (chars.test(c)) b[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
  writeData(b, 32);
}

void cPersistentStreamer::initForRead() {
  FStream.SetPosition(0);
  FStreamVersion = readInt();
  FVersion = readInt();
}

void cPersistentStreamer::readData(void* p, int64_t len) {
  if (len < 0 || len > Remaining()) RaiseReadError();
  FStream.ReadBuffer(p, len);
}

int32_t cPersistentStreamer::readInt() {
  uint8_t b[4];
  readData(b, 4);
  return static_cast<int32_t>(GetLE32(b));
}

String cPersistentStreamer::readString() {
  const int32_t len = readInt();
  // A zero or negative length answers the empty text and reads no further bytes.
  if (len <= 0) return String();
  // Checked before allocating, so a corrupt length cannot reserve more memory than the block
  // holds.
  if (len % 2 != 0 || len > Remaining()) RaiseReadError();
  String s(static_cast<size_t>(len / 2), u'\0');
  for (char16_t& c : s) c = readChar();
  return s;
}

bool cPersistentStreamer::readBool() { return readByte() != 0; }

uint8_t cPersistentStreamer::readByte() {
  uint8_t b = 0;
  readData(&b, 1);
  return b;
}

TCharSet cPersistentStreamer::readCharSet() {
  uint8_t b[32];
  readData(b, 32);
  TCharSet set;
  for (int c = 0; c < 256; ++c)
    if (b[c / 8] & (1u << (c % 8))) set.set(c);
  return set;
}

char16_t cPersistentStreamer::readChar() {
  uint8_t b[2];
  readData(b, 2);
  // Low byte first, matching write(char16_t).
  return static_cast<char16_t>(b[0] | b[1] << 8);
}

bool cPersistentStreamer::Eof() { return FStream.Position() == FStream.Size(); }
