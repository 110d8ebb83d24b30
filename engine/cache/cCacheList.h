// The per-task cache of index pages.
//
// Every B-tree page, duplicate page and list page of an index file is read
// and written through the task's cache. A page is pinned while a page handle
// (cIdxCachePage) uses it and is never dropped while pinned. The cache keeps
// one least-recently-used order (a list: a page found or added moves to its
// end).
//
// Every cache keeps within a budget (engine/cache/cCacheBudget.h): a task's
// cache the process's, a test's its own. It keeps 0.9 times its maximum of
// pages (rounded half to even: maximum 15 keeps 14) as its own, and every
// page it read beyond that for as long as the budget's caches hold less than
// the budget; when they hold more, it gives back its least recently used
// clean pages, down to 0.9 times its maximum at most. Changed pages used
// before the newest 0.9 times the maximum are written back once the cache
// holds more than 1.5 times its maximum, so that they can go too.
//
// Changed pages are written back on flush, trim, delete and destruction
// (pages next to each other in the file in one write), and all at once when
// more than 120 are dirty - except while a write transaction holds them back
// (HoldWriteBack). Setting bytes that are already equal leaves a page clean.
// A new maximum trims the cache to it. Boost mode (bulk reading) suspends
// trimming; leaving it trims back to the page count at its start. A chain
// walk (BeginWalk/EndWalk: an operation over a long duplicate chain)
// suspends trimming too, and keeps the duplicate pages it used for the next
// walks: kept pages stand outside the maximum and the budget, never more of
// them than the largest walk used. They go like any page when their file's
// pages are dropped (another process changed the file) or deleted. A page
// never stays cached longer than its file is known unchanged: the
// transactions drop a file's pages when another process or task changed it
// (engine/index/IdxTransaction.cpp).
//
// Pages are found by key identity (engine/cache/cKeyIdentity.h) and byte
// position, in a hash table; what needs an order (the write-back of runs)
// sorts the few pages it needs. Used by one task, on one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/text/text.h"
#include "engine/cache/PositionKey.h"
#include "engine/cache/cCacheBudget.h"
#include "engine/cache/cCacheSeite.h"
#include "engine/cache/cKeyIdentity.h"
#include "engine/cache/cPCharBuffer.h"
#include "engine/cache/cUsedEleList.h"

class cCacheList : public cCacheHolder {
 public:
  static constexpr int32_t kDefaultMaxPages = 15;
  static constexpr int32_t kMaxDirtyPages = 120;
  // The most pages written back in one write.
  static constexpr size_t kMaxRunPages = 32;
  // The memory of one cached page (its object, its bytes, its map node);
  // a changed page holds a copy of the file's bytes besides until it is
  // written back.
  static constexpr int64_t kPageMemory = static_cast<int64_t>(sizeof(cCacheSeite)) + cIndexPage::kSize + 64;

  // Joins the budget, which must outlive the cache.
  explicit cCacheList(cCacheBudget& budget, int32_t max_pages = kDefaultMaxPages);
  // Leaves the budget, writes changed pages back and frees every page.
  ~cCacheList() override;
  cCacheList(const cCacheList&) = delete;
  cCacheList& operator=(const cCacheList&) = delete;

  // The cached page, or a new one read from the file; pinned once more.
  // nullptr when the page could not be read (the work error tells why).
  cCacheSeite* GetPage(cKeyIdentity* identity, uint8_t kind, int32_t position);
  // A new page, read from the file only when `read` is set. A page already
  // cached is reported ("NewPage already in Cache") and used. Pinned once more.
  cCacheSeite* NewPage(cKeyIdentity* identity, uint8_t kind, int32_t position, bool read);
  // Pins a cached page once more, or unpins it.
  void Pin(cCacheSeite* page) { ++page->FPinCount; }
  void Unpin(cCacheSeite* page);
  // Writes back (when changed) and frees a page; one that is not in the list
  // is reported ("Page for delete not found").
  void DeletePage(cCacheSeite* page);
  // Removes every page of the identity without writing it back (pinned
  // pages stay and are reported). The second form only while at most one
  // opening of the identity remains.
  void DropIdentity(cKeyIdentity* identity);
  void DropIdentityIfLastOpening(cKeyIdentity* identity);
  // Removes, without writing them back, the identity's pages that hold any
  // of the bytes [position, position + length) of its file (length below 0:
  // to the end); pinned pages stay and are reported.
  void DropRange(cKeyIdentity* identity, int32_t position, int32_t length);
  // n below 0 counts as 0; a new maximum trims the list to it.
  void SetMaxPages(int32_t n);
  // cCacheHolder: the pages beyond 0.9 times the maximum that trimming
  // could drop; giving back drops the least recently used clean ones that
  // no handle pins (none inside boost mode or a chain walk).
  int64_t HeldBytes() const override;
  int64_t GiveBack(int64_t bytes) override;
  int32_t MaxPages() const { return FMaxPages; }
  // Writes every changed page back (pages stay). False when a write failed.
  bool FlushAll();
  // Answers the previous flag.
  bool SetBoost(bool on);
  bool Boost() const { return FBoost; }
  // While held (a write transaction runs), changed pages stay in the cache
  // until FlushAll: neither trimming nor the count of changed pages writes
  // them back, so that nothing of an unfinished change reaches the file.
  // Counted: every hold is let go once.
  void HoldWriteBack(bool on) { FHoldWriteBack += on ? 1 : -1; }
  bool HoldsWriteBack() const { return FHoldWriteBack > 0; }
  // A walk over a long duplicate chain, whose pages the next walks (the next
  // deletes in the chain) mostly need again: while it lasts nothing is
  // trimmed; at its end the duplicate pages it used are kept, and pages
  // earlier walks kept are let go, least recently used first, while more
  // pages are kept than the largest walk used; then the budget takes back
  // what it has no room for (not inside boost).
  // Kept pages are not counted against the maximum: the most the cache
  // keeps is what its largest walk held while it ran. Walks do not nest.
  void BeginWalk();
  void EndWalk();
  int32_t KeptPages() const { return FKeptPages; }

