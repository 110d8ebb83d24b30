// Checksums of byte blocks (zlib's CRC-32).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The CRC-32 (the polynomial of zip and PNG) of the bytes, continued from
// `crc` (0 for a new one): Crc32(Crc32(0, a), b) is the CRC of a followed by b.
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

}  // namespace platform
