/*
 * Handles pin and unpin through the list of the page they hold, and the pool releases each handle
 * it takes back, so a pooled handle keeps no page pinned.
 */
#include "engine/cache/cIdxCachePage.h"

#include <utility>

void cIdxCachePage::Attach(cCacheSeite* page, bool pinned) {
  // Any earlier page is released first; a null page leaves the handle empty and unpinned.
  Release();
  FPage = page;
  FList = page != nullptr ? page->List() : nullptr;
  FPinned = page != nullptr && pinned;
}

void cIdxCachePage::CopyFrom(const cIdxCachePage& other) {
  Release();
  if (other.FPage == nullptr) return;
  FPage = other.FPage;
  FList = other.FList;
  FList->Pin(FPage);
  FPinned = true;
}

void cIdxCachePage::Release() {
  if (FPage != nullptr && FPinned) FList->Unpin(FPage);
  FPage = nullptr;
  FList = nullptr;
  FPinned = false;
}

namespace {

// Made on first use, freed by cIdxCachePagePool::Free (library unload).
cIdxCachePagePool* g_pool = nullptr;

}  // namespace

cIdxCachePagePool& cIdxCachePagePool::Instance() {
  if (g_pool == nullptr) g_pool = new cIdxCachePagePool();
  return *g_pool;
}

void cIdxCachePagePool::Free() { delete std::exchange(g_pool, nullptr); }

void cIdxCachePagePool::returned(cIdxCachePage* p) {
  p->Release();
  cPool<cIdxCachePage>::returned(p);
}
