// The per-task cache of data-file records.
//
// A read of a record by key reads the record's bytes from the data file
// after the index named its position; the task keeps the records it read or
// wrote here, so that a later read of the same record needs no read of the
// file. It keeps records of fixed-length record files: whole records of one
// length per file at positions that are multiples of that length (the data
// file's record boundaries), each file known by the key identity of its
// index (engine/cache/cKeyIdentity.h).
//
// Validity: a task keeps the records of a file only while it knows the file
// unchanged by others. Every change of a data file is made under its index
// file's transaction lock and steps the index's generation, and a
// transaction that finds it stepped drops the task's cached pages of the
// file; the task's cache (cIdxCache::DropIdentity) drops the file's records
// with them. The task's own writes go through: before it writes a range
// (a record, an undo, a cut) the records that range touches go (Forget),
// and the bytes are kept (Keep) only once the write reached the file whole,
// so that a failed write leaves nothing behind that the file may not hold.
//
// Memory: the records are kept within the process's budget
// (engine/cache/cCacheBudget.h); over it the least recently used go first.
// A record longer than kMaxRecordBytes is never kept.
//
// Used by one task, on one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/cache/PositionKey.h"
#include "engine/cache/cCacheBudget.h"
#include "engine/cache/cKeyIdentity.h"

class cRecordCache : public cCacheHolder {
 public:
  static constexpr int32_t kMaxRecordBytes = 65535;
  // The memory of a record beside its bytes (its table entry and block).
  static constexpr int64_t kRecordOverhead = 112;

  // budget: the process's (nullptr: none, nothing is kept).
  explicit cRecordCache(cCacheBudget* budget);
  ~cRecordCache() override;
  cRecordCache(const cRecordCache&) = delete;
  cRecordCache& operator=(const cRecordCache&) = delete;

  // Copies the record of `length` bytes at `position` of the identity's
  // data file into `out` when it is kept.
  bool Find(const cKeyIdentity* identity, int32_t position, int32_t length, void* out);
  // The file holds this record at `position` (just read or written whole):
  // kept. A record of another length than the file's kept ones replaces
  // them all; one off the record boundaries is not kept.
  void Keep(const cKeyIdentity* identity, int32_t position, const void* bytes, int32_t length);
  // The bytes at [position, position + length) are about to change: the
  // records they touch go. A length below 0 means to the file's end.
  void Forget(const cKeyIdentity* identity, int32_t position, int32_t length);
  // Every record of the identity goes.
  void DropIdentity(const cKeyIdentity* identity);

  int32_t Count() const { return FCount; }
  // cCacheHolder
  int64_t HeldBytes() const override { return FBytes; }
  int64_t GiveBack(int64_t bytes) override;

 private:
  struct Record {
    std::unique_ptr<uint8_t[]> bytes;
    // Its key, and the use order (FOldest .. FNewest).
    PositionKey key;
    Record* older = nullptr;
    Record* newer = nullptr;
  };
  // The records of one file, by position, and their length.
  struct File {
    int32_t length = 0;
    std::unordered_map<int32_t, Record> records;
  };

  static int64_t Memory(int32_t length) { return kRecordOverhead + length; }
  File* FileOf(const cKeyIdentity* identity);
  void Erase(File& file, std::unordered_map<int32_t, Record>::iterator it);
  void EraseFile(std::unordered_map<uint64_t, File>::iterator it);
  void Touch(Record& r);
  void Unlink(Record& r);
  void Append(Record& r);

  cCacheBudget* FBudget;
  std::unordered_map<uint64_t, File> FFiles;
  // The file last looked up (most calls are on one file).
  uint64_t FLastOrder = 0;
  File* FLastFile = nullptr;
  Record* FOldest = nullptr;
  Record* FNewest = nullptr;
  int64_t FBytes = 0;
  int32_t FCount = 0;
};
