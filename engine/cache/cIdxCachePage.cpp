#include "engine/cache/cIdxCachePage.h"

void cIdxCachePage::Attach(cCacheSeite* page, bool pinned) {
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

cIdxCachePagePool& cIdxCachePagePool::Instance() {
  static cIdxCachePagePool* pool = new cIdxCachePagePool();
  return *pool;
}

void cIdxCachePagePool::returned(cIdxCachePage* p) {
  p->Release();
  cPool<cIdxCachePage>::returned(p);
}
