/*
 * Counts nested header locks of one owner and name, reporting an unlock at zero instead of going
 * negative. It also gives a three-way order of such records, by owner address first and then by
 * name.
 */
#include "engine/locking/cHeaderModifyData.h"

#include <functional>

#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"

void cHeaderModifyData::SetLocked(bool on) {
  if (on) {
    ++FLockCounter;
  } else if (FLockCounter < 1) {
    ReportWithPlace(engine_log::GetLogger("qel.vornixs.fimoddta.headermodifydata"), "LockCounter already 0",
                    "SetLocked");
  } else {
    --FLockCounter;
  }
}

int cHeaderModifyData::Compare(const cHeaderModifyData& other) const {
  // std::less gives a total order even on unrelated pointers, which the built-in < does not
  // guarantee.
  if (FOwner != other.FOwner) return std::less<const void*>()(FOwner, other.FOwner) ? -1 : 1;
  return FName.compare(other.FName) < 0 ? -1 : (FName == other.FName ? 0 : 1);
}
