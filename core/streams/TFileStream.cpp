/*
 * Wraps one cWin32File, which the two factories open or create before returning the stream. Read
 * and Write split large counts into chunks of at most 2^30 bytes, because the file layer takes
 * 32-bit counts. Seek maps the origin to the method numbers 0, 1 and 2, and SetSize truncates,
 * then restores the position.
 */
#include "core/streams/TFileStream.h"

#include <algorithm>

#include "core/base/Exception.h"

std::unique_ptr<TFileStream> TFileStream::OpenRead(const String& FileName, uint32_t ShareMode) {
  std::unique_ptr<TFileStream> s(new TFileStream());
  s->FFile.OpenExtended(FileName, platform::kOpenExisting, platform::kGenericRead, ShareMode,
                        platform::kFileAttributeNormal, -1);
  return s;
}

std::unique_ptr<TFileStream> TFileStream::Create(const String& FileName) {
  std::unique_ptr<TFileStream> s(new TFileStream());
  s->FFile.CreateFile(FileName);
  return s;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t total = 0;
  uint8_t* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    // A count of 2^31 + 5 is read as chunks of 2^30, 2^30 and 5 bytes.
    const uint32_t chunk = static_cast<uint32_t>(std::min<int64_t>(count, 1 << 30));
    uint32_t got = 0;
    FFile.Read(p + total, chunk, got, false);
    total += got;
    count -= got;
    // A chunk shorter than requested means the end of the file, so the bytes read so far are
    // answered.
    if (got < chunk) break;
  }
  return total;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t total = 0;
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const uint32_t chunk = static_cast<uint32_t>(std::min<int64_t>(count, 1 << 30));
    uint32_t written = 0;
    FFile.Write(p + total, chunk, written, true);
    total += written;
    count -= written;
  }
  return total;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const uint32_t method = origin == TSeekOrigin::soBeginning ? 0 : (origin == TSeekOrigin::soCurrent ? 1 : 2);
  int64_t distance = offset;
  // The distance is passed by reference; whatever the file layer leaves in it is answered as the
  // new position.
  FFile.Seek(distance, method);
  return distance;
}

void TFileStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError(u"Invalid stream size");
  const int64_t pos = FFile.FilePos64();
  FFile.truncateAtPos(size);
  // The old position is kept unless it lies past the new end: position 100 with size 40 becomes
  // 40.
  int64_t back = std::min(pos, size);
  FFile.Seek(back, 0);
}
