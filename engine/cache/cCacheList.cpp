/*
 * Caches a task's index pages in a hash map keyed by the file's cache order and the page position.
 * Each page is also threaded on a least-recently-used list running from FOldest to FNewest.
 * GetPage and NewPage find or add a page and pin it; callers Unpin it and report edits through
 * PageChanged. Write-backs sort changed pages into cache order, let each identity cover its group,
 * then store runs of adjacent pages. Removed map nodes are kept as spares for the next Add.
 */
#include "engine/cache/cCacheList.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"

namespace {

engine_log::cScriboLogger* ListLog() { return engine_log::GetLogger("qel.vornixs.idxfcach.cachelist"); }

}  // namespace

// Nine tenths of n, rounded half to even: 15 gives 13.5, rounded to 14; 25 gives 22.5, rounded to
// 22; 7 gives 6.3, rounded to 6.
int32_t TrimTarget(int32_t n) {
  int64_t x = 9LL * n;
  int64_t q = x / 10;
  int64_t r = x % 10;
  if (r > 5 || (r == 5 && (q % 2) != 0)) ++q;
  return static_cast<int32_t>(q);
}

// ---- cCacheList ----

cCacheList::cCacheList(cCacheBudget& budget, int32_t max_pages)
    : FMaxPages(max_pages < 0 ? 0 : max_pages), FBudget(budget) {
  FBudget.Join(this);
}

cCacheList::~cCacheList() {
  // Every page goes below: the budget is left without a trim first.
  FBudget.Leave(this);
  WriteBackChanged();
  FChanged.clear();
  for (auto& [key, page] : FPages) page->FPinCount = 0;  // handles do not outlive the task's cache
  FLastFound = nullptr;
  FOldest = FNewest = nullptr;
  FWalkPages.clear();
  FKeptList.clear();
  FPages.clear();
}

// A snapshot of the pointers, so callers can Remove pages inside their loop without disturbing the
// map.
std::vector<cCacheSeite*> cCacheList::AllPages() const {
  std::vector<cCacheSeite*> pages;
  pages.reserve(FPages.size());
  for (const auto& [key, page] : FPages) pages.push_back(page.get());
  return pages;
}

void cCacheList::ReportPage(const cCacheSeite& page, const AnsiString& message) const {
  ReportWithPlace(ListLog(), page.Describe(), message);
}

bool cCacheList::Contains(const cKeyIdentity* identity, int32_t position) const {
  return FPages.count(Key(identity->CacheOrder(), position)) != 0;
}

uint8_t cCacheList::KindOf(const cKeyIdentity* identity, int32_t position) const {
  auto it = FPages.find(Key(identity->CacheOrder(), position));
  return it == FPages.end() ? static_cast<uint8_t>(kPageIndex) : it->second->Kind();
}

void cCacheList::Append(cCacheSeite* page) {
  page->FOlder = FNewest;
  page->FNewer = nullptr;
  (FNewest != nullptr ? FNewest->FNewer : FOldest) = page;
  FNewest = page;
}

// The neighbours, or the list ends when the page is first or last, are joined past it. Its own
// links are cleared so a later Append starts clean.
void cCacheList::Unlink(cCacheSeite* page) {
  (page->FOlder != nullptr ? page->FOlder->FNewer : FOldest) = page->FNewer;
  (page->FNewer != nullptr ? page->FNewer->FOlder : FNewest) = page->FOlder;
  page->FOlder = page->FNewer = nullptr;
}

void cCacheList::Stamp(cCacheSeite* page) {
  if (page != FNewest) {
    Unlink(page);
    Append(page);
  }
  // FWalk numbers each walk, so a page enters FWalkPages once per walk however often it is used.
  if (FWalking && page->FWalk != FWalk) {
    page->FWalk = FWalk;
    FWalkPages.push_back(page);
  }
  FLastFound = page;
}

