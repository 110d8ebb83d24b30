// The index page cache of one task: its page list, its key identities and a
// back reference to the task.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/cache/cCacheList.h"
#include "engine/cache/cIdxCachePage.h"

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
  explicit cIdxCache(int32_t task);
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
  void DropIdentity(cKeyIdentity* identity) { FList->DropIdentity(identity); }
  void DropIdentityIfLastOpening(cKeyIdentity* identity) { FList->DropIdentityIfLastOpening(identity); }
  bool SetBoost(bool on) { return FList->SetBoost(on); }

  cCacheList& List() { return *FList; }
  // The task's key identities (set by the index file layer).
  cIdxCacheIdentities* Identities() const { return FIdentities.get(); }
  void SetIdentities(std::unique_ptr<cIdxCacheIdentities> identities) { FIdentities = std::move(identities); }

 private:
  int32_t FTask;
  std::unique_ptr<cIdxCacheIdentities> FIdentities;
  std::unique_ptr<cCacheList> FList;
};
