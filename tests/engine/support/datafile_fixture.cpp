/*
 * Byte-level helpers for the data file tests: definition values and files, little-endian reads and
 * writes, deleted-position lists, and fixed and variable records.
 */
#include "tests/engine/support/datafile_fixture.h"

#include "core/text/codec.h"
#include "engine/base/EngineText.h"
#include "tests/testsupport/temp_dir.h"

namespace enginetest {

DefFileValues Definition(char kind, int32_t rec_len, const std::vector<KeySpec>& keys, int32_t file_no,
                         int32_t version) {
  DefFileValues v;
  v.keys = Keys(keys);
  v.rec_len = rec_len;
  // The number of keys is stored in one byte.
  v.keys_used = static_cast<uint8_t>(keys.size());
  v.file_no = file_no;
  v.file_type = static_cast<uint8_t>(kind);
  v.file_vers = version;
  return v;
}

void WriteDefinition(const std::string& data_path, const DefFileValues& values) {
  // The path is turned to ANSI for ChangeExt and back to UTF-8 for writing.
  std::string def = AnsiToUtf8(engine_text::ChangeExt(Utf8ToAnsi(data_path), "def"));
  qeltest::WriteFileBytes(def, FormatDefFile(values));
}

// Two upper-case hex digits per byte with blanks between them, e.g. "AB\0" gives "41 42 00"; an
// empty input gives "".
std::string HexDump(const std::string& bytes) {
  static const char d[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

int32_t I32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  // The loop goes from the highest byte down, e.g. bytes 01 02 00 00 give 0x0201 = 513; at()
  // throws if fewer than four bytes follow.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b.at(at + static_cast<size_t>(i)));
  return static_cast<int32_t>(v);
}

int U16At(const std::string& b, size_t at) { return static_cast<uint8_t>(b.at(at)) | static_cast<uint8_t>(b.at(at + 1)) << 8; }

std::string LE32(int32_t value) {
  std::string out(4, '\0');
  auto v = static_cast<uint32_t>(value);
  // The low byte comes first, e.g. 513 gives 01 02 00 00.
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return out;
}

std::string LE16(int value) {
  std::string out(2, '\0');
  out[0] = static_cast<char>(value & 0xFF);
  out[1] = static_cast<char>((value >> 8) & 0xFF);
  return out;
}

std::vector<int32_t> DeletedPositions(const std::string& index_path) {
  std::string f = qeltest::ReadFileBytes(index_path);
  std::vector<int32_t> out;
  // The header holds a two-byte count at 751 and then that many four-byte positions from 753 on.
  int n = U16At(f, 751);
  for (int i = 0; i < n; ++i) out.push_back(I32At(f, 753 + 4 * static_cast<size_t>(i)));
  return out;
}

std::string Record(int32_t rec_len, const std::vector<std::pair<int, std::string>>& fields, char fill) {
  std::string r(static_cast<size_t>(rec_len), fill);
  for (const auto& [offset, text] : fields) r.replace(static_cast<size_t>(offset), text.size(), text);
  return r;
}

std::string VarRecord(int32_t rec_len, const std::string& data) {
  std::string r(static_cast<size_t>(rec_len), '\0');
  // The first field is the data length plus the 4 prefix bytes, e.g. "abc" gives 07 00 00 00
  // followed by "abc" and zeros.
  std::string prefix = LE16(static_cast<int>(data.size() + 4)) + LE16(0);
  r.replace(0, 4, prefix);
  r.replace(4, data.size(), data);
  return r;
}

}  // namespace enginetest
