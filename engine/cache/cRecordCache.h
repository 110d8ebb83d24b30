// The per-task cache of data-file records.
//
// A read of a record file's record by key reads the record's bytes from the
// data file after the index named its position; the task keeps the bytes it
// read or wrote at that position here, so that a later read of the same
// record needs no read of the file. Entries are the bytes of one data-file
// range (a position and a length, as the data file's reader asked for them),
// each belonging to the key identity of its record file's index
// (engine/cache/cKeyIdentity.h).
//
// Validity: a task keeps the entries of a file only while it knows the file
// unchanged by others. Every change of a data file is made under its index
// file's transaction lock and steps the index's generation, and a
// transaction that finds it stepped drops the task's cached pages of the
// file; the task's cache (cIdxCache::DropIdentity) drops the file's records
// with them. The cache holds only bytes read from the file: before the
// task writes a range itself (a record, an undo, a cut) the entries it
// overlaps go (Forget), so that a write that did not reach the file whole
// leaves nothing behind that the file may not hold.
//
// Memory: the entries are kept within the process's budget
// (engine/cache/cCacheBudget.h); over it the least recently used go first.
// A range longer than kMaxEntryBytes is never kept.
//
// Used by one task, on one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "engine/cache/cCacheBudget.h"
#include "engine/cache/cKeyIdentity.h"

class cRecordCache : public cCacheHolder {
 public:
  static constexpr int32_t kMaxEntryBytes = 65535;
  // The memory of an entry beside its bytes (its map node and block).
  static constexpr int64_t kEntryOverhead = 96;

  // budget: the process's (nullptr: none, nothing is kept).
  explicit cRecordCache(cCacheBudget* budget);
  ~cRecordCache() override;
  cRecordCache(const cRecordCache&) = delete;
  cRecordCache& operator=(const cRecordCache&) = delete;

  // Copies the `length` bytes at `position` of the identity's data file
  // into `out` when an entry starting there holds at least that many.
  bool Find(const cKeyIdentity* identity, int32_t position, int32_t length, void* out);
  // The file holds these bytes at `position` (just read in full): kept.
  void Read(const cKeyIdentity* identity, int32_t position, const void* bytes, int32_t length);
  // The bytes at [position, position + length) are about to change: every
  // entry that overlaps them goes. A length below 0 means to the file's end.
  void Forget(const cKeyIdentity* identity, int32_t position, int32_t length);
  // Every entry of the identity goes.
  void DropIdentity(const cKeyIdentity* identity);

  int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
  // cCacheHolder
  int64_t HeldBytes() const override { return FBytes; }
  int64_t GiveBack(int64_t bytes) override;

 private:
  using Key = std::pair<uint64_t, int32_t>;
  struct Entry {
    std::unique_ptr<uint8_t[]> bytes;
    int32_t length = 0;
    // The use order (FOldest .. FNewest).
    Entry* older = nullptr;
    Entry* newer = nullptr;
    Key key;
  };
  using EntryMap = std::map<Key, Entry>;

  static int64_t Memory(int32_t length) { return kEntryOverhead + length; }
  void Keep(const cKeyIdentity* identity, int32_t position, const void* bytes, int32_t length);
  void Erase(EntryMap::iterator it);
  void Touch(Entry& e);
  void Unlink(Entry& e);
  void Append(Entry& e);

  cCacheBudget* FBudget;
  EntryMap FEntries;
  Entry* FOldest = nullptr;
  Entry* FNewest = nullptr;
  int64_t FBytes = 0;
  // The longest entry kept (how far before a range an overlapping one can start).
  int32_t FLongest = 0;
};
