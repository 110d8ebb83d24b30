/*
 * Helpers that turn bytes to and from the forms the check tests compare. HexFixture parses
 * committed hex text, Hex prints bytes for failure messages, and Int and Text build little-endian
 * pieces by hand. BytesOf and Reader connect those bytes to cStreamIO: what a writer produced, and
 * a reading stream over given bytes.
 */
#include "tests/menu/checks/support/check_files.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "tests/testsupport/temp_dir.h"

namespace menutest {

std::string HexFixture(const std::string& name) {
  std::istringstream in(qeltest::ReadFileBytes(std::string(QEL_TEST_DATA_DIR) + "/" + name));
  std::string bytes, line;
  while (std::getline(in, line)) {
    // Everything from the first "#" on is dropped before the line is split into words, so a
    // comment may follow bytes on the same line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      // Each word must be exactly two characters. "A5" gives one byte, while "5" or "A5B" throws
      // with the word and the fixture name.
      if (word.size() != 2) throw std::runtime_error("bad hex byte '" + word + "' in " + name);
      bytes += static_cast<char>(std::stoi(word, nullptr, 16));
    }
  }
  return bytes;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

std::string BytesOf(const cStreamIO& stream) { return std::string(stream.Bytes().begin(), stream.Bytes().end()); }

std::unique_ptr<cStreamIO> Reader(const std::string& bytes) {
  TMemoryStream memory;
  memory.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return std::make_unique<cStreamIO>(std::move(memory));
}

std::string Int(int32_t value) {
  std::string s(4, '\0');
  // Lowest byte first. For example, Int(20) gives 14 00 00 00 and Int(-2) gives FE FF FF FF,
  // because the value is shifted as unsigned.
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  return s;
}

std::string Text(const std::u16string& text) {
  // The count is in UTF-16 code units, not characters. A surrogate pair counts 2.
  std::string s = Int(static_cast<int32_t>(text.size()));
  for (char16_t c : text) {
    s += static_cast<char>(c & 0xFF);
    s += static_cast<char>(c >> 8);
  }
  return s;
}

}  // namespace menutest
