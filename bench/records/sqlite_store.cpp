// SQLite as the benchmark runs it: one table of the records with a unique
// index on the main key and an index on the secondary key (the same shape as
// the engine's data file with its two key trees), prepared statements, and
// the operations grouped into transactions by the workload. The keyed form
// keeps the records in a table keyed by the main key (`WITHOUT ROWID`: a
// read by main key is one search of one tree), with an index on the
// secondary key, and rewrites only the payload where the workload changes
// only that.
//
// Durability: journal_mode=WAL with synchronous=OFF. A committed transaction
// is in the operating system's cache when the call returns, so it survives
// the end or the crash of the process but not of the machine; the engine
// gives the same (it writes every change through at the end of each call
// without forcing it to the disk), and LMDB runs with MDB_NOSYNC for the
// same reason.
#include <sqlite3.h>

#include <cstring>

#include "bench/records/record_store.h"

namespace recbench {
namespace {

class SqliteStore : public RecordStore {
 public:
  SqliteStore(bool batched, bool keyed) : batched_(batched), keyed_(keyed) {}
  ~SqliteStore() override { Close(); }

  bool Open(const std::string& folder, std::string& error) override {
    std::string path = folder + "/records.sqlite";
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      error = db_ ? sqlite3_errmsg(db_) : "sqlite3_open_v2 failed";
      return false;
    }
    const char* setup =
        keyed_ ? "PRAGMA journal_mode=WAL;"
                 "PRAGMA synchronous=OFF;"
                 "CREATE TABLE records(k BLOB PRIMARY KEY, s BLOB, v BLOB) WITHOUT ROWID;"
                 "CREATE INDEX records_s ON records(s);"
               : "PRAGMA journal_mode=WAL;"
                 "PRAGMA synchronous=OFF;"
                 "CREATE TABLE records(id INTEGER PRIMARY KEY, k BLOB NOT NULL, s BLOB NOT NULL, v BLOB NOT NULL);"
                 "CREATE UNIQUE INDEX records_k ON records(k);"
                 "CREATE INDEX records_s ON records(s);";
    if (!Exec(setup, error)) return false;
    return PrepareAll(error);
  }

  // Beside other processes: WAL (kept in the file), synchronous off, and a
  // busy time-out so that a writer waits for another instead of failing.
  bool Attach(const std::string& folder, std::string& error) override {
    std::string path = folder + "/records.sqlite";
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      error = db_ ? sqlite3_errmsg(db_) : "sqlite3_open_v2 failed";
      return false;
    }
    sqlite3_busy_timeout(db_, 10000);
    if (!Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;", error)) return false;
    return PrepareAll(error);
  }

  bool PrepareAll(std::string& error) {
    return Prepare(&insert_, "INSERT INTO records(k, s, v) VALUES(?1, ?2, ?3)", error) &&
           Prepare(&read_, "SELECT k, s, v FROM records WHERE k = ?1", error) &&
           Prepare(&rewrite_, "UPDATE records SET s = ?2, v = ?3 WHERE k = ?1", error) &&
           Prepare(&rewrite_tail_, "UPDATE records SET v = ?3 WHERE k = ?1", error) &&
           Prepare(&delete_, "DELETE FROM records WHERE k = ?1", error) &&
           Prepare(&scan_, "SELECT k, s, v FROM records ORDER BY k", error) &&
           Prepare(&count_, "SELECT count(*) FROM records WHERE k BETWEEN ?1 AND ?2", error) &&
           Prepare(&begin_, "BEGIN", error) && Prepare(&commit_, "COMMIT", error);
  }