  // The changed pages of an identity, in position order (into `pages`).
  void ChangedPagesOf(const cKeyIdentity* identity, std::vector<cCacheSeite*>* pages);

  int32_t Count() const { return static_cast<int32_t>(FPages.size()); }
  int32_t DirtyPages() const { return FDirtyPages; }
  bool Contains(const cKeyIdentity* identity, int32_t position) const;
  // The kind of a cached page (kPageIndex when it is not cached).
  uint8_t KindOf(const cKeyIdentity* identity, int32_t position) const;
  // Reports a page: "File\t" + file + "\r\nSeek\t" + position + "\r\nArt\t" + kind name.
  void ReportPage(const cCacheSeite& page, const AnsiString& message) const;

 private:
  using Key = PositionKey;
  friend class cCacheSeite;

  cCacheSeite* Find(cKeyIdentity* identity, uint8_t kind, int32_t position);
  cCacheSeite* Add(cKeyIdentity* identity, uint8_t kind, int32_t position);
  void Stamp(cCacheSeite* page);
  // Trims to n pages (see above); `clean_only` keeps every changed page.
  // Answers the pages dropped.
  int32_t TrimTo(int32_t n, bool clean_only = false);
  // After a page was added: the write-back of older changed pages and the
  // budget's balance (see above).
  void TrimAfterAdd();
  // Writes back the changed pages (unpinned, not kept by walks) used before
  // the `newest` most recently used pages; they stay cached.
  void WriteBackOlderChanged(int32_t newest);
  // Writes the changed pages back, each identity's after it covered them all.
  bool WriteBackChanged();
  // The same for the changed ones of these pages.
  bool WriteBackPages(std::vector<cCacheSeite*> pages);
  // Writes the changed pages of one identity (in position order, covered by
  // its journal): pages that lie next to each other in one write each.
  bool WriteBackRuns(const std::vector<cCacheSeite*>& group);
  bool WriteBackRun(cCacheSeite* const* run, size_t count);
  // Whether a comes before b in the cache's order (identity, position).
  static bool InCacheOrder(const cCacheSeite* a, const cCacheSeite* b);
  // The changed pages now, in the cache's order.
  const std::vector<cCacheSeite*>& SortedChanged();
  // Notes that the page's bytes are what the file holds now.
  static void KeepDiskImage(cCacheSeite* page) { page->SetDiskImageToBuffer(); }
  void Remove(cCacheSeite* page);
  void PageChanged(cCacheSeite* page);
  void DecDirtyPages();
  std::vector<cCacheSeite*> AllPages() const;
  // The pages that trimming may drop: those no walk keeps.
  int32_t Trimmable() const { return Count() - FKeptPages; }

  using PageMap = std::unordered_map<Key, std::unique_ptr<cCacheSeite>, PositionKeyHash>;
  // The use order: a page found or added becomes the newest.
  void Append(cCacheSeite* page);
  void Unlink(cCacheSeite* page);

  PageMap FPages;
  // Pages gone from the list, with their map nodes, for the next pages to
  // come: a page enters and leaves the cache at most calls, and a new page
  // and node took two heap blocks of some 4 KiB each time.
  std::vector<PageMap::node_type> FSpares;
  static constexpr size_t kMaxSpares = 32;
  // Every page in use order, least recently used first (the cache's one
  // use order: a page found or added moves to the end).
  cCacheSeite* FOldest = nullptr;
  cCacheSeite* FNewest = nullptr;
  std::vector<cCacheSeite*> FGoing;  // the pages a trim drops (its memory kept)
  int32_t FMaxPages;
  cCacheBudget& FBudget;
  int32_t FDirtyPages = 0;
  cCacheSeite* FLastFound = nullptr;
  bool FBoost = false;
  int32_t FBoostStartCount = 0;
  bool FWritingBack = false;
  int32_t FHoldWriteBack = 0;
  uint64_t FWalk = 0;  // the number of the current or last chain walk
  bool FWalking = false;
  int32_t FKeptPages = 0;
  int32_t FWalkPeak = 0;  // the most duplicate pages a walk used
  // The pages the current walk used, and the pages walks keep (so that the
  // end of a walk looks at these and not at every page).
  std::vector<cCacheSeite*> FWalkPages;
  std::vector<cCacheSeite*> FKeptList;
  // The pages that turned changed since they were last written back (some
  // may be clean or gone by now: pruned when read), so that what is
  // changed is found without a walk over every page.
  std::vector<cCacheSeite*> FChanged;
  // The bytes of a run of pages written together (kept for its capacity).
  std::vector<uint8_t> FRunBytes;
};

// Rounds 0.9 * n half to even (the trim target of a maximum n).
int32_t TrimTarget(int32_t n);
