// The machine-wide lock table of index-file transactions.
//
// Without the network flag, processes of one machine keep their transactions
// on an index file apart through a table in the shared memory
// "QELMap_QELVornixsLock", guarded by the mutex "Mut_QELVornixsLock" that
// lives in the same memory. A file (named by its key: its device and inode,
// engine/locking/TransactionLockKey.h) has an entry while anyone holds or
// waits for it. Readers share an entry while no change runs; a change holds
// it alone and waits until the readers in it have left. A writer that waits
// holds off readers that come after it (writer preference), so a stream of
// readers cannot starve it; among writers, a free entry goes to the one that
// asks first. A writer claims that preference only once it has waited about
// a millisecond: a short wait lets the readers that are running go on, which
// is cheaper than putting them to sleep. At most 20 files are held at once.
//
// Readers come and go without the mutex, so that the readers of one file do
// not queue for it (it is one cache line every processor would pass on): a
// reader takes a free reader place of the file's entry with one atomic
// compare-and-swap, then looks at the writer words; it leaves again when a
// writer holds or waits. A writer, under the mutex, first writes its writer
// word, then looks at the reader places, and holds the entry once they are
// empty; meanwhile the word keeps new readers out (it is "pending"). Both
// write before they look (sequentially consistent), so at least one of them
// sees the other: a reader and a writer are never in at once. An entry is
// freed when a writer leaves it and nobody else holds or waits for it; the
// last reader leaves it with its file (until the table needs room). It is
// freed under the mutex, its key first set to kFreeing (the key kept aside)
// and the reader places looked at after, so that a reader who took a place
// meanwhile is seen (the key goes back) or sees kFreeing (and leaves). An
// entry a killed program left at kFreeing is mended by the next one under
// the mutex (RepairFreeing).
//
// Table layout, version 3 (kTableBytes bytes, little-endian int32 words;
// fresh memory is zero):
//   0..79     the 20 slots of the earlier layout (version 1), each holding
//             kRetiredSlot, with owner words (160..239) 0 and sleeper words
//             (80..159) 0: see "Programs of the earlier layout" below
//   240       the layout version (3; 0 in a table of the earliest layout)
//   256..319  the mutex (platform NamedMutex::OpenIn, 64 bytes)
//   320 + 128 * (k - 1), entry k = 1..20, 32 words:
//     +0  key of the file, 0 = free entry, kFreeing while it is being freed
//     +1  writer: 1 + the process mark of the exclusive holder, or of the
//         writer pending until the readers in have left; 0 none
//     +2  the key of the entry while it is being freed (version 2 counted
//         the shared holders here)
//     +3  waiting writer: 1 + the process mark of the first writer waiting
//         behind another writer (it holds off new readers), 0 none
//     +4  change count, stepped at every release (what waiters sleep on)
//     +5  number of processes sleeping on the change count, so that a
//         release wakes sleepers only when there are any
//     +8 .. +31  the shared holders: 1 + their process marks (0 = free place)
// Keys and writer words are written under the mutex; reader places, change
// count and sleepers also without it (atomically).
//
// The table carries the scope of the record lock file of the process's tasks
// (platform/ipc/named_object.h: a namespace made of the lock file's device
// and inode, and its group), so every program and user on that data folder
// meets the same table, whatever its platform root, and the installation's
// group may use it.
//
// So that a process that dies holding an entry does not block that file for
// good (the memory outlives its processes), each table holds a liveness mark
// of its own for its whole life (platform LivenessMarks on the table's own
// file: byte kProcessMarkBase + m, the first free m from a start made of the
// process id), and writes 1 + m for every hold it takes (as writer, shared
// holder or waiting writer), under the mutex. A hold whose owner's mark
// nobody holds belongs to a dead process and is cleared under the mutex by
// the next program that waits for the file (it looks now and then while it
// waits) or finds the table full. A mark is taken only when its last holder
// has gone (ended or died): the holds still naming it are a dead holder's,
// and the new holder clears them before it takes any. So a transaction
// costs no system call for the mark; and a transaction nobody waits for
// costs no futex call, a read no mutex, a change the mutex twice.
//
// Programs of the earlier layouts may still run when a program of this
// layout starts (an upgrade while programs run); version 2 took readers
// under the mutex and its writers look before they write, which is not safe
// beside readers without it. Version 1 had one slot per file, held alone by
// readers and writers alike, the owner words and the marks as above. None
// of them mixes with this one: a program of this layout holds marks 1..20
// of the table's file shared for its whole life and fills the earliest
// slots with kRetiredSlot (owner 0: alive while mark k is held), so a
// program of version 1 finds no free slot while one of this layout runs,
// and its transactions fail after its wait. A program of this layout that
// opens a table some other program uses while the version is not 3 or the
// slots are not all retired (one of version 1 has used it since) refuses
// the table with a message (cLockLayoutExcept), and so does a program of
// version 2 that meets version 3. A table nobody else uses is made over
// into this layout.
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
#include <atomic>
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

