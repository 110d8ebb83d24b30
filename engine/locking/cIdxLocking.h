// Byte-range locks of index-file transactions in network mode.
//
// With the network flag set, processes on several workstations order their
// transactions on an index file by region locks on its 2048-byte header page
// (locks never change the content; the lock regions overlap header fields):
//
//   lock                              bytes          mode
//   network read lock (around open)   2, length 1    as asked
//   read transaction                  one byte of 753..2000, length 1   shared
//   write transaction                 2..2003, length 2002              exclusive
//   never locked                      0..1
//
// A reader's shared byte overlaps the writer's range, so a writer waits until
// no reader holds a byte and readers wait while a writer holds the range.
// Locks belong to the opening's platform handle: two tasks (two handles) of
// one process exclude each other like two processes, and a process that dies
// releases its locks at once.
//
// Waits never spin: each failed attempt is followed by a short pause. A
// single LockByte gives up after 60001 ms (scaled clock) and reports the dead
// lock; a writer gives up after six such rounds ("Fatal-Write-DeadLock",
// work error 16, function 34); a reader gives up after 60001 ms as well
// (work error 16), so that a hung writer cannot freeze every reader.
#pragma once

#include <cstdint>

#include "core/base/Exception.h"
#include "core/text/text.h"

class DosFileVar;

class EIdxLockInvalid : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EIdxLockInvalid"; }
};

enum IdxLockKind : uint8_t { kIdxLockNone = 0, kIdxLockNetworkRead = 1, kIdxLockShared = 2, kIdxLockExclusive = 3 };

// Lock regions on the header page.
constexpr int32_t kNetworkReadLockByte = 2;
constexpr int32_t kSharedLockFirst = 753;
constexpr int32_t kSharedLockLast = 2000;
constexpr int32_t kExclusiveLockStart = 2;
constexpr int32_t kExclusiveLockLength = 2002;
constexpr uint32_t kDeadLockTimeout = 60001;
constexpr int kWriteLockRounds = 6;
constexpr int32_t kFnLocking = 34;

class cIdxLocking {
 public:
  explicit cIdxLocking(DosFileVar* file) : FFile(file) {}
  ~cIdxLocking() { UnlockAll(); }
  cIdxLocking(const cIdxLocking&) = delete;
  cIdxLocking& operator=(const cIdxLocking&) = delete;

  // Tries the region lock until it is granted or 60001 ms have passed; a
  // failure is reported ("cIdxLocking.LockByte: " + file, place "DeadLock").
  // Records the range (also after a failure). A failure other than a lock
  // conflict ends the attempts at once and leaves its work error set.
  bool LockByte(int32_t start, int32_t length, bool exclusive);
  // Without the network flag: true, nothing locked. Else locks byte 2.
  bool NetworkReadLock(bool exclusive);
  // kIdxLockShared takes a shared byte, any other kind the write range.
  // Raises EIdxLockInvalid "Ungültiger Locktype" while a lock of another
  // kind is held. A failure sets work error 16 (the count rises anyway).
  void Lock(uint8_t kind);
  // At count 1 releases the range; lowers the count.
  void Unlock();
  void UnlockAll();

  uint8_t Kind() const { return FKind; }
  int32_t Count() const { return FCount; }
  // Whether a region is locked right now.
  bool Held() const { return FHeld; }
  int32_t LockedStart() const { return FLockedStart; }
  int32_t LockedLength() const { return FLockedLength; }

 private:
  bool LockShared();
  void ReportDeadLock();

  DosFileVar* FFile;
  uint8_t FKind = kIdxLockNone;
  int32_t FCount = 0;
  int32_t FLockedStart = 0;
  int32_t FLockedLength = 0;
  bool FHeld = false;
};
