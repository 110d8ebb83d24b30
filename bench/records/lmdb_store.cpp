// LMDB as the benchmark runs it: a database of the records by main key and a
// second one (sorted duplicates) from secondary key to main key, kept in step
// by the store in the same transaction; the operations grouped into
// transactions by the workload. MDB_NOSYNC: a commit is in the operating
// system's cache, not forced to the disk (see sqlite_store.cpp).
#include <lmdb.h>

#include <cstring>

#include "bench/records/record_store.h"

namespace recbench {
namespace {

// mv_data is not const in MDB_val; mdb_put and mdb_get only read keys and data given to them.
MDB_val Val(const uint8_t* data, size_t size) {
  MDB_val v;
  v.mv_data = const_cast<uint8_t*>(data);
  v.mv_size = size;
  return v;
}

class LmdbStore : public RecordStore {
 public:
  ~LmdbStore() override { Close(); }

  // Each step runs only if every earlier one answered 0. The map is 8 << 30 = 8589934592 bytes,
  // and maxdbs is 2 for the two named databases. Both are created in one transaction. On failure
  // env_ stays set, and Close releases it.
  bool Open(const std::string& folder, std::string& error) override {
    int rc = mdb_env_create(&env_);
    if (rc == 0) rc = mdb_env_set_mapsize(env_, size_t{8} << 30);
    if (rc == 0) rc = mdb_env_set_maxdbs(env_, 2);
    if (rc == 0) rc = mdb_env_open(env_, folder.c_str(), MDB_NOSYNC, 0644);
    MDB_txn* txn = nullptr;
    if (rc == 0) rc = mdb_txn_begin(env_, nullptr, 0, &txn);
    if (rc == 0) rc = mdb_dbi_open(txn, "records", MDB_CREATE, &records_);
    if (rc == 0) rc = mdb_dbi_open(txn, "secondary", MDB_CREATE | MDB_DUPSORT, &secondary_);
    if (rc == 0) {
      // A commit frees the transaction even when it fails, so the abort below only ends a
      // transaction that was begun but never committed.
      rc = mdb_txn_commit(txn);
      txn = nullptr;
    }
    if (txn) mdb_txn_abort(txn);
    if (rc != 0) error = mdb_strerror(rc);
    return rc == 0;
  }

  void Close() override {
    if (txn_) mdb_txn_abort(txn_);
    txn_ = nullptr;
    if (env_) mdb_env_close(env_);
    env_ = nullptr;
  }

  void BeginBatch(bool write) override {
    // A failed begin leaves txn_ null, so every operation until the next batch answers false or
    // -1.
    if (mdb_txn_begin(env_, nullptr, write ? 0 : MDB_RDONLY, &txn_) != 0) txn_ = nullptr;
  }
  void EndBatch() override {
    // Operations inside the batch already answered true; a failed commit loses them and is counted
    // only here.
    if (txn_ && mdb_txn_commit(txn_) != 0) ++failed_commits_;
    txn_ = nullptr;
  }

  bool Insert(const uint8_t* record) override {
    if (!txn_) return false;
    MDB_val k = Val(record, kMainKeySize), v = Val(record, kRecordSize);
    // MDB_NOOVERWRITE makes a duplicate main key fail, so Insert answers false for it.
    if (mdb_put(txn_, records_, &k, &v, MDB_NOOVERWRITE) != 0) return false;
    MDB_val s = Val(record + kSecondaryKeyOffset, kSecondaryKeySize);
    return mdb_put(txn_, secondary_, &s, &k, 0) == 0;
  }

  bool Read(const uint8_t* key, uint8_t* record) override {
    if (!txn_) return false;
    MDB_val k = Val(key, kMainKeySize), v;
    if (mdb_get(txn_, records_, &k, &v) != 0 || v.mv_size != kRecordSize) return false;
    std::memcpy(record, v.mv_data, kRecordSize);
    return true;
  }

