// Fuzz target: stored records of packed files, as they come from disk, fed to
// cQELDBCompressor::Expand. Input: byte 0 chooses the packing kind (text,
// PK, price, a file type above 4) and whether fields lie behind the area,
// byte 1 the area's position; the rest is the stored record (at least 4
// bytes, the price kind always 152).
//
// Expand must either unpack or raise TQELCompError -1014, never touch a byte
// outside the record, and leave a record alone whose stored length is the
// record length or lies below the area. A PK record it unpacked must pack
// and unpack again to the same bytes.
#include <cstring>
#include <memory>
#include <vector>

#include "dataset/compress/cQELDBCompressor.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFlds.h"
#include "fuzz/fuzz_support.h"
#include "tests/dataset/support/price_layout.h"

namespace {

constexpr int32_t kPriceRecLen = qeltest::kPriceRecLen;
constexpr size_t kGuard = 16;

const TQELFlds& PriceFields() {
  static const std::unique_ptr<TQELFlds> fields = qeltest::MakePriceLayout();
  return *fields;
}

bool GuardIntact(const std::vector<uint8_t>& buffer, size_t recLen) {
  for (size_t i = recLen; i < buffer.size(); ++i)
    if (buffer[i] != 0xA5) return false;
  return true;
}

}  // namespace

int fuzz_record_expand(const uint8_t* data, size_t size) {
  if (size < 2 + 4 || size > 2 + 65535) return 0;
  const uint8_t mode = data[0];
  static const TQELCompress kKinds[] = {TACText, TACPKWare, TACKGPreis, static_cast<TQELCompress>(9)};
  const TQELCompress kind = kKinds[mode & 3];
  const bool fieldsBehind = (mode & 4) != 0;

  std::vector<uint8_t> record(data + 2, data + size);
  if (kind == TACKGPreis) record.resize(kPriceRecLen, 0);
  const int32_t recLen = static_cast<int32_t>(record.size());
  const int32_t pos = kind == TACKGPreis ? 20 : 2 + data[1] % (recLen - 2);
  int32_t len = recLen - pos;
  if (fieldsBehind && len > 1) len -= 1 + data[1] % len / 2;

  cQELDBCompressor comp;
  comp.SetQELCompress(kind);
  comp.SetCompArea(pos, len);
  const TQELFlds* fields = kind == TACKGPreis ? &PriceFields() : nullptr;

  std::vector<uint8_t> buffer(record);
  buffer.insert(buffer.end(), kGuard, 0xA5);
  const int32_t stored = record[0] | (record[1] << 8);
  bool unpacked = false;
  try {
    comp.Expand(buffer.data(), fields, recLen);
    unpacked = true;
  } catch (const TQELCompError& e) {
    qelfuzz::Check(e.ErrCode() == -1014, "Expand raised a code other than -1014");
  }
  qelfuzz::Check(GuardIntact(buffer, record.size()), "Expand wrote behind the record");
  if (stored == recLen || stored < pos) {
    qelfuzz::Check(unpacked && std::memcmp(buffer.data(), record.data(), record.size()) == 0,
                   "a record that is not packed was changed");
  }
  qelfuzz::Check(stored <= recLen || !unpacked, "a stored length above the record was unpacked");

  if (unpacked && kind == TACPKWare && stored < recLen && stored >= pos) {
    std::vector<uint8_t> packed(record.size() + 10);
    try {
      comp.Compress(buffer.data(), packed.data(), recLen, nullptr);
    } catch (const TQELCompError&) {
      qelfuzz::Check(false, "an unpacked PK area did not pack");
    }
    packed.resize(record.size());
    packed.insert(packed.end(), kGuard, 0xA5);
    try {
      comp.Expand(packed.data(), nullptr, recLen);
    } catch (const TQELCompError&) {
      qelfuzz::Check(false, "a packed PK area did not unpack");
    }
    qelfuzz::Check(std::memcmp(packed.data() + 2, buffer.data() + 2, record.size() - 2) == 0,
                   "a PK area did not survive packing and unpacking");
  }
  return 0;
}
