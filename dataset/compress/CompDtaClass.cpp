/*
 * Writes values into a caller's buffer after a 4-byte slot for the presence mask, and reads them
 * back. Each Set writes only when the value differs from its default and then ORs its bit into
 * FUsedDta. EndComp stores the mask last, once it is known. StartDeComp reads the mask, and each
 * Get consumes bytes only when its bit is set. Positions are not stored, so reads must come in the
 * same order and with the same types as the writes. FOut and FIn mark the mode, and Reserve and
 * Consume are the only bounds checks.
 */
#include "dataset/compress/CompDtaClass.h"

#include <cstring>
#include <string>

#include "core/base/Exception.h"
#include "core/strings/Bytes.h"
#include "core/text/codec.h"

namespace {

constexpr int32_t kMaskSize = 4;

[[noreturn]] void RaiseRange(const std::string& text) { throw ERangeError(AsciiToUnicode(text)); }

}  // namespace

void CompDtaClass::StartComp(uint8_t* buffer, int32_t size) {
  // The buffer must at least hold the mask.
  if (buffer == nullptr || size < kMaskSize) RaiseRange("CompDtaClass.StartComp: buffer below 4 bytes");
  FOut = buffer;
  FIn = nullptr;
  FSize = size;
  FBufPos = kMaskSize;
  FUsedDta = 0;
}

void CompDtaClass::EndComp(int32_t& newLength) {
  WriteLittleEndian(FOut, FUsedDta, 4);
  newLength = FBufPos;
}

uint8_t* CompDtaClass::Reserve(int32_t count) {
  // Comparing count with FSize - FBufPos avoids overflow of FBufPos + count. FOut is null while
  // unpacking, so a write then raises.
  if (FOut == nullptr || count > FSize - FBufPos) RaiseRange("CompDtaClass: packed data passes the buffer");
  uint8_t* p = FOut + FBufPos;
  FBufPos += count;
  return p;
}

const uint8_t* CompDtaClass::Consume(int32_t count) {
  if (FIn == nullptr || count > FSize - FBufPos) RaiseRange("CompDtaClass: packed data passes the buffer");
  const uint8_t* p = FIn + FBufPos;
  FBufPos += count;
  return p;
}

void CompDtaClass::SetLong(int32_t value, uint32_t bit, int32_t defaultValue) {
  if (value == defaultValue) return;
  WriteLittleEndian(Reserve(4), static_cast<uint32_t>(value), 4);
  FUsedDta |= bit;
}

void CompDtaClass::SetWord(uint16_t value, uint32_t bit, uint16_t defaultValue) {
  if (value == defaultValue) return;
  WriteLittleEndian(Reserve(2), value, 2);
  FUsedDta |= bit;
}

void CompDtaClass::SetAnsiStr(const AnsiString& text, uint32_t bit) {
  // Trailing blanks are dropped: "AB  " is stored as 02 'A' 'B'. An empty or all-blank text writes
  // nothing and leaves the bit clear, so reading it gives the empty text.
  size_t length = text.find_last_not_of(' ');
  length = length == AnsiString::npos ? 0 : length + 1;
  if (length == 0) return;
  if (length > 255) RaiseRange("CompDtaClass.SetAnsiStr: text longer than 255 bytes");
  uint8_t* p = Reserve(static_cast<int32_t>(length) + 1);
  p[0] = static_cast<uint8_t>(length);
  std::memcpy(p + 1, text.data(), length);
  FUsedDta |= bit;
}

void CompDtaClass::SetDta(const void* bytes, uint32_t bit, int32_t length) {
  // Unlike the other setters, this has no default test, and the bit is set even for length 0.
  if (length < 0) RaiseRange("CompDtaClass.SetDta: negative length");
  uint8_t* p = Reserve(length);
  if (length > 0) std::memcpy(p, bytes, static_cast<size_t>(length));
  FUsedDta |= bit;
}

void CompDtaClass::StartDeComp(const uint8_t* buffer, int32_t size) {
  FIn = buffer;
  FOut = nullptr;
  FSize = size;
  FBufPos = 0;
  // Consume(4) requires a buffer of at least 4 bytes and moves the position to 4. A null buffer
  // raises.
  FUsedDta = ReadLittleEndian(Consume(kMaskSize), 4);
}

int32_t CompDtaClass::GetLong(int32_t defaultValue, uint32_t bit) {
  if ((FUsedDta & bit) == 0) return defaultValue;
  return static_cast<int32_t>(ReadLittleEndian(Consume(4), 4));
}

uint16_t CompDtaClass::GetWord(uint16_t defaultValue, uint32_t bit) {
  if ((FUsedDta & bit) == 0) return defaultValue;
  return static_cast<uint16_t>(ReadLittleEndian(Consume(2), 2));
}

double CompDtaClass::GetDouble(double defaultValue, bool is32, double divisor, uint32_t bit) {
  if ((FUsedDta & bit) == 0) return defaultValue;
  // A 32-bit value is signed and a 16-bit value is unsigned: a stored 1500 with divisor 1000 gives
  // 1.5.
  double value = is32 ? static_cast<double>(static_cast<int32_t>(ReadLittleEndian(Consume(4), 4)))
                      : static_cast<double>(ReadLittleEndian(Consume(2), 2));
  return value / divisor;
}

AnsiString CompDtaClass::GetAnsiStr(uint32_t bit) {
  if ((FUsedDta & bit) == 0) return AnsiString();
  // Both the length byte and the bytes it counts are bounds-checked.
  int32_t length = *Consume(1);
  const uint8_t* p = Consume(length);
  return AnsiString(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
}
