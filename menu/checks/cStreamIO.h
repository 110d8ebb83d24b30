// The tagged block stream of the check list file "CHKLIST.TXT".
//
// The whole file is held in memory. Values, little-endian throughout:
//   integer             4 bytes, signed
//   64-bit integer      8 bytes, signed
//   floating point      8 bytes, IEEE double
//   flag                1 byte, 0 false, any other value true
//   byte value          1 byte (enumerations, sets)
//   text                4-byte signed count n of UTF-16 code units, then
//                       n x 2 bytes UTF-16LE without terminator; a count of
//                       0 or less is the empty text and nothing follows it
// A block is a 4-byte id, a 4-byte version, then its content. There is no
// length and no end mark: a reader must consume exactly the block's fields,
// since Close skips nothing. Blocks nest up to 21 deep. A file begins with
// the header block (id 9, version = the file version, no content).
//
// Errors (class EStreamIO unless said otherwise):
//   a block id other than the expected one
//       "cStreamIO.checkInt: invalid number. Expected: <n> readed: <m>"
//   a read in a block open for writing, a write in one open for reading, or
//   either with no block open
//       "cStreamIO.checkTyp: Wrong IOTyp or idx out of range"
//   Close with no block open     "cStreamIO.close: IOTypIdx < 0"
//   a 22nd nesting depth         ERangeError, nothing written or read
//   reading beyond the end       EReadError "Stream read error"
// Counts read from the file are checked against the bytes left before
// anything is allocated (readStr, checkCount): a damaged or hostile file
// ends in the read error, never in a huge allocation or a long loop.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/Exception.h"
#include "core/streams/TStream.h"
#include "core/text/text.h"

class EStreamIO : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "EStreamIO"; }
};

class cStreamIO {
 public:
  static constexpr int32_t kMaxDepth = 21;
  static constexpr int32_t kHeaderId = 9;

  // Create (file name): fetches the whole file through the current data
  // loader, reads the header block and takes its version as FVersion. The
  // loader's error is raised when the file cannot be fetched; a file without
  // a sound header raises the errors above.
  explicit cStreamIO(const String& fileName);
  // The same over bytes already in memory.
  explicit cStreamIO(TMemoryStream&& bytes);
  // An empty stream for writing: the header block with the file version is
  // written at once.
  static std::unique_ptr<cStreamIO> ForWriting(int32_t fileVersion);

  cStreamIO(const cStreamIO&) = delete;
  cStreamIO& operator=(const cStreamIO&) = delete;

  // The file version (the header block's version).
  int32_t FileVersion() const { return FVersion; }

  // Opens the next depth for reading: the id must equal the expected one,
  // then the block's version is read.
  void openForRead(int32_t id);
  // Opens the next depth for writing and writes id and version.
  void openForWrite(int32_t id, int32_t version);
  // Leaves the innermost block; nothing is read or skipped.
  void Close();
  // The version of the innermost open block (EStreamIO with the checkTyp
  // text when none is open).
  int32_t GetclassVersion() const;
  // Depth of the innermost open block, -1 when none is open.
  int32_t IOTypIdx() const { return FIOTypIdx; }

  int32_t readInt();
  int64_t readInt64();
  bool readBool();
  uint8_t readByte();
  double readDouble();
  String readStr();
  void readData(void* buffer, int32_t length);
  void writeInt(int32_t value);
  void writeInt64(int64_t value);
  void writeBool(bool value);
  void writeByte(uint8_t value);
  void writeDouble(double value);
  void writeStr(StringView value);
  void writeData(const void* buffer, int32_t length);

  // The default when the innermost block's version is below the version
  // (nothing is read), else readInt.
  int32_t readDependedInt(int32_t version, int32_t defaultValue);
  // False and nothing read when the block's version is below the version,
  // else reads and answers true.
  bool readDependedData(int32_t version, void* buffer, int32_t length);
  // Reads an integer that must equal the number.
  void checkInt(int32_t number);

  // The bytes not yet read.
  int64_t bytesLeft();
  // Raises the read error unless count items of at least bytesEach bytes
  // each can still follow (a count of 0 or less always passes).
  void checkCount(int64_t count, int64_t bytesEach);

  // The whole stream (for writing it out).
  const std::vector<uint8_t>& Bytes() const { return FStream.Bytes(); }
  void SaveToFile(const String& fileName) const;

 private:
  cStreamIO() = default;
  void ReadHeader();
  // Raises the checkTyp error unless the innermost block is open for typ.
  void checkTyp(int32_t typ) const;
  void ReadRaw(void* buffer, int64_t count);
  void WriteRaw(const void* buffer, int64_t count);
  void OpenNextDepth(int32_t typ);

  static constexpr int32_t kWrite = 1;
  static constexpr int32_t kRead = 2;

  TMemoryStream FStream;
  int32_t FVersion = 0;
  std::array<int32_t, kMaxDepth> FClassVersion{};
  std::array<int32_t, kMaxDepth> FIOTyp{};
  int32_t FIOTypIdx = -1;
};