  void Close() override {
    for (sqlite3_stmt** s : {&insert_, &read_, &rewrite_, &rewrite_tail_, &delete_, &scan_, &count_, &begin_, &commit_}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }

  void BeginBatch(bool) override {
    if (batched_) Step(begin_);
  }
  void EndBatch() override {
    if (batched_) Step(commit_);
  }

  bool Insert(const uint8_t* record) override {
    BindRecord(insert_, record);
    return Step(insert_) == SQLITE_DONE && sqlite3_changes(db_) == 1;
  }

  bool Read(const uint8_t* key, uint8_t* record) override {
    sqlite3_bind_blob(read_, 1, key, kMainKeySize, SQLITE_STATIC);
    bool found = sqlite3_step(read_) == SQLITE_ROW;
    if (found) CopyRow(read_, record);
    sqlite3_reset(read_);
    return found;
  }

  bool Rewrite(const uint8_t* record) override {
    BindRecord(rewrite_, record);
    return Step(rewrite_) == SQLITE_DONE && sqlite3_changes(db_) == 1;
  }

  bool RewriteTail(const uint8_t* record) override {
    BindRecord(rewrite_tail_, record);
    return Step(rewrite_tail_) == SQLITE_DONE && sqlite3_changes(db_) == 1;
  }

  bool Delete(const uint8_t* key) override {
    sqlite3_bind_blob(delete_, 1, key, kMainKeySize, SQLITE_STATIC);
    return Step(delete_) == SQLITE_DONE && sqlite3_changes(db_) == 1;
  }

  int64_t ReadAllInKeyOrder() override {
    int64_t n = 0;
    uint8_t record[kRecordSize], last[kMainKeySize] = {};
    bool ordered = true;
    while (sqlite3_step(scan_) == SQLITE_ROW) {
      CopyRow(scan_, record);
      if (n > 0 && std::memcmp(last, record, kMainKeySize) >= 0) ordered = false;
      std::memcpy(last, record, kMainKeySize);
      ++n;
    }
    sqlite3_reset(scan_);
    return ordered ? n : -1;
  }

  int64_t CountRange(const uint8_t* low, const uint8_t* high) override {
    sqlite3_bind_blob(count_, 1, low, kMainKeySize, SQLITE_STATIC);
    sqlite3_bind_blob(count_, 2, high, kMainKeySize, SQLITE_STATIC);
    int64_t n = sqlite3_step(count_) == SQLITE_ROW ? sqlite3_column_int64(count_, 0) : -1;
    sqlite3_reset(count_);
    return n;
  }

 private:
  bool Exec(const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      error = message ? message : "sqlite3_exec failed";
      sqlite3_free(message);
      return false;
    }
    return true;
  }
  bool Prepare(sqlite3_stmt** s, const char* sql, std::string& error) {
    if (sqlite3_prepare_v2(db_, sql, -1, s, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return false;
    }
    return true;
  }
  static void BindRecord(sqlite3_stmt* s, const uint8_t* record) {
    sqlite3_bind_blob(s, 1, record, kMainKeySize, SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, record + kSecondaryKeyOffset, kSecondaryKeySize, SQLITE_STATIC);
    constexpr size_t payload = kSecondaryKeyOffset + kSecondaryKeySize;
    sqlite3_bind_blob(s, 3, record + payload, kRecordSize - payload, SQLITE_STATIC);
  }
  static void CopyRow(sqlite3_stmt* s, uint8_t* record) {
    constexpr size_t payload = kSecondaryKeyOffset + kSecondaryKeySize;
    std::memcpy(record, sqlite3_column_blob(s, 0), kMainKeySize);
    std::memcpy(record + kSecondaryKeyOffset, sqlite3_column_blob(s, 1), kSecondaryKeySize);
    std::memcpy(record + payload, sqlite3_column_blob(s, 2), kRecordSize - payload);
  }
  static int Step(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc;
  }

  bool batched_;
  bool keyed_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* read_ = nullptr;
  sqlite3_stmt* rewrite_ = nullptr;
  sqlite3_stmt* rewrite_tail_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* scan_ = nullptr;
  sqlite3_stmt* count_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
};

}  // namespace

std::unique_ptr<RecordStore> MakeSqliteStore(bool batched, std::string&, bool keyed) {
  return std::make_unique<SqliteStore>(batched, keyed);
}

}  // namespace recbench
