// The persistent streamer: a flat binary block in memory into which lists,
// text encodings and text field files save themselves, and from which they are
// created again. Values carry no tags: reader and writer agree on the order.
//
// Block format (all integers little-endian):
//
//   offset  size  content
//   0       4     streamer format version, always 1 (signed 32-bit)
//   4       4     user version (signed 32-bit)
//   8       ...   the values in writing order
//
// Value encodings:
//   integer          4 bytes, signed 32-bit
//   boolean, byte    1 byte (0 false, anything else true)
//   character        2 bytes, one UTF-16 code unit
//   character set    32 bytes; character c is bit (c mod 8) of byte (c div 8),
//                    least significant bit first
//   text             4 bytes: the length L in bytes (2 x code units), then L
//                    bytes of UTF-16LE code units; the empty text is L = 0 alone
//   raw data         the bytes as given, no length
//
// Reading checks every length against the bytes that remain: reading beyond
// the end, or a text length that is odd or larger than the rest of the block,
// raises EReadError and reads nothing. A length of 0 or below reads as the
// empty text. The header's format version is not checked.
#pragma once

#include <cstdint>

#include "core/base/CharSet.h"
#include "core/streams/TStream.h"
#include "core/text/text.h"

class cPersistentStreamer {
 public:
  // A new block for writing; the header (1, version) is written at once.
  explicit cPersistentStreamer(int32_t version);
  // A block for reading: memLen bytes are copied from mem, then initForRead.
  // A block shorter than its header raises EReadError.
  cPersistentStreamer(const void* mem, int64_t memLen);
  cPersistentStreamer(const cPersistentStreamer&) = delete;
  cPersistentStreamer& operator=(const cPersistentStreamer&) = delete;

  void writeData(const void* p, int64_t pLen);
  void write(int32_t no);
  void write(const String& str);
  void write(const char16_t* str) { write(String(str)); }
  void write(bool b);
  void write(uint8_t b);
  void write(char16_t ch);
  void write(const TCharSet& chars);

  // Position 0, then the header is read into StreamVersion and Version.
  void initForRead();

  void readData(void* p, int64_t len);
  int32_t readInt();
  String readString();
  bool readBool();
  uint8_t readByte();
  TCharSet readCharSet();
  char16_t readChar();

  // The position equals the block's size.
  bool Eof();

  int32_t StreamVersion() const { return FStreamVersion; }
  int32_t Version() const { return FVersion; }
  // The whole block.
  const uint8_t* Memory() const { return FStream.Memory(); }
  int64_t Size() { return FStream.Size(); }
  TMemoryStream& Stream() { return FStream; }

 private:
  int64_t Remaining();

  TMemoryStream FStream;
  int32_t FStreamVersion = 1;
  int32_t FVersion = 0;
};
