// Fuzz target: the DCL decoder on any input. It must answer one of its
// result codes without reading or writing outside its buffers, give the same
// result and bytes whether the input comes whole or a byte at a time, and
// whatever it unpacks must pack and unpack again to the same bytes. The
// input is also taken as the data of a PK tagged string.
#include <cstring>
#include <vector>

#include "dataset/compress/cQELDBCompressor.h"
#include "dataset/errors/TQELDataSetException.h"
#include "fuzz/fuzz_support.h"
#include "platform/codec/pkware_dcl.h"

namespace {

namespace dcl = platform::dcl;

// Damaged input can unpack to at most 189 bytes per packed byte; this bounds
// the memory of one run all the same.
constexpr size_t kLimit = 1 << 18;

struct Trickle {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  std::vector<uint8_t> out;
};

uint32_t ReadOneByte(uint8_t* buffer, uint32_t size, void* caller) {
  auto* t = static_cast<Trickle*>(caller);
  if (t->pos == t->size || size == 0) return 0;
  buffer[0] = t->data[t->pos++];
  return 1;
}

bool WriteBounded(const uint8_t* data, uint32_t size, void* caller) {
  auto* t = static_cast<Trickle*>(caller);
  if (size > kLimit - t->out.size()) return false;
  t->out.insert(t->out.end(), data, data + size);
  return true;
}

}  // namespace

int fuzz_pk_explode(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  int32_t result = dcl::ExplodeBuffer(data, size, out, kLimit);
  qelfuzz::Check(result >= dcl::kOk && result <= dcl::kAborted, "explode answered an unknown result");
  qelfuzz::Check(out.size() <= kLimit, "explode wrote past its limit");

  Trickle trickle{data, size, 0, {}};
  int32_t again = dcl::Explode(ReadOneByte, WriteBounded, &trickle);
  qelfuzz::Check(again == result && trickle.out == out, "byte-wise input gives another result");

  if (result == dcl::kOk) {
    for (uint32_t type : {dcl::kBinary, dcl::kAscii}) {
      std::vector<uint8_t> packed, back;
      qelfuzz::Check(dcl::ImplodeBuffer(out.data(), out.size(), type, 1024, packed) == dcl::kOk, "implode failed");
      qelfuzz::Check(dcl::ExplodeBuffer(packed.data(), packed.size(), back) == dcl::kOk && back == out,
                     "the unpacked bytes do not survive a round trip");
    }
  }

  // As the data of a PK tagged string that claims to hold what the stream
  // gave (or 1000 bytes after a failure).
  if (size <= 65525) {
    uint32_t claimed = result == dcl::kOk ? static_cast<uint32_t>(out.size()) : 1000;
    AnsiString tagged(10, '\0');
    tagged[1] = 1;
    tagged[3] = 2;
    uint32_t total = static_cast<uint32_t>(size + 10);
    tagged[4] = static_cast<char>(total);
    tagged[5] = static_cast<char>(total >> 8);
    for (int i = 0; i < 4; ++i) tagged[6 + i] = static_cast<char>(claimed >> (8 * i));
    tagged.append(reinterpret_cast<const char*>(data), size);
    try {
      AnsiString text = cQELDBCompressor::ExtractNonCompAnsiString(tagged);
      qelfuzz::Check(result == dcl::kOk && text.size() == out.size() &&
                         (out.empty() || std::memcmp(text.data(), out.data(), out.size()) == 0),
                     "a tagged string gave other bytes than its stream");
    } catch (const TQELCompError&) {
      qelfuzz::Check(result != dcl::kOk, "a sound tagged string was refused");
    }
  }
  return 0;
}
