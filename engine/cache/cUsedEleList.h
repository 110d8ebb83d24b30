// A snapshot of cached pages in least-recently-used order (the cache's
// trimming of pages kept by chain walks, engine/cache/cCacheList.cpp).
#pragma once

#include <vector>

class cCacheSeite;

// A snapshot of the cache's pages in least-recently-used order (least first).
class cUsedEleList {
 public:
  explicit cUsedEleList(const std::vector<cCacheSeite*>& pages);
  const std::vector<cCacheSeite*>& Pages() const { return FPages; }

 private:
  std::vector<cCacheSeite*> FPages;
};
