// Memory blocks of the compression driver: a movable block reached through a
// handle (our stand-in for the system's movable global memory) and
// `cHugePtr`, an address with a current position over such a block or over
// any caller's memory.
//
// Ownership: only `aCreate` and `StreamCreate` allocate, and only their
// blocks are freed when the `cHugePtr` ends. `Create` (a handle), `pCreate`
// (an address) and `hCreate` (another `cHugePtr`) are views: the memory
// stays the caller's and must outlive the view.
//
// Writes and reads at the current position are checked against the block's
// size whenever that size is known, so a wrong length raises instead of
// touching memory outside the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/base/Exception.h"

class TStream;

// A movable block: its bytes and size. Resizing may move the bytes, so an
// address taken before `HugeReAlloc` is stale afterwards.
struct THugeMemory {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};
using THugeHandle = THugeMemory*;

// Allocates a zero-filled block; nullptr when the memory cannot be had.
THugeHandle HugeAlloc(size_t size);
// Resizes the block, keeping its first min(old, new) bytes (new bytes are
// zero); false (block unchanged) when the memory cannot be had.
bool HugeReAlloc(THugeHandle handle, size_t size);
// Frees the block (nullptr does nothing).
void HugeFree(THugeHandle handle);

class EHugePtr : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "EHugePtr"; }
};

// An operation that needs a handle on a block without one:
// "Keine Handle alloziert in cHugePtr.CheckHandle".
class EHugePtrNoHnd : public EHugePtr {
 public:
  using EHugePtr::EHugePtr;
  const char* ClassName() const override { return "EHugePtrNoHnd"; }
};

class cHugePtr {
 public:
  // An unassigned pointer (no memory).
  cHugePtr() = default;
  ~cHugePtr();
  cHugePtr(const cHugePtr&) = delete;
  cHugePtr& operator=(const cHugePtr&) = delete;

  // A view of the block behind a handle (not owned; size asked of the block).
  static std::unique_ptr<cHugePtr> Create(THugeHandle handle);
  // A view of an address. The size is -1 (unknown) unless given; a view
  // without handle and size cannot answer `Size`.
  static std::unique_ptr<cHugePtr> pCreate(void* address, int64_t size = -1);
  // A view sharing another block's handle, address, size and position.
  static std::unique_ptr<cHugePtr> hCreate(const cHugePtr& other);
  // A new zero-filled block of the size (owned). EHugePtr when the memory
  // cannot be had.
  static std::unique_ptr<cHugePtr> aCreate(int64_t size);
  // A new block (owned) holding the rest of the stream from its position;
  // the stream's position is left as it was.
  static std::unique_ptr<cHugePtr> StreamCreate(TStream& stream);

  // The address plus the current offset.
  uint8_t* GetPtr() const { return wPtr + cOfs; }
  // The address of the block's first byte.
  uint8_t* GetZeroBasedPtr() const { return wPtr; }
  int64_t Offset() const { return cOfs; }
  void SetNewOffset(int64_t offset) { cOfs = offset; }
  void Increment(int64_t count) { cOfs += count; }

  // Copies count bytes from source to the current position / from the
  // current position to target. EHugePtr when the range passes the known
  // size or starts before the block.
  void CopyData(const void* source, int64_t count);
  void GetCopyOfData(void* target, int64_t count) const;

  // The block's size: the given or known one, else asked of the handle once.
  // EHugePtrNoHnd when neither is there.
  int64_t Size();
  // Resizes the block behind the handle (its address may change).
  // EHugePtrNoHnd without handle, EHugePtr when the memory cannot be had.
  void Realloc(int64_t size);
  // Appends count bytes of the other block (all of its size for -1), from
  // its first byte, at the current position and moves past them; grows this
  // block (Realloc) when they do not fit.
  void AddPtr(cHugePtr& other, int64_t count = -1);
  // Exchanges address, handle and size with the caller's. Whether this
  // block frees its memory at its end does not change.
  void Swap(THugeHandle& handle, uint8_t*& address, int64_t& size);
  // Lets go of the memory (freeing the block behind the handle when
  // doFree) and becomes unassigned.
  void Clear(bool doFree);
  bool IsAssigned() const { return wPtr != nullptr; }
  bool OwnsMemory() const { return DoFree; }
  THugeHandle Handle() const { return FHnd; }

 private:
  void CheckHandle() const;
  void CheckRange(int64_t count) const;

  THugeHandle FHnd = nullptr;  // the block's handle, or none
  uint8_t* wPtr = nullptr;     // the block's first byte
  int64_t cOfs = 0;            // current position
  int64_t FSize = -1;          // size; -1: ask the handle
  bool DoFree = false;         // this object frees the block at its end
};
