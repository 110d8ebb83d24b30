#include "engine/cache/cUsedEleList.h"

#include <algorithm>

#include "engine/cache/cCacheSeite.h"

cUsedEleList::cUsedEleList(const std::vector<cCacheSeite*>& pages) : FPages(pages) {
  std::stable_sort(FPages.begin(), FPages.end(),
                   [](const cCacheSeite* a, const cCacheSeite* b) { return a->Stamp() < b->Stamp(); });
}

