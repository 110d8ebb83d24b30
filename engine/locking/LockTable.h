// The process's lock table (engine/locking/cLockArray.h) and how an index
// file's transaction takes and gives back its slot (in network mode too,
// before its byte-range lock: the slot orders the programs of one machine).
//
// The table lies in the scope of the record lock file that the process's
// first task named (SetLockTableScope), else in the platform root's. In the
// objects folder (platform/ipc/object_folder.h) it stays the one every
// program meets for as long as the process runs.
//
// In the fall-back (/dev/shm) the table, its mutex and marks can be removed
// while programs map them (systemd-logind's RemoveIPC, a clean-up); the next
// program makes new ones. So a transaction that takes a slot while its
// process holds none looks at the table's name after it took the slot
// (cMapLockArray::StillNamed): a table no longer named is left - the slot
// given back, the three objects of the names opened (made when missing) -
// and the slot taken there. Looked at after the slot is taken, a removal
// cannot fall between the look and the slot unnoticed: a program that
// still took its slot on the old table took it before the removal, where the
// programs that left the table see it. For they keep a table they left
// until no living holder has a slot on it any more, and take no slot on the
// new one before that: a transaction that was running on the old table at
// the removal ends before theirs begins. A process that holds a slot (inside
// a transaction, an exclusive hold) takes its further slots on the table it
// holds them on, and moves only once it holds none.
//
// What remains: a program that never took a slot on the old table (started
// after the removal, or idle for the whole life of a table that was removed
// again before it) does not wait for a transaction that was running on it at
// its removal. Only the table's name is looked at: the three objects are
// made by the program that opens them first and removed together.
#pragma once

#include <cstdint>
#include <string>

#include "core/text/text.h"

class cMapLockArray;

// The process's lock table (opened on first use).
cMapLockArray& LockObject();

// Takes the transaction slot of the key (TableLock on the process's table,
// TableLockShared for a read that shares the file with other readers), as
// described above; false when it could not be had within the table's wait
// (the caller sets work error 16).
bool TakeTransactionSlot(int64_t instance, int32_t key, bool shared = false);
// Gives the slot back (TableUnlock on the table it was taken on).
void ReleaseTransactionSlot(int64_t instance, int32_t key);
// How many slots this process has taken so far (a number that changes with
// every transaction that takes one).
uint64_t TransactionSlotsTaken();

// Fixes the scope of the lock table from the shared lock file (at the first
// registration, while the process has no task and so no transaction): the
// table of another scope is let go, the next LockObject opens this one. In
// local mode the process holds the place of the lock file's objects
// (platform/ipc/object_place.h) for as long as the scope is set, and the
// table lies there: false, with the refusal (German, UTF-8), when other
// programs of the lock file keep its objects in another place (the scope
// is then the platform root's).
bool SetLockTableScope(const AnsiString& lock_file, std::string* refusal);
// Frees the process's lock table (library unload) and the removed tables it
// still keeps: the slots this process still holds are cleared, and its
// mappings, mutexes and mark files are let go. The shared objects stay for
// the other processes. The next LockObject opens them again.
void FreeLockObject();