// A table of another layout version is in use (the message says which).
class cLockLayoutExcept : public EFileMap {
 public:
  using EFileMap::EFileMap;
  const char* ClassName() const override { return "cLockLayoutExcept"; }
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
// Its slots are the entries above (Get, Set and Find see their keys).
class cMapLockArray : public cLockArray {
 public:
  // Where the process marks start in the table's file, and how many there are.
  static constexpr uint32_t kProcessMarkBase = 4096;
  static constexpr uint32_t kProcessMarks = 1u << 22;
  // The table's bytes and where its mutex lies in them.
  static constexpr uint32_t kLayoutVersion = 3;
  static constexpr uint32_t kVersionOffset = 240;
  static constexpr uint32_t kMutexOffset = 256;
  static constexpr uint32_t kEntriesOffset = kMutexOffset + platform::NamedMutex::kBlockSize;
  static constexpr uint32_t kEntryWords = 32;
  static constexpr uint32_t kReaderPlaces = 24;
  static constexpr uint32_t kTableBytes = kEntriesOffset + kSlots * kEntryWords * 4;
  // What the slots of the earlier layout hold while programs of this one run.
  static constexpr int32_t kRetiredSlot = -1;
  // The key of an entry while it is being freed (never a file's key).
  static constexpr int32_t kFreeing = -2;

  // What an attempt to take a hold found.
  enum class Take { kTaken, kBusy, kFull };

  // Maps the table with its mutex and marks in the scope (raises EFileMap or
  // EMutexExcept when it cannot, cLockLayoutExcept when programs of another
  // layout use it).
  explicit cMapLockArray(const AnsiString& name = "QELVornixsLock",
                         const platform::MachineObjectScope& scope = platform::DefaultObjectScope());
  ~cMapLockArray() override;

  // Index 1..20, else EListError: the key of entry `index`.
  int32_t Get(int index) override;
  void Set(int index, int32_t value) override;
  // Under the mutex: takes the file's entry alone, when nobody holds it
  // (the earlier interface: one holder per file).
  bool Add(int32_t value) override;
  // Under the mutex: gives back this table's exclusive hold of the file.
  bool Remove(int32_t value) override;
  // Waits for the mutex while its holder lives, at most the table's
  // dead-lock time-out (60000 ms); raises cLockMutexExcept "Cannot Lock
  // Mutex" when that passed. A holder that died leaves it at once.
  void Lock() override;
  void Unlock() override;

  // Under the mutex: tries to take the file's entry, shared or alone. The
  // entry (found or made) in *index, also when busy; kFull when the file has
  // none and none is free. A writer (`instance`: the task asking) that
  // finds no other writer becomes the pending one and holds the entry once
  // the readers in have left (a later try); one that finds another writer
  // and `claims` becomes the waiting writer when there is none. Both hold
  // off new readers. *changes (when given): the entry's change count read
  // before its holders were looked at, what a wait after kBusy waits on.
  Take TryTake(int32_t key, bool exclusive, int* index, bool claims = true, int64_t instance = 0,
               int32_t* changes = nullptr);
  // Without the mutex: tries to take entry `index` shared for `key`; kFull
  // when the entry no longer is the key's.
  Take TryTakeShared(int32_t key, int index);
  // Gives back one hold of this table on entry `index` (the exclusive one,
  // under the mutex, when it has it; a shared one also without it); false
  // when it has none there.
  bool Release(int index);
  // Under the mutex: this table stops waiting as a writer for entry `index`
  // (a pending writer word of its task goes too).
  void StopWaiting(int index);
  // Under the mutex: entries a program killed while it freed them left at
  // kFreeing get their key back (a reader is in) or are freed.
  void RepairFreeing();
  // Whether this table holds entry `index` alone / shared (its own count).
  bool HoldsExclusive(int index) const { return FExclusive[index]; }
  int HoldsShared(int index) const { return FShared[index].load(); }

