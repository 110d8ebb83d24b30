// The systems the record benchmark compares, behind one small interface.
//
// A record is kRecordSize bytes: the 16-byte unique main key at 0, the
// 8-byte secondary key at 16 and the payload after it. Every system keeps
// the records with an index on each of the two keys. Keys compare as raw
// bytes (the workload writes zero-padded decimal digits, so byte order is
// numeric order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace recbench {

constexpr size_t kRecordSize = 100;

// A 64-bit mixing step (splitmix64's finaliser): the records' pseudo-random
// contents and keys, the same for every store and run.
inline uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}
constexpr size_t kMainKeySize = 16;
constexpr size_t kSecondaryKeyOffset = 16;
constexpr size_t kSecondaryKeySize = 8;

// One system under test, opened on an empty folder of its own. Operations
// answer false (or a negative count) when the system reports a failure; the
// workload counts failures and shows them.
class RecordStore {
 public:
  virtual ~RecordStore() = default;

  // Creates the store's files in `folder`: false with a reason in `error`.
  virtual bool Open(const std::string& folder, std::string& error) = 0;
  // Opens the store another process made in `folder` with Open, to use it
  // beside that process and others (the multi-process run): false with a
  // reason when the system cannot.
  virtual bool Attach(const std::string& folder, std::string& error) {
    (void)folder;
    error = "this store cannot be shared";
    return false;
  }
  virtual void Close() = 0;

  // Group operations into transactions where the system has them (SQLite,
  // LMDB: `size` operations per transaction). A store without transactions
  // of several operations ignores them.
  virtual void BeginBatch(bool write) = 0;
  virtual void EndBatch() = 0;

  virtual bool Insert(const uint8_t* record) = 0;
  // Fills `record` by the main key in `key`.
  virtual bool Read(const uint8_t* key, uint8_t* record) = 0;
  // Replaces the record with the main key of `record` (payload and
  // secondary key change).
  virtual bool Rewrite(const uint8_t* record) = 0;
  // Replaces the record with the main key of `record` whose payload alone
  // changed (the secondary key is the stored one): a store that can say so
  // changes only the payload.
  virtual bool RewriteTail(const uint8_t* record) { return Rewrite(record); }
  virtual bool Delete(const uint8_t* key) = 0;
  // Reads every record in main-key order; answers the count and checks
  // that the keys ascend (a descending key is counted as a failure by
  // answering -1).
  virtual int64_t ReadAllInKeyOrder() = 0;
  // The number of records whose main key lies in [low, high].
  virtual int64_t CountRange(const uint8_t* low, const uint8_t* high) = 0;
};

// The systems. Each answers nullptr when it cannot be made in this build or
// on this machine (the reason in `why`).
// SQLite: `batched` runs each batch of the workload as one transaction,
// else every statement is a transaction of its own. `keyed`: the records in
// a table keyed by the main key (`WITHOUT ROWID`), else in a table of row
// numbers with a unique index on the main key.
std::unique_ptr<RecordStore> MakeSqliteStore(bool batched, std::string& why, bool keyed = false);
std::unique_ptr<RecordStore> MakeLmdbStore(std::string& why);
// The record engine through its exported functions, loaded from its shared
// library; `network` registers the task in network mode; `bulk` runs each
// batch inside the exclusive hold and the scan in boost mode. Nullptr (with
// the reason) when there is no library with the exports.
std::unique_ptr<RecordStore> MakeEngineStore(bool network, bool bulk, std::string& why);
// The record engine through its C++ classes (what the exports call), with
// the same modes.
std::unique_ptr<RecordStore> MakeEngineClassesStore(bool network, bool bulk);

}  // namespace recbench
