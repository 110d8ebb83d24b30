/*
 * Copies the pages from `oldest` on, following each page's Newer link, into a vector.
 */
#include "engine/cache/cUsedEleList.h"

#include "engine/cache/cCacheSeite.h"

cUsedEleList::cUsedEleList(cCacheSeite* oldest) {
  for (cCacheSeite* p = oldest; p != nullptr; p = p->Newer()) FPages.push_back(p);
}
