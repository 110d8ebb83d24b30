/*
 * Gives range-checked, typed, little-endian access to a block of bytes, which is either allocated
 * and owned or borrowed from the caller, and FFreeMem tells which. Every write, typed or text,
 * ends in SetData. SetData skips bytes equal to the stored ones unless FSetAlways is on, and
 * otherwise calls SetModified(true). SetModified calls DoModify only when the flag goes from false
 * to true, so a listener hears once until someone sets the flag back to false. Texts are converted
 * with AnsiToUnicode and UnicodeToAnsi, and numbers with ReadLittleEndian and WriteLittleEndian.
 */
#include "dataset/buffers/cPByteBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "core/strings/Bytes.h"
#include "core/text/codec.h"

namespace {

String Number(int64_t n) { return AsciiToUnicode(std::to_string(n)); }

// Needed and Actual are 64-bit so that callers can pass Len + 1 without overflow.
[[noreturn]] void RaiseParamToShort(const char* Op, int64_t Needed, int64_t Actual) {
  throw EPByteBufferParamToShort(u"Parameter to short in " + AsciiToUnicode(Op) + u". Needed " + Number(Needed) +
                                 u" Actual " + Number(Actual));
}

}  // namespace

cPByteBuffer::cPByteBuffer(void* Buffer, int32_t BufLen) { Assign(Buffer, BufLen); }

cPByteBuffer::cPByteBuffer(int32_t BufLen) {
  // A request for 0 bytes still allocates one byte, so new[] gives a real block, and the () zeroes
  // it. A negative BufLen skips allocation and is reported as an allocation failure.
  uint8_t* memory = BufLen >= 0 ? new (std::nothrow) uint8_t[std::max(BufLen, 1)]() : nullptr;
  if (memory == nullptr) throw EPByteBufferAllocate(u"Cannot allocate " + Number(BufLen) + u" Bytes");
  FBuffer = memory;
  // FBufLen is the requested length, so it is 0 for a zero request even though one byte is held.
  FBufLen = BufLen;
  FFreeMem = true;
}

cPByteBuffer::~cPByteBuffer() { FreeOwnedMemory(); }

// Afterwards the buffer is empty and not owned, so a second call or the destructor does nothing.
void cPByteBuffer::FreeOwnedMemory() {
  if (FFreeMem) delete[] FBuffer;
  FBuffer = nullptr;
  FBufLen = 0;
  FFreeMem = false;
}

void cPByteBuffer::Assign(void* Buffer, int32_t BufLen) {
  // Null memory with length 0 is an empty wrapper. Both checks come before FreeOwnedMemory, so a
  // failed Assign keeps the old memory.
  if (Buffer == nullptr && BufLen != 0) CheckParam(Buffer);
  if (BufLen < 0) throw EPByteBufferLenToLong(u"Len out of range " + Number(BufLen));
  FreeOwnedMemory();
  FBuffer = static_cast<uint8_t*>(Buffer);
  // FreeOwnedMemory left FFreeMem false, so wrapped memory is never deleted here.
  FBufLen = BufLen;
}

void cPByteBuffer::SetModified(bool Value) {
  // Setting the same value does nothing, and setting false never fires the event.
  if (FModified == Value) return;
  FModified = Value;
  if (Value) DoModify();
}

void cPByteBuffer::DoModify() {
  if (FOnModify) FOnModify(this);
}

void cPByteBuffer::CheckParam(const void* Param) {
  if (Param == nullptr) throw EPByteBufferParamIsNil(u"Parameter is nil");
}

void cPByteBuffer::CheckRange(int32_t Pos, int32_t Len) const {
  // Pos must lie inside the buffer even when Len is 0, so an empty buffer rejects every position.
  // With BufLen 10, Pos 8 and Len 4, end is 12 and the message is "Len out of range 12". end is
  // 64-bit so that Pos + Len cannot overflow.
  if (Pos < 0 || Pos >= FBufLen) throw EPByteBufferIndexOutOfRange(u"Index out of range " + Number(Pos));
  int64_t end = static_cast<int64_t>(Pos) + Len;
  if (Len < 0 || end > FBufLen) throw EPByteBufferLenToLong(u"Len out of range " + Number(end));
}

void cPByteBuffer::Clear(uint8_t Value) {
  // Unlike SetData, this marks the buffer modified even when the bytes already held Value.
  if (FBufLen > 0) std::memset(FBuffer, Value, static_cast<size_t>(FBufLen));
  SetModified(true);
}

