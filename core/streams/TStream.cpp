/*
 * The base stream builds whole-count reads, writes and copying on top of the virtual Read, Write
 * and Seek. TMemoryStream keeps its bytes in a vector with a separate position. That position may
 * lie past the end, and the vector grows when something is written there.
 */
#include "core/streams/TStream.h"

#include <algorithm>
#include <cstring>

#include "core/base/Exception.h"

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A count of 0 succeeds without calling Read; a negative count always raises.
  if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError(u"Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError(u"Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 means the whole source: it is rewound to 0 and Size bytes are copied.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  int64_t left = count;
  uint8_t buf[65536];
  while (left > 0) {
    // Copies through a 64 KiB stack buffer: 150000 bytes go as 65536, 65536 and 18928.
    const int64_t n = std::min<int64_t>(left, sizeof buf);
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    left -= n;
  }
  return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // A position at or past the end reads nothing and answers 0.
  if (count <= 0 || FPosition >= Size()) return 0;
  const int64_t n = std::min(count, Size() - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = FPosition + count;
  // resize zero-fills any gap: at size 10 and position 20, writing 4 bytes gives size 24 with
  // bytes 10 to 19 set to zero.
  if (end > Size()) FData.resize(static_cast<size_t>(end));
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = FPosition;
  if (origin == TSeekOrigin::soEnd) base = Size();
  const int64_t pos = base + offset;
  // Seeking past the end is allowed; only a negative position is rejected.
  if (pos < 0) throw EStreamError(u"Invalid stream position");
  FPosition = pos;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError(u"Invalid stream size");
  FData.resize(static_cast<size_t>(size));
  // The position is clamped so it never lies beyond a shrunken end.
  if (FPosition > size) FPosition = size;
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::SwapWith(TMemoryStream& other) {
  FData.swap(other.FData);
  std::swap(FPosition, other.FPosition);
}
