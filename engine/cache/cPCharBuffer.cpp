/*
 * Implements the checked buffer and the index page's list form: every writable path steps the
 * content version through Touch before bytes move, checks throw typed exceptions with readable
 * messages, and the change notification fires only on the clean-to-changed turn.
 */
#include "engine/cache/cPCharBuffer.h"

#include <cstring>
#include <new>
#include <string>

#include "core/text/codec.h"
#include "engine/keys/KeyHelpers.h"

namespace {

String Text(const std::string& s) { return AnsiToUnicode(s); }

}  // namespace

cPCharBuffer::cPCharBuffer(uint32_t size) {
  try {
    // An allocation failure becomes EPCharBufferAllocate naming the requested size.
    FData.assign(size, 0);
  } catch (const std::bad_alloc&) {
    throw EPCharBufferAllocate(Text("Cannot allocate " + std::to_string(size) + " Bytes"));
  }
}

void cPCharBuffer::Fill(uint8_t byte) {
  Touch();
  std::memset(FData.data(), byte, FData.size());
  SetChanged(true);
}

void cPCharBuffer::Clear() {
  Touch();
  std::memset(FData.data(), 0, FData.size());
  // Clear bypasses SetChanged, so it leaves the buffer clean and fires no change notification.
  FChanged = false;
}

void cPCharBuffer::CheckRange(uint32_t index, uint32_t length) const {
  // The sum is taken in 64 bits so it cannot wrap: index 2000 with length 4294967295 gives
  // 4294969295, above the size, and throws.
  if (index >= Size()) throw EPCharBufferIndexOutOfRange(Text("Index out of range " + std::to_string(index)));
  if (static_cast<uint64_t>(index) + length > Size())
    throw EPCharBufferLenToLong(Text("Len out of range " + std::to_string(static_cast<uint64_t>(index) + length)));
}

void cPCharBuffer::GetData(void* destination, uint32_t destination_size, uint32_t length, uint32_t index) const {
  // The destination size is checked first, then the range, and only then null.
  if (destination_size < length)
    throw EPCharBufferParamToShort(Text("Parameter to short in GetData. Needed " + std::to_string(length) +
                                        " Actual " + std::to_string(destination_size)));
  CheckRange(index, length);
  if (destination == nullptr) throw EPCharBufferParamIsNil(u"Parameter is nil");
  std::memcpy(destination, FData.data() + index, length);
}

void cPCharBuffer::SetData(const void* source, uint32_t index, uint32_t length) {
  CheckRange(index, length);
  if (source == nullptr) throw EPCharBufferParamIsNil(u"Parameter is nil");
  // Equal bytes return before Touch, so neither the version nor the watch moves.
  if (std::memcmp(FData.data() + index, source, length) == 0) return;
  Touch();
  std::memcpy(FData.data() + index, source, length);
  SetChanged(true);
}

int32_t cPCharBuffer::GetInt32(uint32_t index) const {
  uint8_t bytes[4];
  GetData(bytes, 4, 4, index);
  return GetInt32LE(bytes);
}

void cPCharBuffer::SetInt32(uint32_t index, int32_t value) {
  uint8_t bytes[4];
  PutInt32LE(bytes, value);
  SetData(bytes, index, 4);
}

uint8_t* cPCharBuffer::PointerAt(uint32_t index, uint32_t length) {
  CheckRange(index, length);
  Touch();
  return FData.data() + index;
}

const uint8_t* cPCharBuffer::PointerAt(uint32_t index, uint32_t length) const {
  CheckRange(index, length);
  return FData.data() + index;
}

void cPCharBuffer::SetChanged(bool flag) {
  if (flag) ++FVersion;  // a writer through a pointer marks its change here
  bool turned_on = flag && !FChanged;
  FChanged = flag;
  if (turned_on && FOnChange) FOnChange();
}

int32_t cIndexPage::Value(uint32_t i) const {
  if (i >= Count())
    throw EIndexPageDelIdxOutOfRange(
        Text("Delete-Index out of range. Count=" + std::to_string(Count()) + " Idx=" + std::to_string(i)));
  // Values follow the 8-byte header: value 509 sits at 8 + 2036 = 2044, the page's last four
  // bytes.
  return GetInt32(8 + 4 * i);
}

void cIndexPage::SetValue(uint32_t i, int32_t value) {
  if (i >= Count())
    throw EIndexPageDelIdxOutOfRange(
        Text("Delete-Index out of range. Count=" + std::to_string(Count()) + " Idx=" + std::to_string(i)));
  SetInt32(8 + 4 * i, value);
}

bool cIndexPage::Push(int32_t value) {
  uint32_t count = Count();
  if (count >= kMaxValues) return false;
  // The count rises first because SetValue rejects an index at or above the count.
  SetCount(count + 1);
  SetValue(count, value);
  return true;
}

int32_t cIndexPage::Pop() {
  uint32_t count = Count();
  // On an empty page count - 1 wraps to 4294967295, so Value throws before the count changes.
  int32_t value = Value(count - 1);
  SetCount(count - 1);
  return value;
}
