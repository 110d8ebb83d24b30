// Bytes of check list files for the tests: committed hex fixtures, streams
// over bytes, and the bytes a writer produced.
#pragma once

#include <memory>
#include <string>

#include "core/streams/TStream.h"
#include "menu/checks/cStreamIO.h"

namespace menutest {

// The bytes of a hex fixture in tests/menu/checks/data/ ("#" starts a
// comment, blanks and line ends separate bytes).
std::string HexFixture(const std::string& name);
// The bytes as "09 00 ..." (for failure messages).
std::string Hex(const std::string& bytes);

// The bytes written so far.
std::string BytesOf(const cStreamIO& stream);
// A reading stream over the bytes (the header is read at once).
std::unique_ptr<cStreamIO> Reader(const std::string& bytes);

// Little-endian pieces for hand-made files.
std::string Int(int32_t value);
std::string Text(const std::u16string& text);

}  // namespace menutest
