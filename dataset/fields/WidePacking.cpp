/*
 * Pack refuses byte strings longer than the compressor's tagged-data limit before wrapping them;
 * Unpack passes text straight to the compressor's extractor.
 */
#include "dataset/fields/WidePacking.h"

#include "dataset/compress/cQELDBCompressor.h"

namespace wide_packing {

bool Pack(const std::string& bytes, std::string& packed) {
  if (bytes.size() > static_cast<size_t>(cQELDBCompressor::kMaxTaggedData)) return false;
  packed = cQELDBCompressor::GetNonCompAnsiString(bytes, true);
  return true;
}

std::string Unpack(const std::string& packed) { return cQELDBCompressor::ExtractNonCompAnsiString(packed); }

}  // namespace wide_packing