cCacheSeite* cCacheList::Find(cKeyIdentity* identity, uint8_t kind, int32_t position) {
  cCacheSeite* page = nullptr;
  // The last page found is checked by identity pointer and position before any hashing, which
  // serves repeated lookups of one page.
  if (FLastFound != nullptr && FLastFound->FIdentity == identity && FLastFound->FPosition == position) {
    page = FLastFound;
  } else {
    auto it = FPages.find(Key(identity->CacheOrder(), position));
    if (it != FPages.end()) page = it->second.get();
  }
  if (page == nullptr) return nullptr;
  Stamp(page);
  ++page->FPinCount;
  // A kind mismatch is only reported: the page is still answered, stamped and pinned.
  if (page->FKind != kind) ReportPage(*page, "Wrong PageType found");
  return page;
}

cCacheSeite* cCacheList::Add(cKeyIdentity* identity, uint8_t kind, int32_t position) {
  cCacheSeite* raw = nullptr;
  // A spare map node is rekeyed and its page reset with Reuse, so neither a page nor a node is
  // allocated.
  if (!FSpares.empty()) {
    PageMap::node_type node = std::move(FSpares.back());
    FSpares.pop_back();
    node.key() = Key(identity->CacheOrder(), position);
    raw = node.mapped().get();
    raw->Reuse(identity, kind, position);
    FPages.insert(std::move(node));
  } else {
    auto page = std::make_unique<cCacheSeite>(this, identity, kind, position);
    raw = page.get();
    FPages.emplace(Key(identity->CacheOrder(), position), std::move(page));
  }
  Append(raw);
  Stamp(raw);
  // Pinned before trimming, so TrimAfterAdd cannot take the page it just added.
  ++raw->FPinCount;
  TrimAfterAdd();
  return raw;
}

void cCacheList::TrimAfterAdd() {
  if (FBoost || FWalking) return;
  const int32_t own = TrimTarget(FMaxPages);
  if (Trimmable() <= own) return;
  // Beyond 1.5 times the maximum the changed pages older than the cache's
  // own are written back (not inside an exclusive hold), so that the budget
  // can take them too and a long run of changes reaches the file early.
  const bool beyond_half_again = static_cast<int64_t>(Trimmable()) * 2 > static_cast<int64_t>(FMaxPages) * 3;
  if (beyond_half_again && FDirtyPages > 0 && !HoldsWriteBack()) WriteBackOlderChanged(own);
  FBudget.Balance();
}

void cCacheList::WriteBackOlderChanged(int32_t newest) {
  // The `newest` most recently used pages stay as they are; changed pages
  // used before them are written.
  std::vector<const cCacheSeite*> recent;
  for (const cCacheSeite* p = FNewest; p != nullptr && static_cast<int32_t>(recent.size()) < newest; p = p->FOlder)
    recent.push_back(p);
  // With fewer than newest pages in the list, none is older than them, so nothing is written.
  if (static_cast<int32_t>(recent.size()) < newest) return;
  FGoing.clear();
  for (cCacheSeite* page : FChanged)
    if (page->FBuffer.Changed() && page->FPinCount == 0 && !page->FKept &&
        std::find(recent.begin(), recent.end(), page) == recent.end())
      FGoing.push_back(page);
  // FChanged gets a pointer for every PageChanged call, so repeats are removed before writing.
  std::sort(FGoing.begin(), FGoing.end());
  FGoing.erase(std::unique(FGoing.begin(), FGoing.end()), FGoing.end());
  WriteBackPages(FGoing);
}

cCacheSeite* cCacheList::GetPage(cKeyIdentity* identity, uint8_t kind, int32_t position) {
  if (cCacheSeite* page = Find(identity, kind, position)) return page;
  cCacheSeite* page = Add(identity, kind, position);
  if (!identity->LoadPage(position, page->FBuffer.Data())) {
    // The pin is dropped before Remove, so the failed page's node can be kept as a spare instead
    // of freed.
    --page->FPinCount;
    Remove(page);
    return nullptr;
  }
  page->FLoaded = true;
  KeepDiskImage(page);
  return page;
}

cCacheSeite* cCacheList::NewPage(cKeyIdentity* identity, uint8_t kind, int32_t position, bool read) {
  if (cCacheSeite* page = Find(identity, kind, position)) {
    ReportPage(*page, "NewPage already in Cache");
    return page;
  }
  cCacheSeite* page = Add(identity, kind, position);
  if (read) {
    if (!identity->LoadPage(position, page->FBuffer.Data())) {
      --page->FPinCount;
      Remove(page);
      return nullptr;
    }
    page->FLoaded = true;
    KeepDiskImage(page);
  }
  return page;
}

