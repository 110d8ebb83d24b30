// The engine's network mode and the share test.
//
// On a network installation (several workstations share the data folder)
// index-file transactions are guarded by byte-range locks on the header page
// (engine/locking/cIdxLocking.h); otherwise by the machine-wide lock table
// (engine/locking/cLockArray.h). The mode is one process-wide flag, set by the
// first task registration or by the export that switches it.
#pragma once

#include <cstdint>

#include "core/text/text.h"

class NetworkRecord {
 public:
  // The process-wide record, filled on first use: flag off, the user's login
  // name (empty when unknown), network id 0, lock name "LOCK.TMP".
  static NetworkRecord& Instance();
  // Frees the record (library unload); the next Instance makes a fresh one.
  static void Free();

  void SetInstalled() { FInstalled = true; }
  void ClearInstalled() { FInstalled = false; }
  void SetInstalled(bool on) { FInstalled = on; }
  bool IsInstalled() const { return FInstalled; }
  const AnsiString& UserName() const { return FUserName; }
  int32_t NetworkId() const { return FNetworkId; }
  const AnsiString& LockName() const { return FLockName; }

 private:
  NetworkRecord();

  bool FInstalled = false;
  AnsiString FUserName;
  int32_t FNetworkId = 0;
  AnsiString FLockName = "LOCK.TMP";
};

// Whether the network flag is set (shorthand).
inline bool NetworkIsInstalled() { return NetworkRecord::Instance().IsInstalled(); }

// Whether the file system grants region locks: writes a short line into a
// new temporary file ("QEL" prefix), opens it again sharing read and write,
// locks bytes 0..1 and closes it. The file is erased in every case.
bool ShareTest();
