// The machine-wide lock table of index-file transactions.
//
// Without the network flag, processes of one machine keep their transactions
// on an index file apart through a table of 20 int32 slots in the shared
// memory "QELMap_QELVornixsLock", guarded by the mutex "Mut_QELVornixsLock"
// that lives in the same memory: a transaction takes a slot holding the
// file's key (its device and inode, engine/locking/TransactionLockKey.h),
// and every other transaction on that file (of any process or task) waits
// until the slot is free again.
//
// Table layout (kTableBytes = 320 bytes, little-endian): slot k (k = 1..20)
// is the int32 at byte 4 * (k - 1); 0 = free. After the slots, at byte
// 80 + 4 * (k - 1), the number of processes sleeping on slot k
// (WaitWhileHolding), so that a release wakes sleepers only when there are
// any. At byte 160 + 4 * (k - 1) the owner of slot k: 1 + the number of its
// holder's process mark (below), 0 when the holder keeps a mark of the slot
// itself. At byte 256 (kMutexOffset) the mutex (platform NamedMutex::OpenIn,
// 64 bytes). Fresh memory is zero.
//
// The table carries the scope of the record lock file of the process's tasks
// (platform/ipc/named_object.h: a namespace made of the lock file's device
// and inode, and its group), so every program and user on that data folder
// meets the same table, whatever its platform root, and the installation's
// group may use it.
//
// So that a process that dies holding a slot does not block that file for
// good (the memory outlives its processes), each table holds a liveness mark
// of its own for its whole life (platform LivenessMarks on the table's own
// file: byte kProcessMarkBase + m, the first free m from a start made of the
// process id), and writes 1 + m as the owner of every slot it takes, before
// the slot, under the mutex. A slot whose owner's mark nobody holds belongs
// to a dead process and is reclaimed under the mutex. A mark is taken only
// when its last holder has gone (ended or died): the slots still naming it
// are a dead holder's, and the new holder frees them before it takes any
// slot. So a transaction costs no system call for the mark. A slot whose
// owner is 0 falls back to the mark of the slot itself (byte k).
//
// Slots, mutex and marks are one object, made and removed together: in
// /dev/shm, where the table can be removed while programs map it
// (systemd-logind's RemoveIPC, a clean-up), a program that opens the table
// meets the mutex and the marks of the programs that use that table, never
// those of a removed one (a clean-up removes files one by one: with three
// objects, two programs could meet one table under two mutexes, or each
// take the other's slots for those of a dead holder). How a program notices
// the removal and goes over to the table of the name:
// engine/locking/LockTable.h.
#pragma once

#include <array>
#include <cstdint>

#include "core/base/Exception.h"
#include "core/text/text.h"
#include "engine/locking/cFileMap.h"
#include "engine/locking/cMutex.h"

class cLockMutexExcept : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "cLockMutexExcept"; }
};

// A table of 20 int32 slots (1..20); 0 marks a free slot and is never stored.
class cLockArray {
 public:
  static constexpr int kSlots = 20;

  virtual ~cLockArray() = default;
  // Virtual operations in their slot order.
  virtual int32_t Get(int index) = 0;
  virtual void Set(int index, int32_t value) = 0;
  virtual bool Ready() { return true; }
  // The first free slot gets the value; false when all 20 are taken.
  virtual bool Add(int32_t value);
  // The first slot holding the value becomes free; false when none holds it.
  virtual bool Remove(int32_t value);
  // The first slot holding the value, -1 when none.
  virtual int Find(int32_t value);
  virtual void Lock() {}
  virtual void Unlock() {}
};

// The lock table in shared memory. One per process (see engine/locking/LockTable.h).
class cMapLockArray : public cLockArray {
 public:
  // Where the process marks start in the table's file, and how many there are.
  static constexpr uint32_t kProcessMarkBase = 4096;
  static constexpr uint32_t kProcessMarks = 1u << 22;
  // The table's bytes and where its mutex lies in them.
  static constexpr uint32_t kMutexOffset = 256;
  static constexpr uint32_t kTableBytes = kMutexOffset + platform::NamedMutex::kBlockSize;