void cCacheList::Unpin(cCacheSeite* page) {
  if (page != nullptr && page->FPinCount > 0) --page->FPinCount;
}

void cCacheList::PageChanged(cCacheSeite* page) {
  ++FDirtyPages;
  // FChanged takes the page again on each call; SortedChanged and the write-backs drop the
  // repeats.
  FChanged.push_back(page);
  page->FIdentity->PageModified();
  // FWritingBack keeps a flush from starting inside FlushAll's own write-back. No flush runs while
  // a write-back hold is taken.
  if (FDirtyPages > kMaxDirtyPages && !FWritingBack && !HoldsWriteBack()) FlushAll();
}

void cCacheList::DecDirtyPages() {
  if (FDirtyPages <= 0) {
    ReportWithPlace(ListLog(), "DirtyPages already = 0 ", "cCacheList.DecDirtyPages");
    FDirtyPages = 0;
    return;
  }
  --FDirtyPages;
}

bool cCacheList::InCacheOrder(const cCacheSeite* a, const cCacheSeite* b) {
  // Uses the map's own key order: grouped by the identity's cache order, then by ascending
  // position. WriteBackPages and WriteBackRuns rely on this order.
  return Key(a->FIdentity->CacheOrder(), a->FPosition) < Key(b->FIdentity->CacheOrder(), b->FPosition);
}

const std::vector<cCacheSeite*>& cCacheList::SortedChanged() {
  std::erase_if(FChanged, [](const cCacheSeite* p) { return !p->FBuffer.Changed(); });
  std::sort(FChanged.begin(), FChanged.end(), InCacheOrder);
  FChanged.erase(std::unique(FChanged.begin(), FChanged.end()), FChanged.end());
  return FChanged;
}

void cCacheList::ChangedPagesOf(const cKeyIdentity* identity, std::vector<cCacheSeite*>* pages) {
  pages->clear();
  for (cCacheSeite* p : SortedChanged())
    if (p->FIdentity == identity) pages->push_back(p);
}

bool cCacheList::WriteBackChanged() {
  // A copy: the writes take the pages out of the list.
  return WriteBackPages(SortedChanged());
}

bool cCacheList::WriteBackPages(std::vector<cCacheSeite*> pages) {
  bool ok = true;
  std::erase_if(pages, [](const cCacheSeite* p) { return !p->FBuffer.Changed(); });
  std::sort(pages.begin(), pages.end(), InCacheOrder);
  // Each identity covers all of its pages at once, then they are written.
  std::vector<cCacheSeite*> group;
  for (size_t first = 0; first < pages.size();) {
    size_t last = first;
    group.clear();
    for (; last < pages.size() && pages[last]->FIdentity == pages[first]->FIdentity; ++last) group.push_back(pages[last]);
    // CoverPages runs first for the whole group. When it fails, that group is not written, the
    // other groups still are, and false is answered in the end.
    if (!pages[first]->FIdentity->CoverPages(group) || !WriteBackRuns(group)) ok = false;
    first = last;
  }
  return ok;
}

bool cCacheList::WriteBackRuns(const std::vector<cCacheSeite*>& group) {
  bool ok = true;
  for (size_t first = 0; first < group.size();) {
    size_t last = first + 1;
    // A run continues while each page lies exactly one page size after the previous one and the
    // run is shorter than kMaxRunPages. Positions P, P+size, P+2·size and P+4·size give a run of
    // three and a run of one.
    while (last < group.size() && last - first < kMaxRunPages &&
           group[last]->FPosition == group[last - 1]->FPosition + static_cast<int32_t>(cIndexPage::kSize))
      ++last;
    if (!WriteBackRun(group.data() + first, last - first)) ok = false;
    first = last;
  }
  return ok;
}

