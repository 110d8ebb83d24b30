// The key identities of one task (kept by the task's index page cache).
#pragma once

#include <memory>
#include <vector>

#include "engine/cache/cIdxCache.h"
#include "engine/index/cIdxIdKey.h"

class cIdxIdKeyList : public cIdxCacheIdentities {
 public:
  explicit cIdxIdKeyList(cIdxCache* cache) : FCache(cache) {}
  ~cIdxIdKeyList() override;

  // The list of the cache, made on first use.
  static cIdxIdKeyList& Of(cIdxCache& cache);

  // The identity of a physical file, nullptr when the task has none.
  cIdxIdKey* Find(const platform::FileIdentity& file_id) const;
  cIdxIdKey* Add(int32_t number, const AnsiString& name, const platform::FileIdentity& file_id);
  // Removes and frees an identity (its pages must be gone from the cache).
  void Remove(cIdxIdKey* identity);
  int Count() const { return static_cast<int>(FKeys.size()); }
  // How many identities hold a header copy that is not written yet.
  int DirtyHeaders() const;

  // Writes every dirty header copy.
  bool FlushHeaders() override;

 private:
  cIdxCache* FCache;
  std::vector<std::unique_ptr<cIdxIdKey>> FKeys;
};
