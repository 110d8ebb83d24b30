/*
 * Buffers sequential file access in blocks. read serves bytes from FBuffer and refills a whole
 * block at FFilePos when the buffer is used up; write collects bytes, and flush writes them at
 * FFilePos. FPosition is the cursor inside the buffer, and FSize is the number of valid bytes
 * (read) or filled bytes (write).
 */
#include "patcher/records/cDataFileBuffer.h"

#include <algorithm>
#include <cstring>

#include "core/base/Exception.h"
#include "platform/win/win_error.h"

cDataFileBuffer::cDataFileBuffer(uint32_t bufSize, int64_t filePos)
    : FBuffer(bufSize), FBufSize(bufSize), FFilePos(filePos) {}

void cDataFileBuffer::reset(int64_t filePos) {
  FFilePos = filePos;
  FPosition = 0;
  FSize = 0;
}

bool cDataFileBuffer::fill(platform::FileHandle handle) {
  // Advancing by the previous block's size makes consecutive fills read consecutive blocks: with a
  // 1 MiB buffer, the second fill reads at filePos + 1048576.
  FFilePos += FSize;
  FPosition = 0;
  FSize = 0;
  uint32_t got = 0;
  if (!platform::SetFilePointer(handle, FFilePos, platform::kFileBegin, nullptr)) return false;
  if (!platform::ReadFile(handle, FBuffer.data(), FBufSize, &got)) return false;
  FSize = got;
  // After a failure FSize is 0, so the next fill retries at the same position.
  return got > 0;
}

uint32_t cDataFileBuffer::read(platform::FileHandle handle, void* dest, uint32_t count) {
  auto* out = static_cast<uint8_t*>(dest);
  uint32_t delivered = 0;
  while (delivered < count) {
    if (FPosition >= FSize && !fill(handle)) break;
    // n is bounded both by what is still wanted and by what the buffer still holds.
    const uint32_t n = std::min(count - delivered, FSize - FPosition);
    std::memcpy(out + delivered, FBuffer.data() + FPosition, n);
    FPosition += n;
    delivered += n;
  }
  return delivered;
}

uint32_t cDataFileBuffer::write(platform::FileHandle handle, const void* source, uint32_t count) {
  const auto* in = static_cast<const uint8_t*>(source);
  uint32_t taken = 0;
  while (taken < count) {
    // A full buffer is flushed before more is copied; a failed flush stops the loop with taken <
    // count.
    if (FPosition >= FBufSize && !flush(handle)) break;
    const uint32_t n = std::min(count - taken, FBufSize - FPosition);
    std::memcpy(FBuffer.data() + FPosition, in + taken, n);
    FPosition += n;
    FSize = FPosition;
    taken += n;
  }
  return taken;
}

bool cDataFileBuffer::flush(platform::FileHandle handle) {
  if (FPosition == 0) return true;
  uint32_t written = 0;
  bool ok = platform::SetFilePointer(handle, FFilePos, platform::kFileBegin, nullptr) &&
            platform::WriteFile(handle, FBuffer.data(), FPosition, &written);
  // A short write is reported as a full disk.
  if (ok && written < FPosition) {
    platform::SetLastError(platform::kErrorDiskFull);
    ok = false;
  }
  if (!ok) {
    if (FThrowException) throw QEL_Exception(u"Fatal: error in cDataFileBuffer.flush");
    return false;
  }
  // The position advances only on success; after a failure the buffer is kept as it was.
  FFilePos += FPosition;
  FPosition = 0;
  FSize = 0;
  return true;
}
