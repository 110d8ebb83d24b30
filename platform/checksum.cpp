/*
 * Passes the bytes to zlib's crc32 in pieces of at most UINT_MAX, because its length is a uInt, so
 * larger blocks still get one continued CRC.
 */
#include "platform/checksum.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace platform {

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  auto* bytes = static_cast<const Bytef*>(data);
  uLong value = crc;
  while (size > 0) {
    const uInt part = static_cast<uInt>(std::min<size_t>(size, UINT_MAX));
    value = crc32(value, bytes, part);
    bytes += part;
    size -= part;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace platform
