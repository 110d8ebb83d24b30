/*
 * Passes the task cache's work on to its page list and record cache: fetched or new pages come
 * back pinned in the caller's handle, and an identity's pages and records are dropped together.
 */
#include "engine/cache/cIdxCache.h"

cIdxCache::cIdxCache(int32_t task, cCacheBudget& budget)
    : FTask(task),
      FList(std::make_unique<cCacheList>(budget, cCacheList::kDefaultMaxPages)),
      FRecords(std::make_unique<cRecordCache>(&budget)) {}

cIdxCache::~cIdxCache() {
  // Flushing runs while the list and identities still exist; then the list goes before the
  // identities its pages belong to.
  Flush();
  FRecords.reset();
  FList.reset();
  FIdentities.reset();
}

void cIdxCache::DropIdentity(cKeyIdentity* identity) {
  FList->DropIdentity(identity);
  FRecords->DropIdentity(identity);
}

void cIdxCache::DropIdentityIfLastOpening(cKeyIdentity* identity) {
  if (identity->OpenCount() <= 1) DropIdentity(identity);
}

bool cIdxCache::GetPage(cKeyIdentity* identity, uint8_t kind, int32_t position, cIdxCachePage& handle) {
  cCacheSeite* page = FList->GetPage(identity, kind, position);
  handle.Attach(page, true);
  return page != nullptr;
}

bool cIdxCache::NewPage(cKeyIdentity* identity, uint8_t kind, int32_t position, bool read, cIdxCachePage& handle) {
  cCacheSeite* page = FList->NewPage(identity, kind, position, read);
  handle.Attach(page, true);
  return page != nullptr;
}

void cIdxCache::DeletePage(cIdxCachePage& handle) {
  cCacheSeite* page = handle.Seite();
  // The handle lets go of its pin first, so it no longer pins the page the list deletes.
  handle.Release();
  if (page != nullptr) FList->DeletePage(page);
}

bool cIdxCache::Flush() {
  bool ok = FList->FlushAll();
  if (FIdentities && !FIdentities->FlushHeaders()) ok = false;
  return ok;
}
