// The generation marks of index files in shared memory, beside the lock table.
//
// Without the network flag every transaction on an index file holds its slot
// of the lock table, and used to read the file's generation counter (one
// `pread`) to learn whether another task or process wrote the file since.
// This table lets it skip that read when nothing changed: each index file
// (by device and inode) has a generation here, stepped by every writer of
// that file's header *before* the header is written, under the transaction
// lock. A reader that saw generation g when it last read the counter, and
// finds g again, knows that no header (so no counter) was written since: a
// writer killed after its step but before or during its header write leaves
// the generation stepped, so the reader reads the counter as before.
//
// Layout of "QELMap_QELVornixsLock.gen" (kEntries entries of 32 bytes;
// fresh memory is zero):
//   +0  uint32 state: 0 free, 1 in use (written last, under the table mutex)
//   +4  uint32 unused (0)
//   +8  uint64 device of the index file
//   +16 uint64 inode of the index file
//   +24 uint64 generation (stepped atomically; wraps)
// Entries are found by open addressing from a hash of device and inode and
// never leave the table, so an entry's number stays valid for the table's
// life. A full table gives no entry: such files are always read (as before).
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "engine/locking/cFileMap.h"
#include "platform/ipc/file_identity.h"

class cMutex;

class cGenerationTable {
 public:
  static constexpr uint32_t kEntries = 4096;
  static constexpr uint32_t kEntrySize = 32;

  // Maps "QELMap_" + name + ".gen" in the scope (raises EFileMap).
  cGenerationTable(const AnsiString& name, const platform::MachineObjectScope& scope);

  // The entry of the file; when it has none, one is added under `mutex`
  // (the lock table's). -1 when the table is full.
  int32_t Entry(const platform::FileIdentity& file, cMutex& mutex);
  // Whether entry `entry` (a value Entry gave) belongs to the file.
  bool Holds(int32_t entry, const platform::FileIdentity& file) const;
  // The entry's generation now.
  uint64_t Load(int32_t entry) const;
  // Steps the entry's generation; answers the value before the step.
  uint64_t Step(int32_t entry);
  // A number of this table object, unique in the process: a generation seen
  // in one table object is never compared with another's.
  uint64_t Serial() const { return FSerial; }

 private:
  uint8_t* At(int32_t entry) const;
  int32_t Search(const platform::FileIdentity& file, bool* free_found, int32_t* free_entry) const;

  cFileMap FMap;
  uint64_t FSerial;
};
