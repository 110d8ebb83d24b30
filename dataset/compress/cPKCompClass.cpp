/*
 * Runs one implode or explode through the library's callbacks. `Run` allocates the output block
 * and resets both positions, then hands `this` to the library as the caller. `ReadInput` hands out
 * input bytes from `AktInpPos` through the input view, and `WriteOutput` appends at `AktOutPos`
 * through the output view. When `CompError` is not 0, the result getters fall back to the input.
 * The static helpers each wrap one run on a driver of their own.
 */
#include "dataset/compress/cPKCompClass.h"

#include <algorithm>
#include <cstring>

#include "platform/codec/pkware_dcl.h"

cPKCompClass::cPKCompClass(const void* input, uint32_t outputSize, uint32_t inputSize)
    : InputBuffer(cHugePtr::pCreate(const_cast<void*>(input), inputSize)),
      InputSize(inputSize),
      OutputSize(outputSize == 0 ? inputSize : outputSize) {}

cPKCompClass::~cPKCompClass() { HugeFree(hResBuf); }

int32_t cPKCompClass::DoCompress() { return Run(true); }

int32_t cPKCompClass::DoExpand() { return Run(false); }

int32_t cPKCompClass::Run(bool compress) {
  // The previous output block is freed first, so an address taken from an earlier `GetResultBuf`
  // is stale after another run.
  OutputBuffer.reset();
  HugeFree(hResBuf);
  OutBuf = nullptr;
  hResBuf = HugeAlloc(OutputSize);
  if (hResBuf == nullptr) {
    CompError = kErrNoMemory;
    return CompError;
  }
  OutBuf = hResBuf->data.get();
  OutputBuffer = cHugePtr::Create(hResBuf);
  AktInpPos = 0;
  AktOutPos = 0;
  InDecomp = !compress;
  CompError = 0;
  int32_t result = compress ? platform::dcl::Implode(ReadInput, WriteOutput, DefCompArt, this, kDictionarySize)
                            : platform::dcl::Explode(ReadInput, WriteOutput, this);
  // An error set by a callback (20 for a full output) takes precedence over the library's own
  // result.
  if (CompError == 0) CompError = result;
  return CompError;
}

uint32_t cPKCompClass::ReadInput(uint8_t* buffer, uint32_t size, void* caller) {
  auto* self = static_cast<cPKCompClass*>(caller);
  // At the end of the input this answers fewer bytes than asked, and 0 once all of it is read.
  uint32_t count = std::min(size, self->InputSize - self->AktInpPos);
  self->InputBuffer->SetNewOffset(self->AktInpPos);
  self->InputBuffer->GetCopyOfData(buffer, count);
  self->AktInpPos += count;
  return count;
}

bool cPKCompClass::WriteOutput(const uint8_t* data, uint32_t size, void* caller) {
  auto* self = static_cast<cPKCompClass*>(caller);
  // Written as a subtraction, the check cannot overflow, since `AktOutPos` never passes
  // `OutputSize`.
  if (size > self->OutputSize - self->AktOutPos) {
    // The write is dropped; stopping here spares the rest of a run whose
    // answer is already 20.
    self->CompError = kErrOutputFull;
    return false;
  }
  self->OutputBuffer->SetNewOffset(self->AktOutPos);
  self->OutputBuffer->CopyData(data, size);
  self->AktOutPos += size;
  return true;
}

const uint8_t* cPKCompClass::GetResultBuf() const {
  return CompError == 0 ? OutBuf : InputBuffer->GetZeroBasedPtr();
}

uint32_t cPKCompClass::GetResultSize() const { return CompError == 0 ? AktOutPos : InputSize; }

uint32_t cPKCompClass::SetDefCompArt(uint32_t kind) {
  uint32_t previous = DefCompArt;
  DefCompArt = kind;
  return previous;
}

// After the swap the destructor frees what the caller gave in. The view is dropped because it
// still points at the block that was handed out.
void cPKCompClass::SwapResult(THugeHandle& handle, uint8_t*& address) {
  if (CompError != 0) return;
  std::swap(hResBuf, handle);
  std::swap(OutBuf, address);
  OutputBuffer.reset();
}

bool cPKCompClass::doPKCompress(void* buffer, uint32_t length, uint32_t& newLength) {
  // The output is as large as the input, so a result longer than `length` ends with error 20 and
  // the answer false.
  cPKCompClass driver(buffer, 0, length);
  if (driver.DoCompress() != 0) return false;
  newLength = driver.GetResultSize();
  if (newLength < length) std::memcpy(buffer, driver.GetResultBuf(), newLength);
  return true;
}

bool cPKCompClass::doPKExpand(const void* packed, void* target, uint32_t& unpackedLength, uint32_t packedLength) {
  // One byte more than expected, so that a longer result is seen as such.
  uint32_t room = unpackedLength == UINT32_MAX ? unpackedLength : unpackedLength + 1;
  cPKCompClass driver(packed, room, packedLength);
  if (driver.DoExpand() == 0 && driver.GetResultSize() <= unpackedLength) {
    unpackedLength = driver.GetResultSize();
    if (unpackedLength > 0) std::memcpy(target, driver.GetResultBuf(), unpackedLength);
    return true;
  }
  unpackedLength = driver.GetResultSize();
  return false;
}
