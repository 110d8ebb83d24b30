// A read-only cache of an engine file in pages of 8192 bytes for sequential
// reads: records of a data file during bulk reads, index pages while an index
// file is read in bulk. At most 50 pages are held; when a 51st is needed the
// least recently used are dropped down to 48. Pages are never written back:
// writes go to the file directly, and the owner drops the cache whenever the
// file may have changed under it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/text/text.h"

class DosFileVar;

// What the cache asks its owner for its reports.
class cDtaFileCacheOwner {
 public:
  virtual ~cDtaFileCacheOwner() = default;
  virtual bool CacheOwnerBoosted() const = 0;
  virtual bool CacheOwnerLocked() const = 0;
  virtual bool CacheOwnerExclusive() const = 0;
};

struct cDtaFileCachePage {
  int32_t position = 0;
  std::vector<uint8_t> data;
  int32_t read = 0;
  bool valid = false;
  bool dirty = false;
  int64_t stamp = 0;
};

class cDtaFileCache {
 public:
  static constexpr int32_t kPageSize = 8192;
  static constexpr int kMaxPages = 50;
  static constexpr int kKeptPages = 48;

  // file: the opening it reads through; owner: may be null.
  cDtaFileCache(DosFileVar* file, cDtaFileCacheOwner* owner);
  ~cDtaFileCache();
  cDtaFileCache(const cDtaFileCache&) = delete;
  cDtaFileCache& operator=(const cDtaFileCache&) = delete;

  void SetPosition(int32_t position) { FPosition = position; }
  int32_t Position() const { return FPosition; }
  // Copies up to count bytes from the current position and advances it;
  // *read tells how many came (fewer only at the end of the file).
  void Read(void* buffer, int32_t count, int32_t* read);

  int PageCount() const { return static_cast<int>(FPages.size()); }
  bool HasPage(int32_t page_position) const { return FPages.count(page_position) != 0; }

 private:
  cDtaFileCachePage* GetPage(int32_t position);
  void ReportShortRead(const cDtaFileCachePage& page, int32_t file_size);

  DosFileVar* FFile;
  cDtaFileCacheOwner* FOwner;
  int32_t FPosition = 0;
  int64_t FUseCounter = 0;
  std::map<int32_t, std::unique_ptr<cDtaFileCachePage>> FPages;
};

// Clears the process's "warning already shown" mark (tests).
void ResetOpportunisticLockingWarning();
