/*
 * Holds each file's records in a map keyed by the identity's cache order, and threads all records
 * of all files on one use list from oldest to newest. Find and Keep move a record to the newest
 * end, GiveBack evicts from the oldest, and FBytes and FCount follow every insert and erase.
 */
#include "engine/cache/cRecordCache.h"

#include <cstring>
#include <iterator>

cRecordCache::cRecordCache(cCacheBudget* budget) : FBudget(budget) {
  if (FBudget != nullptr) FBudget->Join(this);
}

cRecordCache::~cRecordCache() {
  if (FBudget != nullptr) FBudget->Leave(this);
}

cRecordCache::File* cRecordCache::FileOf(const cKeyIdentity* identity) {
  const uint64_t order = identity->CacheOrder();
  // A repeat lookup of the last file skips the hash lookup; EraseFile clears the pointer when that
  // file goes.
  if (FLastFile != nullptr && FLastOrder == order) return FLastFile;
  auto it = FFiles.find(order);
  if (it == FFiles.end()) return nullptr;
  FLastOrder = order;
  FLastFile = &it->second;
  return FLastFile;
}

bool cRecordCache::Find(const cKeyIdentity* identity, int32_t position, int32_t length, void* out) {
  File* file = FileOf(identity);
  if (file == nullptr || file->length != length) return false;
  auto it = file->records.find(position);
  if (it == file->records.end()) return false;
  std::memcpy(out, it->second.bytes.get(), static_cast<size_t>(length));
  Touch(it->second);
  return true;
}

void cRecordCache::Keep(const cKeyIdentity* identity, int32_t position, const void* bytes, int32_t length) {
  // Off-boundary and out-of-range records are skipped: with length 100, position 300 is kept and
  // position 250 is not.
  if (FBudget == nullptr || FBudget->Limit() == 0 || length <= 0 || length > kMaxRecordBytes || position < 0 ||
      position % length != 0)
    return;
  File* file = FileOf(identity);
  // A file keeps one record length, so another length drops all its records first.
  if (file != nullptr && file->length != length) {
    DropIdentity(identity);
    file = nullptr;
  }
  if (file == nullptr) {
    file = &FFiles[identity->CacheOrder()];
    file->length = length;
    FLastOrder = identity->CacheOrder();
    FLastFile = file;
  }
  auto [it, added] = file->records.try_emplace(position);
  Record& r = it->second;
  if (added) {
    r.bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
    r.key = PositionKey(identity->CacheOrder(), position);
    // Each record counts its bytes plus kRecordOverhead: 100 + 112 = 212 for a 100-byte record.
    FBytes += Memory(length);
    ++FCount;
    Append(r);
  } else {
    Touch(r);
  }
  std::memcpy(r.bytes.get(), bytes, static_cast<size_t>(length));
  FBudget->Balance();
}

void cRecordCache::Forget(const cKeyIdentity* identity, int32_t position, int32_t length) {
  File* file = FileOf(identity);
  if (file == nullptr) return;
  // Rounded down to a record boundary so a range starting mid-record drops that record: length
  // 100, position 250 starts at 200.
  const int64_t first = static_cast<int64_t>(position) - static_cast<int64_t>(position) % file->length;
  if (length < 0) {
    // The next iterator is taken before Erase, which invalidates the current one.
    for (auto it = file->records.begin(); it != file->records.end();) {
      auto next = std::next(it);
      if (it->first >= first) Erase(*file, it);
      it = next;
    }
  } else {
    const int64_t end = static_cast<int64_t>(position) + length;
    // Probes each boundary in the range: position 250, length 160 ends at 410 and probes 200, 300
    // and 400.
    for (int64_t at = first; at < end; at += file->length) {
      auto it = file->records.find(static_cast<int32_t>(at));
      if (it != file->records.end()) Erase(*file, it);
    }
  }
}

void cRecordCache::DropIdentity(const cKeyIdentity* identity) {
  auto it = FFiles.find(identity->CacheOrder());
  if (it != FFiles.end()) EraseFile(it);
}

int64_t cRecordCache::GiveBack(int64_t bytes) {
  int64_t given = 0;
  // Evicts from the oldest end until the asked bytes are freed or nothing is left, so it may free
  // slightly more than asked.
  while (given < bytes && FOldest != nullptr) {
    auto file = FFiles.find(FOldest->key.first);
    given += Memory(file->second.length);
    Erase(file->second, file->second.records.find(FOldest->key.second));
  }
  return given;
}

void cRecordCache::Erase(File& file, std::unordered_map<int32_t, Record>::iterator it) {
  Unlink(it->second);
  FBytes -= Memory(file.length);
  --FCount;
  file.records.erase(it);
}

void cRecordCache::EraseFile(std::unordered_map<uint64_t, File>::iterator it) {
  File& file = it->second;
  for (auto& [position, r] : file.records) Unlink(r);
  FBytes -= Memory(file.length) * static_cast<int64_t>(file.records.size());
  FCount -= static_cast<int32_t>(file.records.size());
  if (FLastFile == &file) FLastFile = nullptr;
  FFiles.erase(it);
}

void cRecordCache::Touch(Record& r) {
  if (&r == FNewest) return;
  Unlink(r);
  Append(r);
}

void cRecordCache::Unlink(Record& r) {
  (r.older != nullptr ? r.older->newer : FOldest) = r.newer;
  (r.newer != nullptr ? r.newer->older : FNewest) = r.older;
  r.older = r.newer = nullptr;
}

void cRecordCache::Append(Record& r) {
  r.older = FNewest;
  r.newer = nullptr;
  (FNewest != nullptr ? FNewest->newer : FOldest) = &r;
  FNewest = &r;
}
