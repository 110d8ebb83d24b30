/*
 * Takes and releases byte-range locks on an index file through MulLock and MulUnlock, retrying
 * with pauses until a time limit runs out. Lock counts nesting and chooses the path: LockShared
 * rotates one shared byte over 753..2000, while a writer calls LockByte on the write range up to
 * six times. Each path records the region it tried. Unlock releases that region only when the
 * count falls from 1.
 */
#include "engine/locking/cIdxLocking.h"

#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/Ticks.h"
#include "engine/io/FileErrors.h"
#include "engine/io/MulDosFile.h"
#include "engine/net/NetworkRecord.h"
#include "platform/clock.h"
#include "platform/ipc/named_object.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.idxlocki.idxlocking"); }

// One lock attempt; answers the work error it left (taken), 0 on success.
int32_t TryLock(DosFileVar& file, int32_t start, int32_t length, bool exclusive) {
  bool ok = MulLock(file, start, length, exclusive);
  // The task's work error is taken (cleared) here. A failure that set no error counts as a lock
  // conflict.
  int32_t error = TakeWorkError(file.Task());
  return ok ? 0 : (error != 0 ? error : kWeLocked);
}

}  // namespace

void cIdxLocking::ReportDeadLock() { ReportWithPlace(Log(), "cIdxLocking.LockByte: " + MulFileName(*FFile), "DeadLock"); }

bool cIdxLocking::LockByte(int32_t start, int32_t length, bool exclusive) {
  const uint32_t begun = EngineTickCount();
  int32_t error = 0;
  for (uint32_t attempt = 0;; ++attempt) {
    error = TryLock(*FFile, start, length, exclusive);
    if (error != kWeLocked) break;  // granted, or a failure that waiting cannot mend
    if (TicksSince(begun) >= kDeadLockTimeout) break;
    platform::PauseAfterFailedAttempt(attempt);
  }
  // The range is recorded even when the lock was not granted; FHeld then stays false, so Unlock
  // releases nothing.
  FLockedStart = start;
  FLockedLength = length;
  if (error == 0) {
    FHeld = true;
    return true;
  }
  // A timeout only reports the dead lock. Any other error is kept, under function 34, with no
  // message shown.
  if (error == kWeLocked) ReportDeadLock();
  else SetErrorSilently(FFile->Task(), kFnLocking, error);
  return false;
}

bool cIdxLocking::NetworkReadLock(bool exclusive) {
  if (!NetworkIsInstalled()) return true;
  if (!LockByte(kNetworkReadLockByte, 1, exclusive)) return false;
  FKind = kIdxLockNetworkRead;
  ++FCount;
  return true;
}

bool cIdxLocking::LockShared() {
  const uint32_t begun = EngineTickCount();
  int32_t byte = kSharedLockFirst;
  for (uint32_t attempt = 0;; ++attempt) {
    int32_t error = TryLock(*FFile, byte, 1, false);
    if (error == 0) {
      FLockedStart = byte;
      FLockedLength = 1;
      FHeld = true;
      return true;
    }
    if (error != kWeLocked) {
      SetErrorSilently(FFile->Task(), kFnLocking, error);
      return false;
    }
    if (TicksSince(begun) >= kDeadLockTimeout) break;
    // Each retry tries the next byte, wrapping from 2000 back to 753.
    byte = byte == kSharedLockLast ? kSharedLockFirst : byte + 1;
    platform::PauseAfterFailedAttempt(attempt);
  }
  FLockedStart = kSharedLockFirst;
  FLockedLength = 1;
  ReportDeadLock();
  SetFileError(FFile->Task(), MulFileName(*FFile), false, kWeLocked, kFnLocking);
  return false;
}

void cIdxLocking::Lock(uint8_t kind) {
  // A nested Lock of the same kind only reports "Lockcounter <> 0" and raises the count.
  if (FCount > 0 && FKind != kind) throw EIdxLockInvalid(u"Ung\u00FCltiger Locktype");
  if (FCount > 0) {
    ReportWithPlace(Log(), "Lockcounter <> 0", "");
    ++FCount;
    return;
  }
  FKind = kind;
  if (kind == kIdxLockShared) {
    LockShared();
  } else {
    bool taken = false;
    for (int round = 0; round < kWriteLockRounds && !taken; ++round) {
      taken = LockByte(kExclusiveLockStart, kExclusiveLockLength, true);
      // LockByte sets no work error on a timeout, so a nonzero error here means some other
      // failure.
      if (!taken && PeekWorkError(FFile->Task()) != 0) break;  // not a lock conflict
    }
    if (!taken && PeekWorkError(FFile->Task()) == 0) {
      ReportWithPlace(Log(), "Fatal-Write-DeadLock", "Locking");
      SetFileError(FFile->Task(), MulFileName(*FFile), false, kWeLocked, kFnLocking);
    }
  }
  // The count rises even after a failure, so every Lock needs its own Unlock.
  ++FCount;
}

void cIdxLocking::Unlock() {
  // At count 0 this does nothing, which lets UnlockAll and the destructor call it freely.
  if (FCount <= 0) return;
  if (FCount == 1) {
    if (FHeld) {
      // A release must not show or replace the error of the transaction.
      ErrorPair pair = GetErrorPair(FFile->Task());
      SetErrorSilently(FFile->Task(), 0, 0);
      MulUnlock(*FFile, FLockedStart, FLockedLength);
      SetErrorPair(FFile->Task(), pair);
      FHeld = false;
    }
    FKind = kIdxLockNone;
  }
  --FCount;
}

void cIdxLocking::UnlockAll() {
  while (FCount > 0) Unlock();
}
