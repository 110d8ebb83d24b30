// The memory the engine's caches of one process keep between calls.
//
// A task's index page cache keeps its maximum of pages as its own rules say
// (engine/cache/cCacheList.h); the pages it keeps beyond that, and the
// records of the record caches (engine/cache/cRecordCache.h), it keeps only
// within one budget for the whole process: the environment variable
// QEL_ENGINE_CACHE_MB (whole mebibytes, 0 to 65536; default 64) read at the
// first use, or SetLimit.
//
// Each such cache is a holder: it tells what memory it holds now and gives
// back its least recently used entries when asked. After every addition a
// holder asks the budget to balance: while the process holds more than the
// limit, the holders give back, the one that holds most first, until the
// process holds fifteen sixteenths of the limit (so that the next additions
// do not trim again at once) or nobody has more to give (pinned pages,
// changed pages, boost mode). So the caches share the budget in the end
// about evenly between the files and tasks in use.
//
// Only the engine's calling thread uses it (one thread in the engine at a
// time, engine/exports/CallGuard.h).
#pragma once

#include <cstdint>
#include <vector>

class cCacheHolder {
 public:
  virtual ~cCacheHolder() = default;
  // The bytes of memory the holder keeps now under the budget.
  virtual int64_t HeldBytes() const = 0;
  // Lets go of least recently used entries worth at least `bytes` where it
  // can (fewer when the rest is in use); answers the bytes let go.
  virtual int64_t GiveBack(int64_t bytes) = 0;
};

class cCacheBudget {
 public:
  static constexpr int64_t kDefaultMebibytes = 64;
  static constexpr int64_t kMaxMebibytes = 65536;

  // The process's budget (made at the first use with the setting).
  static cCacheBudget& Process();
  // Frees the process's budget (library unload, once the tasks and their
  // caches are gone); a later use makes it anew.
  static void FreeProcess();
  // The limit a setting's text gives: whole mebibytes 0..65536; anything
  // else (empty, not a number, out of range) gives the default.
  static int64_t LimitFromSetting(const char* text);

  explicit cCacheBudget(int64_t limit_bytes) : FLimit(limit_bytes < 0 ? 0 : limit_bytes) {}
  cCacheBudget(const cCacheBudget&) = delete;
  cCacheBudget& operator=(const cCacheBudget&) = delete;

  int64_t Limit() const { return FLimit; }
  // A new limit (below 0 counts as 0); the holders give back at once what
  // exceeds it.
  void SetLimit(int64_t bytes);

  void Join(cCacheHolder* holder);
  void Leave(cCacheHolder* holder);
  // What all holders keep now.
  int64_t HeldBytes() const;
  // Asks the holders to give back while more than the limit is held (see
  // above).
  void Balance();

 private:
  int64_t FLimit;
  std::vector<cCacheHolder*> FHolders;
  bool FBalancing = false;
};