void cPByteBuffer::FillWithAnsiChar(uint8_t Value) { Clear(Value); }

void cPByteBuffer::ClearAndFillWithAnsiChar(uint8_t Value) {
  if (FBufLen > 0) std::memset(FBuffer, Value, static_cast<size_t>(FBufLen));
  // Writing FModified directly bypasses SetModified, so no event fires and a pending modified flag
  // is cleared.
  FModified = false;
}

void cPByteBuffer::GetData(void* Target, int32_t TargetSize, int32_t Len, int32_t Pos) const {
  CheckParam(Target);
  CheckRange(Pos, Len);
  if (TargetSize < Len) RaiseParamToShort("GetData", Len, TargetSize);
  std::memcpy(Target, FBuffer + Pos, static_cast<size_t>(Len));
}

void cPByteBuffer::SetData(const void* Source, int32_t Pos, int32_t Len) {
  CheckParam(Source);
  CheckRange(Pos, Len);
  if (!FSetAlways && std::memcmp(FBuffer + Pos, Source, static_cast<size_t>(Len)) == 0) return;
  // memmove is used because the source may lie in this same buffer, for example through MoveTo
  // with Other as this.
  std::memmove(FBuffer + Pos, Source, static_cast<size_t>(Len));
  SetModified(true);
}

void cPByteBuffer::SetBuffer(const cPByteBuffer* Other, int32_t Pos) {
  CheckParam(Other);
  // Other's whole length must fit at Pos in this buffer. An empty Other gives Len 0, but Pos is
  // still checked.
  SetData(Other->FBuffer, Pos, Other->FBufLen);
}

void cPByteBuffer::SetBuffer(const cPByteBuffer* Other, int32_t Pos, int32_t Len) {
  CheckParam(Other);
  // This checks that Len fits in Other, and it throws when Other is empty.
  Other->CheckRange(0, Len);
  SetData(Other->FBuffer, Pos, Len);
}

void cPByteBuffer::GetPByte(void* Target, int32_t TargetSize, int32_t Len, int32_t Pos) const {
  CheckParam(Target);
  CheckRange(Pos, Len);
  // The zero byte needs one more place: Len 4 needs a TargetSize of 5, and the message says
  // "Needed 5".
  if (TargetSize <= Len) RaiseParamToShort("GetPByte", static_cast<int64_t>(Len) + 1, TargetSize);
  std::memcpy(Target, FBuffer + Pos, static_cast<size_t>(Len));
  static_cast<uint8_t*>(Target)[Len] = 0;
}

// The four bytes are read as signed: FF FF FF FF gives -1.
int32_t cPByteBuffer::GetAsLong(int32_t Pos) const { return static_cast<int32_t>(GetAsDWORD(Pos)); }

uint32_t cPByteBuffer::GetAsDWORD(int32_t Pos) const { return ReadLittleEndian(GetBuffer(Pos, 4), 4); }

// GetAsBool tests 4 bytes, while GetAsBoolean tests 1 byte.
bool cPByteBuffer::GetAsBool(int32_t Pos) const { return GetAsDWORD(Pos) != 0; }

uint16_t cPByteBuffer::GetAsWORD(int32_t Pos) const { return static_cast<uint16_t>(ReadLittleEndian(GetBuffer(Pos, 2), 2)); }

int16_t cPByteBuffer::GetAsSmallInt(int32_t Pos) const { return static_cast<int16_t>(GetAsWORD(Pos)); }

char cPByteBuffer::GetAsAnsiChar(int32_t Pos) const { return static_cast<char>(*GetBuffer(Pos, 1)); }

bool cPByteBuffer::GetAsBoolean(int32_t Pos) const { return *GetBuffer(Pos, 1) != 0; }

void cPByteBuffer::SetAsLong(int32_t Pos, int32_t Value) { SetAsDWORD(Pos, static_cast<uint32_t>(Value)); }

void cPByteBuffer::SetAsDWORD(int32_t Pos, uint32_t Value) {
  uint8_t bytes[4];
  WriteLittleEndian(bytes, Value, 4);
  SetData(bytes, Pos, 4);
}

void cPByteBuffer::SetAsBool(int32_t Pos, bool Value) { SetAsDWORD(Pos, Value ? 1 : 0); }

void cPByteBuffer::SetAsWORD(int32_t Pos, uint16_t Value) {
  uint8_t bytes[2];
  WriteLittleEndian(bytes, Value, 2);
  SetData(bytes, Pos, 2);
}

void cPByteBuffer::SetAsSmallInt(int32_t Pos, int16_t Value) { SetAsWORD(Pos, static_cast<uint16_t>(Value)); }

