// The packed form of a wide field's text: the record compressor's tagged
// string of the encoded bytes, PK-packed when that is shorter, else plain
// (the format is described in dataset/compress/cQELDBCompressor.h).
#pragma once

#include <string>

namespace wide_packing {

// The tagged string of the bytes; false when a tagged string cannot hold
// that many bytes.
bool Pack(const std::string& bytes, std::string& packed);
// The bytes of a tagged string (bytes behind it are ignored); anything that
// is no tagged string is answered as it is. A damaged tagged string raises
// TQELCompError -1014.
std::string Unpack(const std::string& packed);

}  // namespace wide_packing