  // Without the mutex: the entry's key read atomically.
  int32_t Poll(int index) const;
  // Without the mutex: the entry's change count (stepped at every release).
  int32_t Changes(int index) const;
  // Without the mutex: sleeps (about a millisecond at most) while the
  // change count of entry `index` is still `changes`; with `poll_first`
  // it polls the count for up to 50 microseconds before (the first wait
  // of a take: most holds end within that; later waits of a long one only
  // sleep, so a program that waits long costs no processor).
  void WaitForChange(int index, int32_t changes, bool poll_first = false) const;
  // Wakes the processes sleeping in WaitForChange on entry `index`.
  void WakeWaiters(int index) const;
  // Without the mutex: sleeps while entry `index` still holds `value`.
  void WaitWhileHolding(int index, int32_t value) const;
  // Whether a holder of the non-free entry (writer or shared) is alive:
  // this table, or another process keeps its mark. Without the mutex only
  // a hint.
  bool HolderAlive(int index) const;
  // Whether every owner named in entry `index` (holders and the waiting
  // writer) is alive (a hint without the mutex).
  bool AllAlive(int index) const;
  // Under the mutex: clears every hold whose holder died; answers how many.
  int ReclaimDead();
  // Under the mutex: the entry holding old_value gets new_value.
  bool Renumber(int32_t old_value, int32_t new_value);
  // The mutex (for tests and diagnostics).
  cMutex& Mutex() { return FMutex; }
  // Whether this table holds an entry now (one it took and has not given back).
  bool HoldsSlots() const;
  // Whether the table mapped is still the one of its name, which every
  // program that opens the table meets: false once it was removed from
  // /dev/shm (one stat; in the objects folder always, without one: see
  // platform::SharedMemory::StillNamed).
  bool StillNamed() const { return FMap.StillNamed(); }

 private:
  int32_t* Word(uint32_t offset) const;
  int32_t* Entry(int index) const;
  // Under the mutex: makes the table one of this layout, joins it, or
  // raises cLockLayoutExcept.
  void CheckLayout(const AnsiString& name);
  // Takes this table's process mark and clears the holds a dead holder of
  // that mark left (under the mutex); false when no mark could be had.
  bool TakeProcessMark();
  bool OwnerAlive(int32_t owner) const;
  // Under the mutex: clears the holds of `owner` (or of every dead owner,
  // owner 0) in entry `index`; answers how many.
  int ClearHolds(int index, int32_t owner);
  // Under the mutex: frees the entry when nobody holds or waits for it.
  void FreeIfEmpty(int index);
  // Whether a reader place of the entry is taken (sequentially consistent).
  bool AnyReader(const int32_t* entry) const;
  // Gives back one reader place of this table in the entry; false when it
  // has none there.
  bool GiveBackAPlace(int32_t* entry);
  void CheckIndex(int index) const;

  cFileMap FMap;
  cMutex FMutex;
  platform::LivenessMarks FMarks;
  // 1 + the number of this table's process mark (0: none).
  int32_t FOwnerId = 0;
  // This table's holds per entry: alone, and how many shared (readers of
  // several tasks count without the mutex).
  std::array<bool, kSlots + 1> FExclusive{};
  std::array<std::atomic<int>, kSlots + 1> FShared{};
  // The task whose writer word is pending in the entry (under the mutex).
  std::array<bool, kSlots + 1> FPending{};
  std::array<int64_t, kSlots + 1> FPendingInstance{};
};

// Waits until nobody holds the file's key (its device and inode,
// engine/locking/TransactionLockKey.h) and takes its entry alone: the
// protocol of changes without the network flag. Waits without the mutex,
// pumping the host's messages, and gives up 60000 ms (scaled clock) after
// the first attempt. Holds of dead holders are cleared. An exception is
// reported with its message, " Instance : ", the instance, " FileNo   : "
// and the key (place "LockFile") and raised again; a writer that gave up or
// raised holds nobody off any more.
bool TableLock(cMapLockArray& table, int64_t instance, int32_t key);
// The same for a read: waits while a change runs or a writer waits, then
// shares the entry with the other readers (without the mutex when the
// file's entry is there).
bool TableLockShared(cMapLockArray& table, int64_t instance, int32_t key);
// Gives back this table's hold of the key (alone, under the mutex; else one
// shared, without it); a missing one is reported "UnlockHandle not found"
// (place "UnlockFile"). Exceptions as TableLock's, place "Unlock".
void TableUnlock(cMapLockArray& table, int64_t instance, int32_t key);
// The entry holding old_number gets new_number.
void TableRenumber(cMapLockArray& table, int32_t old_number, int32_t new_number);

// Dispatches the host's pending window messages (the wait of TableLock).
void PumpMessages();
