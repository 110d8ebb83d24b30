// The caches of one task: its index page list, its record cache, its key
// identities and a back reference to the task. The page list keeps pages
// beyond its maximum, and the record cache its records, within the
// process's budget (engine/cache/cCacheBudget.h); a file's pages and records
// go together (DropIdentity) whenever its transactions find that another
// process or task changed it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/cache/cCacheList.h"
#include "engine/cache/cIdxCachePage.h"
#include "engine/cache/cRecordCache.h"

// What the cache needs from the task's list of key identities (the index
// file layer owns the list; the cache keeps it so that it lives as long as
// the task's pages, and is freed after them).
class cIdxCacheIdentities {
 public:
  virtual ~cIdxCacheIdentities() = default;
  // Writes the pending header data of every identity.
  virtual bool FlushHeaders() = 0;
};

class cIdxCache {
 public:
  // budget: where pages beyond the maximum and records are kept; it must
  // outlive the cache.
  explicit cIdxCache(int32_t task, cCacheBudget& budget = cCacheBudget::Process());
  // Flushes, then frees the pages before the identities.
  ~cIdxCache();
  cIdxCache(const cIdxCache&) = delete;
  cIdxCache& operator=(const cIdxCache&) = delete;

  int32_t Task() const { return FTask; }
  void SetMaxPages(int32_t n) { FList->SetMaxPages(n); }
  int32_t MaxPages() const { return FList->MaxPages(); }

  // The page into the handle, pinned; false when it could not be read.
  bool GetPage(cKeyIdentity* identity, uint8_t kind, int32_t position, cIdxCachePage& handle);
  bool NewPage(cKeyIdentity* identity, uint8_t kind, int32_t position, bool read, cIdxCachePage& handle);
  // Frees the page of the handle (written back when changed).
  void DeletePage(cIdxCachePage& handle);
  // All changed pages of the task, then the identities' pending header data.
  bool Flush();
  // The identity's pages (unwritten) and records go.
  void DropIdentity(cKeyIdentity* identity);
  void DropIdentityIfLastOpening(cKeyIdentity* identity);
  bool SetBoost(bool on) { return FList->SetBoost(on); }

  cCacheList& List() { return *FList; }
  cRecordCache& Records() { return *FRecords; }
  // The task's key identities (set by the index file layer).
  cIdxCacheIdentities* Identities() const { return FIdentities.get(); }
  void SetIdentities(std::unique_ptr<cIdxCacheIdentities> identities) { FIdentities = std::move(identities); }

 private:
  int32_t FTask;
  std::unique_ptr<cIdxCacheIdentities> FIdentities;
  std::unique_ptr<cCacheList> FList;
  std::unique_ptr<cRecordCache> FRecords;
};
