// One transaction on an index file: its kind, start time and lock.
#pragma once

#include <cstdint>

#include "engine/base/Ticks.h"

class cKeyIdentity;
class cDtaFileCache;

class cTransActionData {
 public:
  // The lock number of a transaction that could not take its lock.
  static constexpr int32_t kNoLock = 0xFFFF;

  cTransActionData(bool write, bool external) : FWrite(write), FExternal(external) {}
  cTransActionData(bool write, cKeyIdentity* identity, int32_t lock_number)
      : FWrite(write), FLockNumber(lock_number), FIdentity(identity) {}

  void SetLockNumber(int32_t number) { FLockNumber = number; }
  void SetIdentity(cKeyIdentity* identity) { FIdentity = identity; }
  // When the flag turns on and there is an identity, the identity forgets its
  // pending header changes.
  void SetAborted(bool aborted);

  uint32_t FStartTick = EngineTickCount();
  bool FWrite = false;
  int32_t FLockNumber = 0;
  cKeyIdentity* FIdentity = nullptr;
  bool FAborted = false;
  // The data file's page cache, held aside during a write transaction (not
  // owned here: the data file takes it back when the transaction ends).
  cDtaFileCache* FParkedDataCache = nullptr;
  // The transaction switched the identity's bulk reading on.
  bool FBoost = false;
  // A long-held exclusive transaction started by a caller.
  bool FExternal = false;
  // The transaction holds the task's changed pages back until it ends.
  bool FHoldsWriteBack = false;
};
