// Handles on cached index pages, their process-wide pool, and an owning
// wrapper that returns a handle to the pool at the end of its scope.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/cache/cCacheList.h"
#include "engine/containers/cPool.h"

class cIdxCachePage {
 public:
  cIdxCachePage() = default;
  ~cIdxCachePage() { Release(); }
  cIdxCachePage(const cIdxCachePage&) = delete;
  cIdxCachePage& operator=(const cIdxCachePage&) = delete;

  // Takes a page that the cache pinned for this handle (pinned = true) or
  // one it did not pin (then the handle pins nothing).
  void Attach(cCacheSeite* page, bool pinned);
  // Uses the page of another handle, pinning it once more.
  void CopyFrom(const cIdxCachePage& other);
  // Unpins the page when pinned and forgets it.
  void Release();

  bool HasPage() const { return FPage != nullptr; }
  cCacheSeite* Seite() const { return FPage; }
  // The bytes for writing (counts as a change of the page) or for reading.
  uint8_t* Data() { return FPage->Buffer().Data(); }
  const uint8_t* Bytes() const { return std::as_const(*FPage).Buffer().Data(); }
  cIndexPage& Page() { return FPage->Buffer(); }
  int32_t Position() const { return FPage->Position(); }
  void MarkChanged() { FPage->Buffer().SetChanged(true); }

 private:
  cCacheSeite* FPage = nullptr;
  cCacheList* FList = nullptr;
  bool FPinned = false;
};

// The process-wide pool of page handles (no limit); putting a handle back
// releases its page first.
class cIdxCachePagePool : public cPool<cIdxCachePage> {
 public:
  static cIdxCachePagePool& Instance();
  // Frees the pool and the handles it keeps (library unload; no handle may
  // be out). The next Instance makes a fresh pool.
  static void Free();

 protected:
  void returned(cIdxCachePage* p) override;
};

// A handle taken from the pool for the life of a scope.
class ScopedCachePage {
 public:
  ScopedCachePage() : FHandle(cIdxCachePagePool::Instance().get()) {}
  ~ScopedCachePage() { cIdxCachePagePool::Instance().put(FHandle); }
  ScopedCachePage(const ScopedCachePage&) = delete;
  ScopedCachePage& operator=(const ScopedCachePage&) = delete;

  cIdxCachePage& operator*() { return *FHandle; }
  cIdxCachePage* operator->() { return FHandle; }

 private:
  cIdxCachePage* FHandle;
};