bool cCacheList::WriteBackRun(cCacheSeite* const* run, size_t count) {
  const size_t size = cIndexPage::kSize;
  const uint8_t* bytes = std::as_const(run[0]->FBuffer).Data();
  // One page is stored straight from its buffer. Several are copied into FRunBytes, reused across
  // runs, to form one contiguous block.
  if (count > 1) {
    FRunBytes.resize(count * size);
    for (size_t i = 0; i < count; ++i)
      std::memcpy(FRunBytes.data() + i * size, std::as_const(run[i]->FBuffer).Data(), size);
    bytes = FRunBytes.data();
  }
  // On failure the run's pages stay changed and counted as dirty.
  if (!run[0]->FIdentity->StorePages(run[0]->FPosition, bytes, static_cast<int32_t>(count))) return false;
  for (size_t i = 0; i < count; ++i) {
    KeepDiskImage(run[i]);
    run[i]->FBuffer.SetChanged(false);
    DecDirtyPages();
  }
  return true;
}

void cCacheList::Remove(cCacheSeite* page) {
  if (FLastFound == page) FLastFound = nullptr;
  std::erase(FChanged, page);
  if (page->FBuffer.Changed()) DecDirtyPages();
  if (page->FKept) {
    --FKeptPages;
    std::erase(FKeptList, page);
  }
  if (FWalking && page->FWalk == FWalk) std::erase(FWalkPages, page);
  Unlink(page);
  // Extracting keeps the map node, so page and node can be reused together. On an early return the
  // node is destroyed along with its page.
  PageMap::node_type node = FPages.extract(Key(page->FIdentity->CacheOrder(), page->FPosition));
  // A pinned page is not kept for reuse: it goes, and says so.
  if (node.empty() || page->FPinCount > 0 || FSpares.size() >= kMaxSpares) return;
  page->Retire();
  FSpares.push_back(std::move(node));
}

void cCacheList::DeletePage(cCacheSeite* page) {
  auto it = page == nullptr ? FPages.end() : FPages.find(Key(page->FIdentity->CacheOrder(), page->FPosition));
  // The entry at the page's key must be this very page; any other pointer is only reported.
  if (it == FPages.end() || it->second.get() != page) {
    if (page != nullptr) ReportPage(*page, "Page for delete not found");
    return;
  }
  // Written back first when changed, since WriteBackPages skips clean pages. The page is then
  // removed whatever the write answers.
  WriteBackPages({page});
  Remove(page);
}

void cCacheList::DropIdentity(cKeyIdentity* identity) {
  for (cCacheSeite* page : AllPages()) {
    if (page->FIdentity != identity) continue;
    // Pinned pages stay and are reported. The others go, changed or not, without a write-back.
    if (page->FPinCount > 0) {
      ReportPage(*page, "Want delete NoDelete-page");
      continue;
    }
    Remove(page);
  }
}

void cCacheList::DropRange(cKeyIdentity* identity, int32_t position, int32_t length) {
  constexpr int64_t kSize = cIndexPage::kSize;
  const int64_t end = length < 0 ? INT64_MAX : static_cast<int64_t>(position) + length;
  // A page at p holds [p, p + kSize): pages from position - kSize + 1 on.
  const int64_t from = static_cast<int64_t>(position) - kSize + 1;
  auto drop = [&](cCacheSeite* page) {
    if (page->FPinCount > 0) {
      ReportPage(*page, "Want delete NoDelete-page");
      return;
    }
    Remove(page);
  };
  // A negative length reaches to the end. When the range spans more page slots than the cache
  // holds, one scan over all pages replaces a lookup per slot.
  if (length < 0 || (end - from) / kSize > Count()) {
    for (cCacheSeite* page : AllPages())
      if (page->FIdentity == identity && page->FPosition >= from && page->FPosition < end) drop(page);
    return;
  }
  // Pages lie at multiples of their size: only those positions are looked up.
  for (int64_t at = position - position % kSize; at < end; at += kSize) {
    // The first slot is the position rounded down to a page multiple: position 2·size+10 starts at
    // 2·size, the page that overlaps it.
    auto it = FPages.find(Key(identity->CacheOrder(), static_cast<int32_t>(at)));
    if (it != FPages.end()) drop(it->second.get());
  }
}

void cCacheList::DropIdentityIfLastOpening(cKeyIdentity* identity) {
  // The identity's pages are dropped only when OpenCount is at most 1; with more openings they
  // stay.
  if (identity->OpenCount() <= 1) DropIdentity(identity);
}