  bool Rewrite(const uint8_t* record) override {
    if (!txn_) return false;
    MDB_val k = Val(record, kMainKeySize), old;
    // old.mv_data points into the map and can change once this transaction writes, so the old
    // secondary key is copied before mdb_del.
    if (mdb_get(txn_, records_, &k, &old) != 0 || old.mv_size != kRecordSize) return false;
    const auto* old_bytes = static_cast<const uint8_t*>(old.mv_data);
    if (std::memcmp(old_bytes + kSecondaryKeyOffset, record + kSecondaryKeyOffset, kSecondaryKeySize) != 0) {
      uint8_t old_secondary[kSecondaryKeySize];
      std::memcpy(old_secondary, old_bytes + kSecondaryKeyOffset, kSecondaryKeySize);
      MDB_val os = Val(old_secondary, kSecondaryKeySize), ns = Val(record + kSecondaryKeyOffset, kSecondaryKeySize);
      // The exact pair (secondary key, main key) is deleted, so other records that share the
      // secondary key keep their entries.
      if (mdb_del(txn_, secondary_, &os, &k) != 0) return false;
      if (mdb_put(txn_, secondary_, &ns, &k, 0) != 0) return false;
    }
    MDB_val v = Val(record, kRecordSize);
    return mdb_put(txn_, records_, &k, &v, 0) == 0;
  }

  bool Delete(const uint8_t* key) override {
    if (!txn_) return false;
    MDB_val k = Val(key, kMainKeySize), old;
    if (mdb_get(txn_, records_, &k, &old) != 0 || old.mv_size != kRecordSize) return false;
    uint8_t secondary[kSecondaryKeySize];
    // Copied for the same reason as in Rewrite: the record's bytes must not be read from the map
    // after the delete below.
    std::memcpy(secondary, static_cast<const uint8_t*>(old.mv_data) + kSecondaryKeyOffset, kSecondaryKeySize);
    MDB_val s = Val(secondary, kSecondaryKeySize);
    if (mdb_del(txn_, secondary_, &s, &k) != 0) return false;
    return mdb_del(txn_, records_, &k, nullptr) == 0;
  }

  int64_t ReadAllInKeyOrder() override {
    MDB_txn* txn = nullptr;
    // A read transaction of its own, apart from txn_, so the scan sees only committed records and
    // runs outside any batch.
    if (mdb_txn_begin(env_, nullptr, MDB_RDONLY, &txn) != 0) return -1;
    MDB_cursor* cursor = nullptr;
    int64_t n = 0;
    bool ordered = true;
    uint8_t record[kRecordSize], last[kMainKeySize] = {};
    if (mdb_cursor_open(txn, records_, &cursor) == 0) {
      MDB_val k, v;
      for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
        std::memcpy(record, v.mv_data, kRecordSize);
        if (n > 0 && std::memcmp(last, record, kMainKeySize) >= 0) ordered = false;
        std::memcpy(last, record, kMainKeySize);
        ++n;
      }
      mdb_cursor_close(cursor);
    }
    mdb_txn_abort(txn);
    return ordered ? n : -1;
  }

  int64_t CountRange(const uint8_t* low, const uint8_t* high) override {
    if (!txn_) return -1;
    MDB_cursor* cursor = nullptr;
    if (mdb_cursor_open(txn_, records_, &cursor) != 0) return -1;
    int64_t n = 0;
    MDB_val k = Val(low, kMainKeySize), v;
    // MDB_SET_RANGE starts at the first key not below low, and the loop stops past high, so both
    // ends count. For example, with low 10, high 12 and keys 10, 11, 12, 13, the answer is 3.
    for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_SET_RANGE); rc == 0;
         rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
      if (std::memcmp(k.mv_data, high, kMainKeySize) > 0) break;
      ++n;
    }
    mdb_cursor_close(cursor);
    return n;
  }

  int failed_commits_ = 0;

 private:
  MDB_env* env_ = nullptr;
  MDB_txn* txn_ = nullptr;
  MDB_dbi records_ = 0;
  MDB_dbi secondary_ = 0;
};

}  // namespace

// Never answers nullptr, and leaves the reason unset.
std::unique_ptr<RecordStore> MakeLmdbStore(std::string&) { return std::make_unique<LmdbStore>(); }

}  // namespace recbench
