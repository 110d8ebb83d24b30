// What the engine binding asks of an open dataset.
//
// The module's list of open datasets (cOpenDBs) holds datasets through this
// interface, without owning them. TQELDataSet implements it; its operations
// of the same names (DangerLockExklusiv, DangerUnlockExklusiv,
// StartBurstMode, EndBurstMode) are these.
//
// The contract of an implementation:
// - It registers itself when it has opened, through RegisterOpenTable
//   (qelvornixs.h) with its database name, and unregisters itself the same
//   way (register flag false) when it closes and when it is destroyed: the
//   list never holds a dataset that is gone.
// - CloseOpenTable closes it; its close unregisters it. (The list drops a
//   dataset that is still registered after CloseOpenTable returned, so a
//   close that failed cannot keep the list from emptying.)
// - The lock and burst operations raise when the engine refuses (the
//   dataset layer's -1028, "Exklusivelock failed" / "StartBurstMode
//   failed"); the unlocking ones do not raise.
#pragma once

#include "core/text/text.h"

class IOpenDataSet {
 public:
  virtual ~IOpenDataSet() = default;

  // The database (component) name the dataset opened under; "" for the
  // default database. Compared without regard to case.
  virtual String OpenTableDatabaseName() const = 0;
  // Closes the dataset (see above).
  virtual void CloseOpenTable() = 0;

  // The engine's exclusive file lock of the dataset's file, for writing or
  // for reading, and its release.
  virtual void DangerLockExklusiv(bool ForWrite) = 0;
  virtual void DangerUnlockExklusiv() = 0;

  // The engine's burst mode of the dataset's file (for writing or reading),
  // and its end.
  virtual void StartBurstMode(bool forWrite) = 0;
  virtual void EndBurstMode() = 0;
};
