/*
 * Holds one cached index page: its bytes, its pins and, while they differ from the bytes, the
 * file's bytes. The page's buffer calls back into the owning cache when the bytes change, and just
 * before they change. Each page in service counts once with its identity. Retire and Reuse let the
 * cache recycle a page object for a later page without constructing a new one.
 */
#include "engine/cache/cCacheSeite.h"

#include <cstring>

#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/cache/cCacheList.h"

namespace {

engine_log::cScriboLogger* PageLog() { return engine_log::GetLogger("qel.vornixs.idxfcach.cacheseite"); }

const char* KindName(uint8_t kind) {
  switch (kind) {
    case kPageIndex: return "Indexseite";
    case kPageDuplicate: return "Duplicate";
    case kPageDeleted: return "Deleted";
    default: return "UnKnown";
  }
}

}  // namespace

AnsiString cCacheSeite::Describe() const {
  return "File\t" + Identity()->IdentityFileName() + "\r\nSeek\t" + std::to_string(Position()) +
         "\r\nArt\t" + KindName(Kind());
}

cCacheSeite::cCacheSeite(cCacheList* list, cKeyIdentity* identity, uint8_t kind, int32_t position)
    : FList(list), FKind(kind), FIdentity(identity), FPosition(position) {
  // Lets the cache track the page as changed; the hook below runs first, so the file's bytes are
  // still there to copy.
  FBuffer.FOnChange = [this] { FList->PageChanged(this); };
  FBuffer.FBeforeChange = [this] { KeepDiskImageApart(); };
  FIdentity->PageRegistered(true);
}

// No copy is needed while the bytes match the file; watching the next change lets the first edit
// keep them apart first.
void cCacheSeite::SetDiskImageToBuffer() {
  FDiskImage.reset();
  FDiskKnown = true;
  FBuffer.WatchNextChange(true);
}

// Unknown file bytes have nothing to keep. An existing copy already holds the file's bytes, so
// only the first change after a read or write copies.
void cCacheSeite::KeepDiskImageApart() {
  if (!FDiskKnown || FDiskImage) return;
  FDiskImage = std::make_unique<std::array<uint8_t, cIndexPage::kSize>>();
  std::memcpy(FDiskImage->data(), std::as_const(FBuffer).Data(), FDiskImage->size());
}

cCacheSeite::~cCacheSeite() {
  // Retire already unregistered this page, so registering it off again would count it off twice.
  if (FIdentity == nullptr) return;  // retired: counted by no identity
  if (FPinCount > 0) ReportWithPlace(PageLog(), Describe(), "Want delete NoDelete-page");
  FIdentity->PageRegistered(false);
}

// Nulling the identity marks the page as retired for the destructor and for Reuse.
void cCacheSeite::Retire() {
  FIdentity->PageRegistered(false);
  FIdentity = nullptr;
  FForm.reset();
  FDiskKnown = false;
  FDiskImage.reset();
  FBuffer.WatchNextChange(false);
}

// Resets every per-page state, including walk marks and the kept flag, and registers with the new
// identity.
void cCacheSeite::Reuse(cKeyIdentity* identity, uint8_t kind, int32_t position) {
  FKind = kind;
  FIdentity = identity;
  FPosition = position;
  FPinCount = 0;
  FLoaded = false;
  FWalk = 0;
  FKept = false;
  FDiskKnown = false;
  FDiskImage.reset();
  FBuffer.WatchNextChange(false);
  FBuffer.Clear();
  FForm.reset();
  FFormVersion = 0;
  FIdentity->PageRegistered(true);
}

