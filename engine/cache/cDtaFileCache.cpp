/*
 * A per-file read cache of fixed-size pages keyed by their start position. GetPage returns a
 * cached page or reads a new one, stamping each use with a rising counter; when the cache is full
 * it first drops the least recently stamped pages. Read copies from successive pages starting at
 * FPosition and moves it forward. A read that comes back short outside boost is compared with the
 * file's size and reported. The destructor reports dirty pages but never writes them.
 */
#include "engine/cache/cDtaFileCache.h"

#include <algorithm>
#include <cstring>

#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/io/FileErrors.h"
#include "engine/io/MulDosFile.h"

namespace {

// Process-wide, so the opportunistic-locking warning shows once until
// ResetOpportunisticLockingWarning clears it.
bool g_warned = false;

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.dtafcache"); }

const char* YesNo(bool b) { return b ? "True" : "False"; }

}  // namespace

void ResetOpportunisticLockingWarning() { g_warned = false; }

cDtaFileCache::cDtaFileCache(DosFileVar* file, cDtaFileCacheOwner* owner) : FFile(file), FOwner(owner) {}

cDtaFileCache::~cDtaFileCache() {
  for (const auto& [position, page] : FPages)
    if (page->dirty) ShowError(Log(), "Cannot flush dirty pages", "cDtaFileCache.getPage");
}

void cDtaFileCache::ReportShortRead(const cDtaFileCachePage& page, int32_t file_size) {
  AnsiString text = "Leseproblem.\r\nfileSize: " + std::to_string(file_size) + "\r\nseekPos: " +
                    std::to_string(page.position) + "\r\nreaded: " + std::to_string(page.read) + "\r\nlocked: " +
                    YesNo(FOwner != nullptr && FOwner->CacheOwnerLocked()) + "\r\ndos-locked: " +
                    YesNo(MulLockCount(*FFile) > 0) + "\r\nhasExklLock: " +
                    YesNo(FOwner != nullptr && FOwner->CacheOwnerExclusive()) + "\r\nboosted: " +
                    YesNo(FOwner != nullptr && FOwner->CacheOwnerBoosted());
  ShowError(Log(), text, "cDtaFileCachePage.Create " + MulFileName(*FFile));
}

cDtaFileCachePage* cDtaFileCache::GetPage(int32_t position) {
  auto it = FPages.find(position);
  if (it != FPages.end()) {
    it->second->stamp = FUseCounter++;
    return it->second.get();
  }
  // When full, sorts the pages oldest stamp first and erases them until only kKeptPages remain.
  if (static_cast<int>(FPages.size()) >= kMaxPages) {
    std::vector<std::pair<int64_t, int32_t>> by_use;
    for (const auto& [pos, page] : FPages) by_use.emplace_back(page->stamp, pos);
    std::sort(by_use.begin(), by_use.end());
    for (size_t i = 0; FPages.size() > static_cast<size_t>(kKeptPages) && i < by_use.size(); ++i)
      FPages.erase(by_use[i].second);
  }
  auto page = std::make_unique<cDtaFileCachePage>();
  page->position = position;
  page->data.assign(kPageSize, 0);
  // Saves the task's pending error and clears it, so that valid reflects this read alone; the
  // pending error is then restored so the caller's error state survives.
  int32_t task = FFile->Task();
  ErrorPair pending = GetErrorPair(task);
  SetErrorSilently(task, 0, 0);
  page->read = MulReadAt(*FFile, position, kPageSize, page->data.data());
  page->valid = PeekWorkError(task) == 0;
  SetErrorPair(task, pending);
  // Boost skips the size check.
  if (page->read < kPageSize && !(FOwner != nullptr && FOwner->CacheOwnerBoosted())) {
    int32_t size = MulFileSize(*FFile);
    // Restores the pending error again after the size query.
    SetErrorPair(task, pending);
    int64_t end = static_cast<int64_t>(position) + page->read;
    // A read that reaches past the file's size triggers the once-only locking warning. One that
    // stops before the end is reported every time. Ending exactly at the size is a normal last
    // page and stays silent.
    if (end > size) {
      if (!g_warned) {
        g_warned = true;
        ShowError(Log(), "Opportunisticlocking muss ausgeschaltet werden!", "cDtaFileCachePage.Create");
        ReportShortRead(*page, size);
      }
    } else if (end < size) {
      ReportShortRead(*page, size);
    }
  }
  page->stamp = FUseCounter++;
  cDtaFileCachePage* raw = page.get();
  FPages.emplace(position, std::move(page));
  return raw;
}

// Example: FPosition = kPageSize + 10 gives page_position kPageSize and offset 10, so at most
// kPageSize - 10 bytes come from that page.
void cDtaFileCache::Read(void* buffer, int32_t count, int32_t* read) {
  auto* out = static_cast<uint8_t*>(buffer);
  *read = 0;
  while (count > 0) {
    int32_t page_position = FPosition - FPosition % kPageSize;
    int32_t offset = FPosition - page_position;
    cDtaFileCachePage* page = GetPage(page_position);
    int32_t available = std::max(0, page->read - offset);  // never negative past a short last page
    int32_t take = std::min(count, available);
    std::memcpy(out, page->data.data() + offset, static_cast<size_t>(take));
    out += take;
    count -= take;
    *read += take;
    FPosition += take;
    // A short page marks the end of the file, so *read can stay below the count asked for.
    if (count == 0 || page->read < kPageSize) break;  // done, or the end of the file
  }
}