int32_t cCacheList::TrimTo(int32_t n, bool clean_only) {
  if (Trimmable() <= n) return 0;
  FGoing.clear();
  int32_t left = Trimmable();
  // Changed pages are skipped when clean_only is set or a write-back hold is taken, so such a trim
  // writes nothing.
  const bool keep_changed = clean_only || HoldsWriteBack();
  for (cCacheSeite* page = FOldest; page != nullptr && left > n; page = page->FNewer) {
    if (page->FKept || page->FPinCount > 0 || (keep_changed && page->FBuffer.Changed())) continue;
    FGoing.push_back(page);
    --left;
  }
  // The changed ones written back together, so that what they overwrite is
  // kept in one go.
  if (!clean_only) WriteBackPages(FGoing);
  for (cCacheSeite* page : FGoing) Remove(page);
  // Can be fewer than asked when kept, pinned or skipped changed pages block the rest.
  return static_cast<int32_t>(FGoing.size());
}

int64_t cCacheList::HeldBytes() const {
  // Only pages beyond the cache's own nine tenths count against the budget: a maximum of 100 with
  // 120 trimmable pages gives 30 pages' memory.
  const int32_t beyond = Trimmable() - TrimTarget(FMaxPages);
  return beyond > 0 ? beyond * kPageMemory : 0;
}

int64_t cCacheList::GiveBack(int64_t bytes) {
  if (FBoost || FWalking || bytes <= 0) return 0;
  const int32_t floor = TrimTarget(FMaxPages);
  // Rounded up to whole pages: a request worth two and a half pages asks for three.
  const int64_t pages = (bytes + kPageMemory - 1) / kPageMemory;
  // Never trims below the cache's own target and takes only clean pages, so GiveBack writes
  // nothing.
  const int32_t n = static_cast<int32_t>(std::max<int64_t>(floor, Trimmable() - pages));
  return TrimTo(n, true) * kPageMemory;
}

void cCacheList::SetMaxPages(int32_t n) {
  if (n < 0) n = 0;
  if (n == FMaxPages) return;
  FMaxPages = n;
  // Trims to the new maximum itself, not to nine tenths of it, writing changed pages first unless
  // a write-back hold is taken.
  TrimTo(n);
}

bool cCacheList::FlushAll() {
  FWritingBack = true;
  const bool ok = WriteBackChanged();
  FWritingBack = false;
  return ok;
}

bool cCacheList::SetBoost(bool on) {
  bool previous = FBoost;
  if (on && !FBoost) {
    // Ending the boost trims back to this count; a second on-call keeps the first count.
    FBoostStartCount = Trimmable();
    FBoost = true;
  } else if (!on && FBoost) {
    FBoost = false;
    TrimTo(FBoostStartCount);
  }
  return previous;
}

void cCacheList::BeginWalk() {
  FWalking = true;
  ++FWalk;
}

void cCacheList::EndWalk() {
  if (!FWalking) return;
  FWalking = false;
  int32_t used = 0;
  for (cCacheSeite* p : FWalkPages) {
    // Only duplicate pages used in the walk become kept, and TrimTo never removes kept pages.
    if (p->FKind != kPageDuplicate) continue;
    ++used;
    if (!p->FKept) {
      p->FKept = true;
      ++FKeptPages;
      FKeptList.push_back(p);
    }
  }
  FWalkPages.clear();
  // FWalkPeak never decreases: it is the most duplicate pages any walk has used. Kept pages above
  // it are released.
  FWalkPeak = std::max(FWalkPeak, used);
  if (FKeptPages > FWalkPeak) {
    // Pages kept by earlier walks and not used by this one, least recently
    // used first.
    cUsedEleList order(FOldest);
    for (cCacheSeite* p : order.Pages()) {
      if (FKeptPages <= FWalkPeak) break;
      // Duplicate pages used by this walk are never released here, even while the peak is still
      // exceeded.
      if (!p->FKept || (p->FWalk == FWalk && p->FKind == kPageDuplicate)) continue;
      p->FKept = false;
      --FKeptPages;
      std::erase(FKeptList, p);
    }
  }
  // In boost the budget is not asked; ending the boost trims instead.
  if (FBoost) return;
  // The pages the walk read beside the kept ones stay while the budget has
  // room for them.
  FBudget.Balance();
}
