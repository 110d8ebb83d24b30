/*
 * Implements the movable blocks as heap objects holding a zero-filled byte array and its size, and
 * `cHugePtr` as a handle, a base address, a current offset and a size over such a block or over
 * plain memory. `GetPtr` gives base plus offset; `CopyData` and `GetCopyOfData` run `CheckRange`
 * before each copy, so copies stay inside a known size. `aCreate` and `StreamCreate` allocate and
 * set `DoFree`, and the destructor frees only those blocks.
 */
#include "dataset/compress/cHugePtr.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "core/streams/TStream.h"
#include "core/text/codec.h"

THugeHandle HugeAlloc(size_t size) {
  auto* block = new (std::nothrow) THugeMemory;
  if (block == nullptr) return nullptr;
  // One byte at least, so that even an empty block has an address.
  block->data.reset(new (std::nothrow) uint8_t[std::max<size_t>(size, 1)]());
  // When the byte array cannot be had, the block object is deleted again, so a failed allocation
  // leaves nothing behind.
  if (!block->data) {
    delete block;
    return nullptr;
  }
  block->size = size;
  return block;
}

// The new array is allocated before the old one is touched, so a failure leaves the block as it
// was. Shrinking from 10 to 4 bytes copies 4; growing from 4 to 10 copies 4 and leaves 6 zero
// bytes. The handle is dereferenced, so it must be a real block.
bool HugeReAlloc(THugeHandle handle, size_t size) {
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[std::max<size_t>(size, 1)]());
  if (!data) return false;
  std::memcpy(data.get(), handle->data.get(), std::min(size, handle->size));
  handle->data = std::move(data);
  handle->size = size;
  return true;
}

void HugeFree(THugeHandle handle) { delete handle; }

namespace {

[[noreturn]] void RaiseHugePtr(const std::string& text) { throw EHugePtr(AsciiToUnicode(text)); }

}  // namespace

// Only blocks made with `DoFree` set are freed here; views leave their memory to the caller.
cHugePtr::~cHugePtr() {
  if (DoFree) HugeFree(FHnd);
}

std::unique_ptr<cHugePtr> cHugePtr::Create(THugeHandle handle) {
  auto p = std::make_unique<cHugePtr>();
  p->FHnd = handle;
  p->wPtr = handle != nullptr ? handle->data.get() : nullptr;
  return p;
}

std::unique_ptr<cHugePtr> cHugePtr::pCreate(void* address, int64_t size) {
  auto p = std::make_unique<cHugePtr>();
  p->wPtr = static_cast<uint8_t*>(address);
  p->FSize = size;
  return p;
}

std::unique_ptr<cHugePtr> cHugePtr::hCreate(const cHugePtr& other) {
  auto p = std::make_unique<cHugePtr>();
  // `DoFree` is not copied, so the view never frees the block it shares with `other`.
  p->FHnd = other.FHnd;
  p->wPtr = other.wPtr;
  p->cOfs = other.cOfs;
  p->FSize = other.FSize;
  return p;
}

std::unique_ptr<cHugePtr> cHugePtr::aCreate(int64_t size) {
  if (size < 0) RaiseHugePtr("Negative size in cHugePtr.aCreate");
  THugeHandle handle = HugeAlloc(static_cast<size_t>(size));
  if (handle == nullptr) RaiseHugePtr("Cannot allocate " + std::to_string(size) + " Bytes in cHugePtr.aCreate");
  auto p = Create(handle);
  p->FSize = size;
  p->DoFree = true;
  return p;
}

std::unique_ptr<cHugePtr> cHugePtr::StreamCreate(TStream& stream) {
  int64_t position = stream.Position();
  // A position beyond the end gives a rest of 0, which yields an empty block instead of a negative
  // size.
  int64_t rest = std::max<int64_t>(stream.Size() - position, 0);
  auto p = aCreate(rest);
  stream.ReadBuffer(p->wPtr, rest);
  stream.SetPosition(position);
  return p;
}

void cHugePtr::CheckHandle() const {
  if (FHnd == nullptr) throw EHugePtrNoHnd(u"Keine Handle alloziert in cHugePtr.CheckHandle");
}

// The size comes from `FSize`, else from the handle, else -1 (unknown), and then only the offset
// and count are checked. With offset 8, count 4 and size 10, 8 + 4 = 12 passes 10 and raises.
void cHugePtr::CheckRange(int64_t count) const {
  if (wPtr == nullptr && count > 0) RaiseHugePtr("No memory assigned in cHugePtr");
  int64_t size = FSize >= 0 ? FSize : (FHnd != nullptr ? static_cast<int64_t>(FHnd->size) : -1);
  if (count < 0 || cOfs < 0 || (size >= 0 && cOfs + count > size)) {
    RaiseHugePtr("Range out of block in cHugePtr: offset " + std::to_string(cOfs) + " count " +
                 std::to_string(count) + " size " + std::to_string(size));
  }
}

void cHugePtr::CopyData(const void* source, int64_t count) {
  CheckRange(count);
  if (count > 0) std::memmove(GetPtr(), source, static_cast<size_t>(count));
}

void cHugePtr::GetCopyOfData(void* target, int64_t count) const {
  CheckRange(count);
  if (count > 0) std::memmove(target, GetPtr(), static_cast<size_t>(count));
}

int64_t cHugePtr::Size() {
  // The handle's size is cached in `FSize`, so later calls do not ask the handle again.
  if (FSize < 0) {
    CheckHandle();
    FSize = static_cast<int64_t>(FHnd->size);
  }
  return FSize;
}

void cHugePtr::Realloc(int64_t size) {
  CheckHandle();
  if (size < 0 || !HugeReAlloc(FHnd, static_cast<size_t>(size))) {
    RaiseHugePtr("Cannot allocate " + std::to_string(size) + " Bytes in cHugePtr.Realloc");
  }
  // The bytes may have moved, so the base address is taken again; the offset is kept.
  wPtr = FHnd->data.get();
  FSize = size;
}

void cHugePtr::AddPtr(cHugePtr& other, int64_t count) {
  // With offset 6, size 8 and count 5, 6 + 5 = 11 passes 8, so the block grows to 11, the bytes
  // land at 6 and the offset becomes 11. Growing goes through `Realloc`, which needs a handle.
  if (count < 0) count = other.Size();
  if (cOfs + count > Size()) Realloc(cOfs + count);
  CopyData(other.GetZeroBasedPtr(), count);
  Increment(count);
}

void cHugePtr::Swap(THugeHandle& handle, uint8_t*& address, int64_t& size) {
  std::swap(FHnd, handle);
  std::swap(wPtr, address);
  std::swap(FSize, size);
}

void cHugePtr::Clear(bool doFree) {
  // Frees by the argument alone, whatever `DoFree` says.
  if (doFree) HugeFree(FHnd);
  FHnd = nullptr;
  wPtr = nullptr;
  cOfs = 0;
  FSize = -1;
  DoFree = false;
}
