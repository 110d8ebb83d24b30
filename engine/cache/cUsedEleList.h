// A snapshot of cached pages in least-recently-used order, taken from the
// cache's use order (engine/cache/cCacheList.h), so that pages can leave the
// cache while the snapshot is walked.
#pragma once

#include <vector>

class cCacheSeite;

// A snapshot of the cache's pages in least-recently-used order (least first).
class cUsedEleList {
 public:
  // The pages from `oldest` on, following the cache's use order.
  explicit cUsedEleList(cCacheSeite* oldest);
  const std::vector<cCacheSeite*>& Pages() const { return FPages; }

 private:
  std::vector<cCacheSeite*> FPages;
};
