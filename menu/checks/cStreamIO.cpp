/*
 * Implements the block-tagged reader and writer over a stream held in memory. Each open pushes a
 * depth holding its direction and version into two fixed arrays indexed by FIOTypIdx; every read
 * or write checks the innermost depth's direction, and Close pops it. Both constructors read the
 * header block at once to learn the file version, and ForWriting writes that block. Reads compare
 * their length with the bytes left before touching the buffer.
 */
#include "menu/checks/cStreamIO.h"

#include <cstring>

#include "core/streams/TFileStream.h"
#include "core/strings/Conversions.h"
#include "menu/model/MenuFileFetch.h"

namespace {

// Shared by checkTyp and GetclassVersion, so both failures show the same text.
const char16_t kCheckTypText[] = u"cStreamIO.checkTyp: Wrong IOTyp or idx out of range";

// Byte 0 is the least significant: the bytes 01 02 00 00 give 0x0201, that is 513.
uint64_t FromLittleEndian(const uint8_t* bytes, int n) {
  uint64_t value = 0;
  for (int i = n - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

void ToLittleEndian(uint64_t value, uint8_t* bytes, int n) {
  for (int i = 0; i < n; ++i) {
    bytes[i] = static_cast<uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

[[noreturn]] void RaiseReadError() { throw EReadError(u"Stream read error"); }

}  // namespace

cStreamIO::cStreamIO(const String& fileName) {
  // Errors from fetching the file propagate out of the constructor.
  FetchMenuFile(mfmCheckList, fileName, FStream);
  ReadHeader();
}

cStreamIO::cStreamIO(TMemoryStream&& bytes) {
  // The bytes are taken over by swapping the two streams rather than by copying them.
  FStream.SwapWith(bytes);
  ReadHeader();
}

std::unique_ptr<cStreamIO> cStreamIO::ForWriting(int32_t fileVersion) {
  std::unique_ptr<cStreamIO> stream(new cStreamIO());
  stream->openForWrite(kHeaderId, fileVersion);
  // Closing the header brings the depth back to -1, so the caller's first block opens at depth 0.
  stream->Close();
  // openForWrite does not touch FVersion, so it is set here.
  stream->FVersion = fileVersion;
  return stream;
}

void cStreamIO::ReadHeader() {
  // Rewinding first makes the header read start at byte 0 whatever position the stream had.
  FStream.SetPosition(0);
  openForRead(kHeaderId);
  // The version is taken before Close, since GetclassVersion needs an open depth.
  FVersion = GetclassVersion();
  Close();
}

void cStreamIO::OpenNextDepth(int32_t typ) {
  // Checked before the increment: depths 0 to 20 are allowed, and a 22nd open raises with
  // FIOTypIdx unchanged and nothing read or written.
  if (FIOTypIdx + 1 >= kMaxDepth)
    throw ERangeError(u"cStreamIO: more than " + IntToString(kMaxDepth) + u" nested blocks");
  ++FIOTypIdx;
  FIOTyp[static_cast<size_t>(FIOTypIdx)] = typ;
  FClassVersion[static_cast<size_t>(FIOTypIdx)] = 0;
}

void cStreamIO::openForRead(int32_t id) {
  OpenNextDepth(kRead);
  // The id comes first in a block, then its version.
  checkInt(id);
  FClassVersion[static_cast<size_t>(FIOTypIdx)] = readInt();
}

void cStreamIO::openForWrite(int32_t id, int32_t version) {
  OpenNextDepth(kWrite);
  FClassVersion[static_cast<size_t>(FIOTypIdx)] = version;
  writeInt(id);
  writeInt(version);
}

void cStreamIO::Close() {
  // Close does not check the direction, only that some depth is open.
  if (FIOTypIdx < 0) throw EStreamIO(u"cStreamIO.close: IOTypIdx < 0");
  --FIOTypIdx;
}

int32_t cStreamIO::GetclassVersion() const {
  if (FIOTypIdx < 0) throw EStreamIO(kCheckTypText);
  return FClassVersion[static_cast<size_t>(FIOTypIdx)];
}

void cStreamIO::checkTyp(int32_t typ) const {
  // The upper bound also keeps the array index inside FIOTyp.
  if (FIOTypIdx < 0 || FIOTypIdx >= kMaxDepth || FIOTyp[static_cast<size_t>(FIOTypIdx)] != typ)
    throw EStreamIO(kCheckTypText);
}

void cStreamIO::ReadRaw(void* buffer, int64_t count) {
  checkTyp(kRead);
  // A negative count or one beyond the bytes left raises before anything is read, so the buffer is
  // never partly filled.
  if (count < 0 || count > bytesLeft()) RaiseReadError();
  FStream.ReadBuffer(buffer, count);
}

void cStreamIO::WriteRaw(const void* buffer, int64_t count) {
  checkTyp(kWrite);
  // Writes are not bounded; the memory stream grows.
  FStream.WriteBuffer(buffer, count);
}

int64_t cStreamIO::bytesLeft() { return FStream.Size() - FStream.Position(); }

void cStreamIO::checkCount(int64_t count, int64_t bytesEach) {
  // A count of 0 or less always passes, and a bytesEach below 1 is taken as 1, so the division
  // below never divides by zero.
  if (count <= 0) return;
  if (bytesEach < 1) bytesEach = 1;
  // Dividing instead of multiplying cannot overflow. Example: 100 bytes left at 20 bytes each
  // allow 5 items, so a count of 6 raises.
  if (count > bytesLeft() / bytesEach) RaiseReadError();
}

int32_t cStreamIO::readInt() {
  uint8_t bytes[4];
  ReadRaw(bytes, 4);
  // Passing through uint32_t lets a set top bit become negative: FF FF FF FF gives -1.
  return static_cast<int32_t>(static_cast<uint32_t>(FromLittleEndian(bytes, 4)));
}

int64_t cStreamIO::readInt64() {
  uint8_t bytes[8];
  ReadRaw(bytes, 8);
  return static_cast<int64_t>(FromLittleEndian(bytes, 8));
}

bool cStreamIO::readBool() { return readByte() != 0; }

uint8_t cStreamIO::readByte() {
  uint8_t value = 0;
  ReadRaw(&value, 1);
  return value;
}

double cStreamIO::readDouble() {
  const uint64_t bits = static_cast<uint64_t>(readInt64());
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

String cStreamIO::readStr() {
  const int32_t count = readInt();
  if (count <= 0) return String();
  // Each code unit needs 2 bytes, so a count of 1,000,000 with 100 bytes left raises here before
  // the vector is allocated.
  checkCount(count, 2);
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
  ReadRaw(bytes.data(), static_cast<int64_t>(bytes.size()));
  String text(static_cast<size_t>(count), u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return text;
}

void cStreamIO::readData(void* buffer, int32_t length) { ReadRaw(buffer, length); }

void cStreamIO::writeInt(int32_t value) {
  uint8_t bytes[4];
  ToLittleEndian(static_cast<uint32_t>(value), bytes, 4);
  WriteRaw(bytes, 4);
}

void cStreamIO::writeInt64(int64_t value) {
  uint8_t bytes[8];
  ToLittleEndian(static_cast<uint64_t>(value), bytes, 8);
  WriteRaw(bytes, 8);
}

void cStreamIO::writeBool(bool value) { writeByte(value ? 1 : 0); }

void cStreamIO::writeByte(uint8_t value) { WriteRaw(&value, 1); }

void cStreamIO::writeDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  writeInt64(static_cast<int64_t>(bits));
}

void cStreamIO::writeStr(StringView value) {
  // The code unit count is written first; an empty text writes only its count 0.
  writeInt(static_cast<int32_t>(value.size()));
  std::vector<uint8_t> bytes(value.size() * 2);
  for (size_t i = 0; i < value.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(value[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(value[i] >> 8);
  }
  if (!bytes.empty()) WriteRaw(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// A negative length writes nothing.
void cStreamIO::writeData(const void* buffer, int32_t length) { WriteRaw(buffer, length > 0 ? length : 0); }

int32_t cStreamIO::readDependedInt(int32_t version, int32_t defaultValue) {
  // Example: in a block of version 1, readDependedInt(2, 5) answers 5 and reads nothing; in a
  // block of version 2 it reads the integer.
  if (GetclassVersion() < version) return defaultValue;
  return readInt();
}

bool cStreamIO::readDependedData(int32_t version, void* buffer, int32_t length) {
  if (GetclassVersion() < version) return false;
  readData(buffer, length);
  return true;
}

void cStreamIO::checkInt(int32_t number) {
  const int32_t read = readInt();
  // The integer is consumed even when it does not match.
  if (read != number)
    throw EStreamIO(u"cStreamIO.checkInt: invalid number. Expected: " + IntToString(number) + u" readed: " +
                    IntToString(read));
}

void cStreamIO::SaveToFile(const String& fileName) const {
  auto file = TFileStream::Create(fileName);
  // The file is created even when there are no bytes; only the write is skipped.
  if (!FStream.Bytes().empty())
    file->WriteBuffer(FStream.Bytes().data(), static_cast<int64_t>(FStream.Bytes().size()));
}
