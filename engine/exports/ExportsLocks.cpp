// Exports of record locks and of a caller's exclusive hold on a file.
#include "engine/data/DataFile.h"
#include "engine/exports/ExportFrame.h"
#include "engine/io/FileErrors.h"

using namespace vorx;

int32_t IdxLockRec(int32_t task, int32_t file, void* buffer) {
  return BufferCall("IdxLockRec", "IdxLockRec", task, file, buffer,
                    {{kWeNotFound, idxResNotFound}, {kWeRecordLocked, idxResLocked}}, idxResFailed,
                    [&](DataFile& f) { return f.LockRecord(buffer); });
}

int32_t IdxUnlockRec(int32_t task, int32_t file, void* buffer) {
  return BufferCall("IdxUnlockRec", "IdxUnlockRec", task, file, buffer, {{kWeNotFound, idxResNotFound}},
                    idxResFailed, [&](DataFile& f) { return f.UnlockRecord(buffer); });
}

// -1 when the file is held now, else 0 (also for an unknown file and on an
// exception).
int32_t IdxDangerLockFileExclusiv(int32_t task, int32_t file, int32_t forWrite) {
  return FileCall(
      "IdxDangerLockFileExclusiv", "IdxDangerLockFileExclusivExt", task, file,
      [&](DataFile& f) -> int32_t {
        const bool held = f.LockFileExclusivExt(forWrite != 0, true);
        TakeWorkError(task);
        return held ? -1 : 0;
      },
      0, 0);
}

void IdxDangerUnLockFileExclusiv(int32_t task, int32_t file) {
  FileProc("IdxDangerUnLockFileExclusiv", "IdxUnLockFileExlusiv", task, file, [&](DataFile& f) {
    f.UnLockFileExclusivExt();
    TakeWorkError(task);
  });
}
