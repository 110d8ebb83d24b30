// One page of a task's index page cache (engine/cache/cCacheList.h): its
// bytes, the file's bytes while they differ, its pins, its place in the
// cache's use order and the decoded form the B-tree keeps with it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/text/text.h"
#include "engine/cache/cKeyIdentity.h"
#include "engine/cache/cPCharBuffer.h"
#include "engine/cache/cPageForm.h"

class cCacheList;

// Kinds of cached pages.
enum CachePageKind : uint8_t { kPageIndex = 0, kPageDuplicate = 1, kPageDeleted = 2 };

// One cached page.
class cCacheSeite {
 public:
  cCacheSeite(cCacheList* list, cKeyIdentity* identity, uint8_t kind, int32_t position);
  // Reports a page that is still pinned ("Want delete NoDelete-page").
  ~cCacheSeite();
  cCacheSeite(const cCacheSeite&) = delete;
  cCacheSeite& operator=(const cCacheSeite&) = delete;

  cKeyIdentity* Identity() const { return FIdentity; }
  uint8_t Kind() const { return FKind; }
  void SetKind(uint8_t kind) { FKind = kind; }
  int32_t Position() const { return FPosition; }
  int32_t PinCount() const { return FPinCount; }
  bool Loaded() const { return FLoaded; }
  cIndexPage& Buffer() { return FBuffer; }
  const cIndexPage& Buffer() const { return FBuffer; }
  // The bytes the file holds at the page's position, as last read or written
  // through the cache; nullptr when the cache does not know them (a page
  // made new without reading it). While the page is unchanged since, they
  // are its own bytes; its first change keeps a copy of them first.
  const uint8_t* DiskImage() const {
    if (!FDiskKnown) return nullptr;
    return FDiskImage ? FDiskImage->data() : FBuffer.Data();
  }
  cCacheList* List() const { return FList; }
  // The page used next after this one in the cache's use order (nullptr: the newest).
  cCacheSeite* Newer() const { return FNewer; }
  // "File\t" + file + "\r\nSeek\t" + position + "\r\nArt\t" + kind name (for reports).
  AnsiString Describe() const;
  // The decoded form of the bytes, or nullptr when none was kept or the
  // bytes changed since (any write of the page); it goes with the page when
  // the cache drops it (trimming, deleting, another process's change).
  std::shared_ptr<const cPageForm> Form() const {
    return FFormVersion == FBuffer.Version() ? FForm : nullptr;
  }
  // The same without taking a share of it: valid while the page is cached
  // and its bytes unchanged.
  const cPageForm* CurrentForm() const { return FFormVersion == FBuffer.Version() ? FForm.get() : nullptr; }
  // Keeps a form decoded from the bytes as they are now.
  void SetForm(std::shared_ptr<const cPageForm> form) {
    FForm = std::move(form);
    FFormVersion = FBuffer.Version();
  }

 private:
  friend class cCacheList;
  // The bytes the page will have as the file's (after a read or a write):
  // the page's own until they change.
  void SetDiskImageToBuffer();
  // The page's bytes are about to change: the file's are kept apart first.
  void KeepDiskImageApart();

  cCacheList* FList;
  uint8_t FKind;
  cKeyIdentity* FIdentity;
  int32_t FPosition;
  int32_t FPinCount = 0;
  bool FLoaded = false;
  uint64_t FWalk = 0;  // the last chain walk that used the page
  bool FKept = false;  // kept by chain walks (cCacheList::EndWalk)
  bool FDiskKnown = false;  // DiskImage knows the file's bytes
  uint64_t FFormVersion = 0;
  std::shared_ptr<const cPageForm> FForm;
  // Out of service, kept by the cache for a page to come (no identity,
  // so counted by none).
  void Retire();
  // Back in service as a new page: zero bytes, clean, unpinned, no form.
  void Reuse(cKeyIdentity* identity, uint8_t kind, int32_t position);

  // The cache's pages in use order (cCacheList::FOldest .. FNewest).
  cCacheSeite* FOlder = nullptr;
  cCacheSeite* FNewer = nullptr;
  cIndexPage FBuffer;
  // The file's bytes apart from the page's, once the page changed (until
  // it is written back).
  std::unique_ptr<std::array<uint8_t, cIndexPage::kSize>> FDiskImage;
};
