// The key identity of a physical index file, as the page cache and the
// transaction data see it.
//
// Every cached index page belongs to one key identity (the index file object
// of the task that names that physical file). The identity orders its pages
// in a cache, loads and stores them, learns when one of them turns dirty, and
// counts the pages that exist for it. The index file layer implements it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/text/text.h"

class cCacheSeite;

class cKeyIdentity {
 public:
  static constexpr int32_t kPageBytes = 2048;

  cKeyIdentity() : FCacheOrder(NextOrder()) {}
  virtual ~cKeyIdentity() = default;
  cKeyIdentity(const cKeyIdentity&) = delete;
  cKeyIdentity& operator=(const cKeyIdentity&) = delete;

  // Orders the pages of different identities in a cache; unique and stable.
  uint64_t CacheOrder() const { return FCacheOrder; }

  // The file's name, for reports.
  virtual AnsiString IdentityFileName() const = 0;
  // Reads the 2048 bytes of the page at `position` (through the bulk-read
  // cache of the identity when it has one). False when the read failed; the
  // task's work error says why.
  virtual bool LoadPage(int32_t position, uint8_t* page) = 0;
  // Writes the 2048 bytes of a page back to the index file.
  virtual bool StorePage(int32_t position, const uint8_t* page) = 0;
  // Writes `count` pages that lie next to each other in the file, from
  // `position` on (page i in the 2048 bytes at bytes + 2048 * i), in one
  // write where the identity can; the cache writes back through this. The
  // default writes them one by one.
  virtual bool StorePages(int32_t position, const uint8_t* bytes, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
      if (!StorePage(position + i * kPageBytes, bytes + static_cast<size_t>(i) * kPageBytes)) return false;
    return true;
  }
  // Called before changed pages of the identity are written back (all that
  // one write-back will write, at once): the identity keeps what they
  // overwrite first (its rollback journal). False when it cannot: then none
  // of them is written.
  virtual bool CoverPages(const std::vector<cCacheSeite*>& /*pages*/) { return true; }
  // A cached page of the identity turned dirty: the identity is modified.
  virtual void PageModified() = 0;
  // A cached page of the identity came into being (true) or went (false).
  virtual void PageRegistered(bool exists) = 0;
  // How many open files use the identity.
  virtual int32_t OpenCount() const = 0;
  // An aborted transaction: forget pending header changes.
  virtual void DiscardPendingHeaderChanges() = 0;

 private:
  static uint64_t NextOrder() {
    static std::atomic<uint64_t> next{1};
    return next++;
  }
  uint64_t FCacheOrder;
};
