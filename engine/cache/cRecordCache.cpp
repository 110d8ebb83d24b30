#include "engine/cache/cRecordCache.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

cRecordCache::cRecordCache(cCacheBudget* budget) : FBudget(budget) {
  if (FBudget != nullptr) FBudget->Join(this);
}

cRecordCache::~cRecordCache() {
  if (FBudget != nullptr) FBudget->Leave(this);
}

bool cRecordCache::Find(const cKeyIdentity* identity, int32_t position, int32_t length, void* out) {
  auto it = FEntries.find(Key(identity->CacheOrder(), position));
  if (it == FEntries.end() || it->second.length < length || length < 0) return false;
  std::memcpy(out, it->second.bytes.get(), static_cast<size_t>(length));
  Touch(it->second);
  return true;
}

void cRecordCache::Read(const cKeyIdentity* identity, int32_t position, const void* bytes, int32_t length) {
  Keep(identity, position, bytes, length);
}

void cRecordCache::Forget(const cKeyIdentity* identity, int32_t position, int32_t length) {
  if (FEntries.empty()) return;
  const uint64_t order = identity->CacheOrder();
  const int64_t end = length < 0 ? INT64_MAX : static_cast<int64_t>(position) + length;
  // An entry that overlaps starts at most FLongest - 1 bytes before it.
  const int64_t from = std::max<int64_t>(INT32_MIN, static_cast<int64_t>(position) - FLongest + 1);
  auto it = FEntries.lower_bound(Key(order, static_cast<int32_t>(from)));
  while (it != FEntries.end() && it->first.first == order && it->first.second < end) {
    auto next = std::next(it);
    if (static_cast<int64_t>(it->first.second) + it->second.length > position) Erase(it);
    it = next;
  }
}

void cRecordCache::DropIdentity(const cKeyIdentity* identity) {
  if (FEntries.empty()) return;
  const uint64_t order = identity->CacheOrder();
  auto it = FEntries.lower_bound(Key(order, INT32_MIN));
  while (it != FEntries.end() && it->first.first == order) {
    auto next = std::next(it);
    Erase(it);
    it = next;
  }
}

int64_t cRecordCache::GiveBack(int64_t bytes) {
  int64_t given = 0;
  while (given < bytes && FOldest != nullptr) {
    const int64_t memory = Memory(FOldest->length);
    Erase(FEntries.find(FOldest->key));
    given += memory;
  }
  return given;
}

void cRecordCache::Keep(const cKeyIdentity* identity, int32_t position, const void* bytes, int32_t length) {
  if (FBudget == nullptr || FBudget->Limit() == 0 || length <= 0 || length > kMaxEntryBytes) return;
  const Key key(identity->CacheOrder(), position);
  auto [it, added] = FEntries.try_emplace(key);
  Entry& e = it->second;
  if (!added) {
    FBytes -= Memory(e.length);
    Unlink(e);
  }
  if (added || e.length != length) e.bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
  std::memcpy(e.bytes.get(), bytes, static_cast<size_t>(length));
  e.length = length;
  e.key = key;
  Append(e);
  FBytes += Memory(length);
  FLongest = std::max(FLongest, length);
  FBudget->Balance();
}

void cRecordCache::Erase(EntryMap::iterator it) {
  Unlink(it->second);
  FBytes -= Memory(it->second.length);
  FEntries.erase(it);
  if (FEntries.empty()) FLongest = 0;
}

void cRecordCache::Touch(Entry& e) {
  if (&e == FNewest) return;
  Unlink(e);
  Append(e);
}

void cRecordCache::Unlink(Entry& e) {
  (e.older != nullptr ? e.older->newer : FOldest) = e.newer;
  (e.newer != nullptr ? e.newer->older : FNewest) = e.older;
  e.older = e.newer = nullptr;
}

void cRecordCache::Append(Entry& e) {
  e.older = FNewest;
  e.newer = nullptr;
  (FNewest != nullptr ? FNewest->newer : FOldest) = &e;
  FNewest = &e;
}