void cPByteBuffer::SetAsAnsiChar(int32_t Pos, char Value) { SetData(&Value, Pos, 1); }

void cPByteBuffer::SetAsBoolean(int32_t Pos, bool Value) {
  uint8_t byte = Value ? 1 : 0;
  SetData(&byte, Pos, 1);
}

String cPByteBuffer::GetAnsiString(int32_t Pos, int32_t Len) const {
  const uint8_t* p = GetBuffer(Pos, Len);
  // All Len bytes are converted, zero bytes included.
  return AnsiToUnicode(AnsiStringView(reinterpret_cast<const char*>(p), static_cast<size_t>(Len)));
}

void cPByteBuffer::SetAnsiString(const String& Text, int32_t Pos) {
  // An empty text returns before SetData, so there is no range check and no modified flag.
  // Otherwise the 8-bit length must fit from Pos.
  if (Text.empty()) return;
  AnsiString bytes = UnicodeToAnsi(Text);
  SetData(bytes.data(), Pos, static_cast<int32_t>(bytes.size()));
}

uint8_t* cPByteBuffer::GetBuffer(int32_t Pos, int32_t Len) const {
  CheckRange(Pos, Len);
  return FBuffer + Pos;
}

void cPByteBuffer::GetPAnsiChar(char16_t* Target, int32_t TargetSize, int32_t Len, int32_t Pos) const {
  CheckParam(Target);
  const uint8_t* p = GetBuffer(Pos, Len);
  if (TargetSize <= Len) RaiseParamToShort("GetPAnsiChar", static_cast<int64_t>(Len) + 1, TargetSize);
  String text = AnsiToUnicode(AnsiStringView(reinterpret_cast<const char*>(p), static_cast<size_t>(Len)));
  // The converted text is cut to TargetSize - 1 characters so the terminating zero always fits.
  size_t count = std::min(text.size(), static_cast<size_t>(TargetSize - 1));
  std::copy_n(text.data(), count, Target);
  Target[count] = 0;
}

void cPByteBuffer::SetPAnsiChar(const char16_t* Text, int32_t Pos, int32_t Len) {
  CheckParam(Text);
  CheckRange(Pos, Len);
  // The text is converted up to its zero, then cut or padded: "AB" with Len 4 becomes 'A', 'B', 0,
  // 0.
  AnsiString bytes = UnicodeToAnsi(StringView(Text));
  bytes.resize(static_cast<size_t>(Len), '\0');
  SetData(bytes.data(), Pos, Len);
}

void cPByteBuffer::MoveTo(int32_t SourcePos, int32_t Len, int32_t TargetPos, cPByteBuffer* Other) const {
  CheckParam(Other);
  // The source range is checked in this buffer. The target range is checked in Other by its
  // SetData, which also marks Other modified.
  const uint8_t* source = GetBuffer(SourcePos, Len);
  Other->SetData(source, TargetPos, Len);
}

bool cPByteBuffer::BuffersEquals(const void* Bytes, int32_t Pos, int32_t Len) const {
  CheckParam(Bytes);
  // A length of 0 returns true before any check, so Pos is not validated.
  if (Len == 0) return true;
  return std::memcmp(GetBuffer(Pos, Len), Bytes, static_cast<size_t>(Len)) == 0;
}

bool cPByteBuffer::BuffersEquals(const cPByteBuffer* Other, int32_t Pos, int32_t Len) const {
  CheckParam(Other);
  if (Len == 0) return true;
  // The same Pos is checked in each buffer.
  return std::memcmp(GetBuffer(Pos, Len), Other->GetBuffer(Pos, Len), static_cast<size_t>(Len)) == 0;
}

bool cPByteBuffer::BuffersEquals(int32_t SourcePos, const cPByteBuffer* Other, int32_t Len, int32_t Pos) const {
  CheckParam(Other);
  if (Len == 0) return true;
  return std::memcmp(GetBuffer(SourcePos, Len), Other->GetBuffer(Pos, Len), static_cast<size_t>(Len)) == 0;
}

bool cPByteBuffer::BuffersEquals(const cPByteBuffer* Other) const {
  CheckParam(Other);
  // An empty buffer equals any Other. Otherwise an Other shorter than this buffer throws instead
  // of comparing.
  if (FBufLen == 0) return true;
  return std::memcmp(GetBuffer(0, FBufLen), Other->GetBuffer(0, FBufLen), static_cast<size_t>(FBufLen)) == 0;
}