  // Maps the table with its mutex and marks in the scope (raises EFileMap or
  // EMutexExcept when it cannot).
  explicit cMapLockArray(const AnsiString& name = "QELVornixsLock",
                         const platform::MachineObjectScope& scope = platform::DefaultObjectScope());
  ~cMapLockArray() override;

  // Index 1..20, else EListError.
  int32_t Get(int index) override;
  void Set(int index, int32_t value) override;
  bool Add(int32_t value) override;
  bool Remove(int32_t value) override;
  // Waits for the mutex while its holder lives, at most the table's
  // dead-lock time-out (60000 ms); raises cLockMutexExcept "Cannot Lock
  // Mutex" when that passed. A holder that died leaves it at once.
  void Lock() override;
  void Unlock() override;

  // Without the mutex: the slot read atomically.
  int32_t Poll(int index) const;
  // Without the mutex: sleeps (about a millisecond at most) while slot
  // `index` still holds `value`, waking as soon as it is cleared.
  void WaitWhileHolding(int index, int32_t value) const;
  // Wakes the processes sleeping in WaitWhileHolding on slot `index`.
  void WakeWaiters(int index) const;
  // Whether the holder of a non-zero slot is alive: this table added it, or
  // another process keeps its mark. Without the mutex only a hint.
  bool HolderAlive(int index) const;
  // Under the mutex: frees every slot whose holder died; answers how many.
  int ReclaimDead();
  // Under the mutex: the slot holding old_value gets new_value.
  bool Renumber(int32_t old_value, int32_t new_value);
  // The mutex (for tests and diagnostics).
  cMutex& Mutex() { return FMutex; }
  // Whether this table holds a slot now (one it added and has not freed).
  bool HoldsSlots() const;
  // Whether the table mapped is still the one of its name, which every
  // program that opens the table meets: false once it was removed from
  // /dev/shm (one stat; in the objects folder always, without one: see
  // platform::SharedMemory::StillNamed).
  bool StillNamed() const { return FMap.StillNamed(); }

 private:
  int32_t* Slot(int index) const;
  int32_t* Sleepers(int index) const;
  int32_t* Owner(int index) const;
  // Takes this table's process mark and frees the slots a dead holder of
  // that mark left (under the mutex); false when no mark could be had.
  bool TakeProcessMark();
  void CheckIndex(int index) const;
  void ClearSlot(int index);

  cFileMap FMap;
  cMutex FMutex;
  platform::LivenessMarks FMarks;
  // 1 + the number of this table's process mark (0: none).
  int32_t FOwnerId = 0;
  // The value each slot held when this table added it (0: not ours).
  std::array<int32_t, kSlots + 1> FOurs{};
};

// Waits until no slot holds the file's key (its device and inode,
// engine/locking/TransactionLockKey.h) and takes one for it: the protocol of
// index-file transactions without the network flag. Polls the held slot
// without the mutex, pumping the host's messages, and gives up 60000 ms
// (scaled clock) after the first attempt. A slot of a dead holder is
// reclaimed at once. An exception is reported with its message,
// " Instance : ", the instance, " FileNo   : " and the key (place
// "LockFile") and raised again.
bool TableLock(cMapLockArray& table, int64_t instance, int32_t key);
// Frees the slot of the key; a missing entry is reported
// "UnlockHandle not found" (place "UnlockFile"). Exceptions as TableLock's,
// place "Unlock".
void TableUnlock(cMapLockArray& table, int64_t instance, int32_t key);
// The slot holding old_number gets new_number.
void TableRenumber(cMapLockArray& table, int32_t old_number, int32_t new_number);

// Dispatches the host's pending window messages (the wait of TableLock).
void PumpMessages();
