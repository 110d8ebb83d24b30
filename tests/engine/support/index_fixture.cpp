/*
 * Helpers for index tests. CreateIndex builds an index file from KeySpec lists through Keys, and
 * NumberKey and Int32Key build key values whose byte order suits text and numeric keys.
 */
#include "tests/engine/support/index_fixture.h"

#include "engine/io/FileErrors.h"

namespace enginetest {

IdxKeyTable Keys(const std::vector<KeySpec>& specs) {
  IdxKeyTable table{};
  // Only the first specs.size() descriptors are set. The rest stay value-initialised.
  for (size_t i = 0; i < specs.size(); ++i) table[i].Set(specs[i].offset, specs[i].length, specs[i].kind);
  return table;
}

bool CreateIndex(const std::string& path, const std::vector<KeySpec>& specs, int32_t rec_len, int32_t file_no,
                 uint8_t kind) {
  constexpr int32_t kCreateTask = 0x7E000001;
  // The number of used keys is the count of specs given.
  bool ok = IdxFile::Create(kCreateTask, path, Keys(specs), rec_len, static_cast<uint8_t>(specs.size()), file_no, 1,
                            kind);
  // The work error the create may leave for that task is taken away. The bool returned is the only
  // result.
  TakeWorkError(kCreateTask);
  return ok;
}

std::string NumberKey(int value, int length) {
  std::string digits = std::to_string(value);
  auto n = static_cast<size_t>(length);
  // For example, 12345 with length 3 gives "345", and 42 with length 5 gives "00042".
  if (digits.size() >= n) return digits.substr(digits.size() - n);
  return std::string(n - digits.size(), '0') + digits;
}

std::string Int32Key(int32_t value) {
  std::string out(4, '\0');
  auto v = static_cast<uint32_t>(value);
  // Negative values keep their two's-complement bytes through the uint32 cast: for example, -1
  // gives FF FF FF FF.
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return out;
}

}  // namespace enginetest
